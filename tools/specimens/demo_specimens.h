// The test specimens: the anti-virus test file and our own demo families, each an infected image
// built from a clean program we make ourselves. The "infections" are inert byte patterns (a marker,
// the bytes a cure restores, and a stub that only ends the program), never code that spreads.
//
// Every family is laid out so that it can be cured back to its clean original byte for byte: an
// appender keeps the bytes it replaced inside its body and starts right at the original end, a
// prepender has a fixed length. The records of eicar.def and demo.def describe the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorspec {

using Bytes = std::vector<uint8_t>;

// What a scan of a specimen reports.
enum class Finding {
  Infected,   // a detection record matches
  Warning,    // a modified variant: the record's first check matches, its second does not
  Suspicion,  // only the code-analyser record matches
  Clean,      // the code-analyser pattern is there, but a known-good record clears it
  Redundant,  // found only by the redundant scan of the whole file
};

// What disinfecting a specimen gives.
enum class CureOutcome {
  Cured,       // the cure gives the clean original back byte for byte
  Impossible,  // the record's cure answers "impossible": only deletion removes it
  None,        // nothing is cured: the finding is a warning or suspicion, or lies outside every entry
};

struct Specimen {
  std::string file;   // file name in the specimen folder, e.g. "app_com.com"
  Bytes infected;     // the specimen
  Bytes clean;        // its clean original (empty for the test file, which has none)
  Finding finding;
  std::string name;   // the record name a scan reports
  CureOutcome cure;
};

// Body sizes and the places inside them that a cure reads (the records' cure parameters).
constexpr uint32_t kAppenderComBody = 64;   // saved first 3 bytes at body + 32
constexpr uint32_t kAppenderComSaved = 32;
constexpr uint32_t kAppenderExeBody = 80;   // saved first 24 header bytes at body + 32
constexpr uint32_t kAppenderExeSaved = 32;
constexpr uint32_t kAppenderExeSavedSize = 24;
constexpr uint32_t kPrependerBody = 128;    // removed whole
constexpr uint32_t kLongPrependerBody = 256;     // removed whole; keeps its own length at body + 40
constexpr uint32_t kLongPrependerLengthAt = 40;
constexpr uint32_t kOverwriterBody = 32;    // written over the program's first bytes: nothing to restore

// The 68-byte anti-virus test file.
Bytes EicarTestFile();
// A tiny DOS program that prints one line and ends: as a COM image, and as an MZ program whose length
// is a multiple of 16 (so an appended body starts on a paragraph).
Bytes CleanCom();
Bytes CleanExe();

// The families on a given clean program.
Bytes InfectAppenderCom(const Bytes& com, int variant);  // variant 1 the known one, 2 the modified one
Bytes InfectAppenderExe(const Bytes& exe);
Bytes InfectPrependerCom(const Bytes& com);
Bytes InfectLongPrependerCom(const Bytes& com);  // cured by a record procedure that calls the standard cure
Bytes OverwriteCom(const Bytes& com);            // destroys the start of the program: cannot be cured
Bytes AddSuspiciousTail(const Bytes& com);   // an unknown appender the code analyser flags
Bytes AddTrustedTail(const Bytes& com);      // the same shape, carrying the known-good mark
Bytes BuryMarker(const Bytes& com);          // a marker deep inside, reachable by no entry

// Sector specimens (512-byte images; tests play them as disks). The clean master boot record holds one
// active partition at cylinder 0, head 1, sector 1; the infected one keeps that table.
constexpr uint16_t kSavedMbrCylSector = 0x0007;  // where Demo.Boot.MBR keeps the original (head 0)
constexpr uint32_t kSavedBootSector = 5;         // where Demo.Boot.Sector keeps the original (logical)
constexpr uint32_t kSectorSize = 512;
Bytes CleanMbr();
Bytes CleanBootSector();
Bytes InfectMbr(const Bytes& mbr);          // Demo.Boot.MBR; the original goes to kSavedMbrCylSector
Bytes InfectBootSector(const Bytes& boot);  // Demo.Boot.Sector; the original goes to kSavedBootSector
Bytes WipeMbr(const Bytes& mbr);            // Demo.Boot.Wiper; nothing kept

// Every specimen, the test file first.
std::vector<Specimen> AllSpecimens();

// Text of a finding as the manifest writes it: "infected", "warning", "suspicion", "clean", "redundant".
const char* FindingText(Finding f);
// Text of a cure outcome as the manifest writes it: "cured", "impossible", "none".
const char* CureText(CureOutcome c);

}  // namespace zorspec
