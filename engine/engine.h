// The engine object and its entry points: the one scanning engine of the process and how the front end drives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bases/base_load_stats.h"
#include "bases/engine_events.h"
#include "engine/scan_object.h"
#include "engine/work_area.h"

struct Base;          // one loaded base file (the base reader defines it)
struct PublicSymbol;
struct MatchContext;
struct SearchIndexes;  // lookup structures over the loaded records (file_search_index.h)

// Calling convention of everything base code calls and of the base procedures the engine calls:
// base code keeps only 4-byte stack alignment.
#define ZOR_BASE_CALL __attribute__((cdecl, force_align_arg_pointer))

// The seven procedures the engine takes from the kernel base (cdecl, the i386 default; no 16-byte
// alignment needed on the way in).
using DoStdJumpFn = int (*)(const uint8_t* code, uint8_t method, uint16_t p1, uint16_t p2, uint16_t p3);
using IsProgramFn = int (*)(WorkArea* area, const char* ext);
using EntryFn = int (*)();
using CureStdFileFn = int (*)(uint8_t method, uint16_t p1, uint16_t p2, uint16_t p3, uint16_t p4, uint16_t p5);
using CureStdSectorFn = int (*)(uint8_t method, uint16_t p1, uint16_t p2, uint8_t p3);
using GetArchOffsFn = int32_t (*)();

struct KernelProcedures {
  DoStdJumpFn DoStdJump;
  IsProgramFn IsProgram;
  EntryFn GetFirstEntry;
  EntryFn GetNextEntry;
  CureStdFileFn CureStdFile;
  CureStdSectorFn CureStdSector;
  GetArchOffsFn GetArchOffs;  // null when no base supplies it; then never called
};

constexpr int REDUNDANT_BUCKETS = 4096;
constexpr size_t SET_PATH_SIZE = 512;

// The engine: loaded bases, masks, kernel procedures, public table and the work area.
struct Engine {
  std::vector<Base*> bases;                 // loaded bases in load order
  uint32_t valid = 0;                       // 1 when construction succeeded
  std::vector<std::string> excludeMasks;    // upper-cased exclusion masks
  std::vector<std::string> userMasks;       // upper-cased user file masks
  std::vector<const void*>* buckets = nullptr;  // REDUNDANT_BUCKETS arrays of file records, or null
  uint32_t bucketChanges = 0;               // counts every change of the buckets (tables over them follow it)
  char setPath[SET_PATH_SIZE] = {};         // set file last loaded
  KernelProcedures procs{};                 // kernel procedures, stubs until a base supplies them
  uint32_t memoryProbeCell = 0;             // the data cell _gr01 of the bases (0 none): the memory probe goes there
  bool kernelFillsPageC = false;            // the kernel's _GetFirstEntry writes all of _Page_C before reading it
  std::vector<PublicSymbol*> publics;       // the public symbol table
  std::vector<PublicSymbol*> retired;       // replaced publics whose storage modules may still use
  WorkArea* workArea = nullptr;             // the work area (also TheWorkArea)
  BaseLoadStats loadStats{};                // sent with EV_LOAD_PROGRESS
  int listNames = 0;                        // SetListNames: send every names-block line
  SearchIndexes* searchIndexes = nullptr;   // built on first use, dropped with the bases
};

// The two process-wide pointers; null while no engine exists.
extern Engine* TheEngine;
extern WorkArea* TheWorkArea;

// Installs the front end's event function (null: every event answers 0). May be called at any time.
void SetEngineEventFunction(EngineEventFn fn);
// Sends one event. Returns: the front end's answer, 0 without an event function.
int SendEvent(int code, void* arg);

// Releases any engine, then builds a new one: work area, match context, buckets, mask lists, the public
// table with the exports, stub kernel procedures.
// Returns: 1 (the valid flag) on success; 0 when an allocation failed (nothing is left allocated).
int EngineCreate();

// Unloads every base and frees publics, buckets, masks, the page cache, the work area and the match context.
// Returns: 1; 0 when no engine exists.
int EngineRelease();

// Unloads the loaded set, then loads the set file's bases (null path: unload only).
// Returns: 1; 0 when no engine exists. Problems are reported through events only.
int LoadBases(const char* setPath);

// Scans one object and fills its RFlags and names.
// Returns: the stop flag at the end of the object; 1 for an unknown Object_Type (RFlags gets
// RF_KERNEL_FAULT, no event is sent); 0 when no engine exists.
int ProcessObject(ScanObject* object);

// Stores the stop flag; the engine leaves every loop at its next check.
// Returns: 1; 0 when no engine exists.
int SetStopFlag(int flag);

// Writes the display name of a names-block entry into out (512 bytes), "" for a null entry.
// Returns: out.
char* GetRecordName(char* out, const char* entry);

// Adds one upper-cased mask, or clears the list when mask is null or empty.
// Returns: the number of masks in the list; 0 when no engine exists.
int SetUserMasks(const char* mask);
int SetExcludeMasks(const char* mask);
// Returns: true when a file of this object name, scanned with mode, is left out by the exclusion masks
// (MODE_EXCLUDE) before it is opened: a walk then need not open it to look at its details.
bool ExcludedByMasks(const char* objectName, uint32_t mode);

// With nonzero on, LoadBases sends every names-block line with EV_RECORD_NAME.
// Returns: 1; 0 when no engine exists.
int SetListNames(int on);
// Adds a file record to redundant-scan bucket `bucket` (below REDUNDANT_BUCKETS), or empties every
// bucket; each counts as a change of the buckets.
void AddToBucket(Engine& e, uint32_t bucket, const void* record);
void ClearBuckets(Engine& e);

// Reads the stop flag (0 without an engine).
int StopFlag();
