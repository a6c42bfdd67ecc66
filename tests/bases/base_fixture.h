// Test fixture for the base reader: a recording host, and bases built from definition text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bases/base_reader.h"

namespace basetest {

// Builds the bytes of a base from definition text (fails the test on a definition error).
std::vector<uint8_t> BuildBase(const std::string& definition);

// Offsets inside a built base, for tests that damage one field.
uint32_t HeaderOffset(const std::vector<uint8_t>& base);
zorbase::BaseHeader& Header(std::vector<uint8_t>& base);
zorbase::BlockEntry& Entry(std::vector<uint8_t>& base, uint32_t index);
// Index of the first table entry of a kind (and record type), or -1.
int FindEntry(std::vector<uint8_t>& base, uint16_t kind, int type = -1);
// Recomputes the checksum of an entry after its stored bytes were changed.
void Reseal(std::vector<uint8_t>& base, uint32_t index);

// A host that records what the reader tells it and keeps a copy of every module image.
class RecordingHost : public BaseReaderHost {
 public:
  int Event(int code, void* arg) override;
  void FreeModule(ObjectModule* module) override;
  BaseLoadStats& Stats() override { return stats; }
  bool ListNames() const override { return listNames; }
  ObjectModule* LoadModule(int recordType, const uint8_t* image, uint32_t size, bool* linked) override;
  void AddRedundantRecord(uint32_t bucket, const zorbase::FileRecord* record, Base* base) override;

  // The module image behind a module pointer this host created.
  static const std::vector<uint8_t>& Image(const ObjectModule* module);
  int Count(int code) const;

  BaseLoadStats stats{};
  bool listNames = false;
  bool linkSucceeds = true;
  std::vector<int> events;
  std::vector<std::string> recordNames;  // EV_RECORD_NAME lines
  std::vector<uint32_t> progressRead;    // CurrentRead at each EV_LOAD_PROGRESS
  std::vector<int> moduleTypes;
  std::vector<std::pair<uint32_t, const zorbase::FileRecord*>> buckets;
  int liveModules = 0;
};

// Reads base bytes into a fresh base object; returns the blocks read and the layout status.
struct LoadResult {
  uint32_t blocks;
  int status;
  Base* base;
};
LoadResult Load(const std::vector<uint8_t>& bytes, RecordingHost& host);

// The display name a loaded record's name field leads to.
std::string NameOf(const Base& base, uint32_t nameField);

}  // namespace basetest
