// What one run of ProcessObject carries between its steps: the object, who opened the stream, what was
// learned on the way; and the steps the file pass, the actions and the closing step share.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "engine/record_search.h"

// State of one object run (one ProcessObject call).
struct ObjectRun {
  ScanObject* object = nullptr;
  bool engineOpened = false;     // the engine opened the stream and must close it
  bool entriesReported = false;  // entries or an unpacked image were reported one by one
  bool fileRead = false;         // the entries of the file were searched
  bool archiveFound = false;     // the container step found an archive
  bool knownGood = false;        // a known-good record matched in this object
  bool archOffsAsked = false;    // _GetArchOffs was asked in this object
  int32_t archiveOffset = 0;     // its answer (0 or -1: none)
  bool passFound = false;        // a record matched in the current pass (a cured file's rescan starts afresh)
};

// How a pass over a file goes on after an entry's finding.
enum class PassStep {
  Continue,  // the entry loop goes on (or ends by its own rule)
  EndPass,   // the pass is over; the closing step follows
  NewPass,   // the file was cured: scan it again from the open
};

// ORs the current step's flags into the object.
inline void CollectFlags(ScanObject* o) { o->RFlags |= TheWorkArea->RFlags; }

// Opens the file of the object for the pass (Real_Path, else Object_Name), or takes Open_File.
// Returns: true with Current_File set; false when it cannot be opened.
bool OpenObjectStream(ScanObject* o, ObjectRun& run, bool forWriting);
// Closes the stream when the engine opened it; a failed write-back sets IO_ERROR.
// Returns: false when data written to the stream did not reach the file.
bool CloseObjectStream(ObjectRun& run);

// The action for a finding: from Mode, else the front end's answer to EV_ASK_ACTION (for files 0 while the
// stop flag is set). Returns: ANSWER_REPORT_ONLY, ANSWER_DISINFECT or ANSWER_DELETE.
int ChooseAction(ScanObject* o, bool file);

// A file record matched in an entry: action, cure or deletion request.
// Returns: how the pass goes on.
PassStep HandleInfectedFile(Engine& e, ScanObject* o, ObjectRun& run, const RecordHit& hit);
// A sector record matched in a file: the file carries an infected sector image and cannot be cured.
// Returns: EndPass when deletion was requested, else Continue.
PassStep HandleSectorImageInFile(ScanObject* o, ObjectRun& run);

// Deletes the object's file at the closing step. Sets DELETED and sends EV_DELETED on success.
void DeleteObjectFile(ScanObject* o);

// One file object (type 0), every pass included; ends ready for the closing step.
void ProcessFile(Engine& e, ScanObject* o, ObjectRun& run);
// One master boot record or boot sector (types 17, 18): its passes, cures and replacements; ends ready for
// the closing step. Without the disk's geometry: NOT_SCANNED and CANT_OPEN.
void ProcessSector(Engine& e, ScanObject* o, ObjectRun& run);
// The memory object (type 32): the memory records of every base against the machine's conventional
// memory, each find cured in place; ends ready for the closing step. Without memory to read it finds
// nothing.
void ProcessMemory(Engine& e, ScanObject* o);
// A write into memory during the memory scan (a record's write-back, _Poke): into the copy being searched
// when asked and the copy covers the bytes, and into the machine's memory; writes and refused writes are
// counted in the match context, so a find knows whether its cure took.
void WriteScannedMemory(uint32_t linear, const uint8_t* bytes, uint32_t count, bool intoCopy);
