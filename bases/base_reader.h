// Reads one base file into a base object: header, block table, every block decoded and checked,
// records stored per type with the file index, modules handed to the linker, the names block
// prepared and every record name turned into a pointer. Any malformed part gives EV_BAD_BASE.
#pragma once
#include <cstdint>

#include "bases/base_layout.h"
#include "bases/base_object.h"
#include "bases/base_load_stats.h"

// What the reader needs from the engine that owns the base.
class BaseReaderHost : public BaseOwner {
 public:
  // The statistics record sent with EV_LOAD_PROGRESS.
  virtual BaseLoadStats& Stats() = 0;
  // SetListNames: send every names line with EV_RECORD_NAME.
  virtual bool ListNames() const { return false; }
  // The engine's stop flag.
  virtual bool StopRequested() const { return false; }
  // Creates an object module for image[0..size) of a record type, attaches the public table and
  // links it. Returns the module, linked or not (*linked says which), or null when out of memory.
  virtual ObjectModule* LoadModule(int recordType, const uint8_t* image, uint32_t size,
                                   bool* linked) = 0;
  // Adds a file record to redundant-scan bucket `bucket` (0..4095). Called only for a base that
  // loaded completely, after its names are pointers, so no bucket ever refers to a dropped base.
  virtual void AddRedundantRecord(uint32_t bucket, const zorbase::FileRecord* record, Base* base) {
    (void)bucket, (void)record, (void)base;
  }
};

// Reads the base file at path (a DOS path, opened through the platform) into base.
// Returns the number of blocks read; 0 means the base is dropped: it could not be opened
// (EV_CANT_OPEN), it is malformed (EV_BAD_BASE), or it has no blocks (no message).
uint32_t ReadBase(const char* path, BaseReaderHost& host, Base* base);

// The same over bytes already open; path is only reported. Returns as ReadBase; never
// EV_CANT_OPEN. The last layout status is stored in *status when given (kLayoutOk on success).
uint32_t ReadBaseFrom(zorbase::ByteSource& source, const char* path, BaseReaderHost& host,
                      Base* base, int* status = nullptr);
