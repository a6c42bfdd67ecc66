// Record matching: the checks of base records against the work area, and the searches of every record
// type that object processing runs per entry (file, sector, code-analyser, known-good, packer, archive).
//
// Every check reads the work area only inside its 38,968 bytes: a record whose check would reach past the
// end fails the check, so a damaged base cannot make the engine read foreign memory.
#pragma once
#include <cstdint>

#include "bases/base_format.h"

struct Base;
struct Engine;
struct ScanObject;

// Which prefix tables the checks may use (the rest are summed on the spot).
constexpr unsigned PREFIX_HEADER = 1, PREFIX_PAGE_A = 2, PREFIX_PAGE_B = 4;
constexpr unsigned PREFIX_ALL = PREFIX_HEADER | PREFIX_PAGE_A | PREFIX_PAGE_B;

// Answer of CallRecordProcedure when the base has no module of that index for the record type.
constexpr int PROCEDURE_MISSING = -0x7FFFFFFF;

// Sets up the prefix tables (_Header, _Page_A, _Page_B, or _Page_A alone) for the pages as they are now and
// records which are valid. Their sums are taken when a check first asks for them.
void BuildPrefixTables(unsigned tables);

// Entry n (0..256) of prefix table `table` (0 _Header, 1 _Page_A, 2 _Page_B) of the valid tables: the
// checksum of the first n bytes of the page as it was when BuildPrefixTables ran.
uint32_t PrefixSum(int table, uint32_t n);

// Checksum of n work-area bytes at offset, from a valid prefix table when the run starts a page.
// Returns: false (and *sum untouched) when the run reaches past the work area.
bool AreaCheckSum(uint32_t offset, uint32_t n, uint32_t* sum);

// The first check of a record: L = 1 byte, L = 2 word, L > 2 word and checksum. L = 0 fails.
bool FirstCheckPasses(uint8_t length, uint16_t offset, uint16_t quick, uint32_t sum);
// The second check: checksum of L2 bytes at O2. L2 = 0 fails.
bool SecondCheckPasses(uint8_t length, uint16_t offset, uint32_t sum);

// Calls entry `which` (0 detect, 1 cure) of module `index` in the base's module list of the record type.
// Returns: the entry's answer; PROCEDURE_MISSING when the list has no such module.
int CallRecordProcedure(Base& base, int type, uint16_t index, int which);

// The record a search found, with the base it belongs to (the base's modules serve its procedure).
struct RecordHit {
  Base* base = nullptr;
  const void* record = nullptr;  // FileRecord, SectorRecord or ShortRecord, by the search
  const char* name = nullptr;    // names-block entry of the record
  explicit operator bool() const { return record != nullptr; }
};

// Names-block entry of a loaded record's name field.
const char* LoadedName(uint32_t nameField);

// File records (type 4) against the current entry. Sets Virus_Name on a find; raises warnings (WARNING,
// Warning_Name, EV_WARNING with WARN_AT_ONCE) for records whose second check fails.
// Returns: the first matching record, or an empty hit.
RecordHit SearchFileRecords(Engine& engine, ScanObject* object);

// Sector records (type 3) against the current entry, with the same find and warning rules.
RecordHit SearchSectorRecords(Engine& engine, ScanObject* object);

// Code-analyser records (type 5 with second length 0). The caller reports the find.
RecordHit SearchAnalyserRecords(Engine& engine);

// Known-good records (type 5 with second length nonzero) over all bases; a match clears WARNING and
// SUSPICION in _RFlags. Returns: 1 when a known-good record matched, else 0.
int KnownGoodCheck(Engine& engine);

// Packer (type 6) or archive (type 7) records whose procedure claims the current stream as its format.
// Returns: the first such record, or an empty hit.
RecordHit SearchContainerRecords(Engine& engine, ScanObject* object, int type);

// Search by record type, as base-code callers and tests reach it; types 0, 1, 2 and any other type that is
// not searchable set PROC_ERROR and find nothing.
RecordHit SearchRecords(Engine& engine, ScanObject* object, int type);

// Follows a jump with the jump records of every base (sends EV_YIELD first).
// Returns: 0 when no record answered, else the answer of _DoStdJump or of the record's procedure.
int DoJump(Engine& engine, const uint8_t* code);
