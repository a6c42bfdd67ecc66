// The reader test fixture.
#include "base_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bases/check_sum.h"
#include "bases/names_block.h"
#include "bases/engine_events.h"
#include "tools/base_definition.h"
#include "tools/base_writer.h"

namespace basetest {

using namespace zorbase;

// Parses the text and then writes the base. A failure is recorded with its error text but doesn't
// stop the function, so the caller may get an empty or partial result.
std::vector<uint8_t> BuildBase(const std::string& definition) {
  BaseDefinition def;
  std::string error;
  std::vector<uint8_t> out;
  EXPECT_TRUE(ParseBaseDefinition(definition, "test.def", def, error)) << error;
  EXPECT_TRUE(WriteBase(def, "test.def", out, error)) << error;
  return out;
}

// Tries each place where a header may start and takes the first that carries the magic. The size
// is tested first, so the comparison never reads past the end.
uint32_t HeaderOffset(const std::vector<uint8_t>& base) {
  for (uint32_t at : kHeaderOffsets) {
    if (base.size() >= at + 4 && std::memcmp(base.data() + at, kBaseMagic, 4) == 0) return at;
  }
  ADD_FAILURE() << "no header";
  return 64;
}

// Refers to the bytes inside the vector: writing to it changes the base, and resizing the vector
// invalidates it.
BaseHeader& Header(std::vector<uint8_t>& base) {
  return *reinterpret_cast<BaseHeader*>(base.data() + HeaderOffset(base));
}

// The index must be below blockCount; it isn't checked here.
BlockEntry& Entry(std::vector<uint8_t>& base, uint32_t index) {
  return *reinterpret_cast<BlockEntry*>(base.data() + Header(base).tableOffset + index * sizeof(BlockEntry));
}

int FindEntry(std::vector<uint8_t>& base, uint16_t kind, int type) {
  for (uint32_t i = 0; i < Header(base).blockCount; ++i) {
    // A negative type accepts any record type.
    if (Entry(base, i).kind == kind && (type < 0 || Entry(base, i).recordType == type)) return static_cast<int>(i);
  }
  return -1;
}

// Uses the entry's current dataOffset and storedSize, so change those before calling it.
void Reseal(std::vector<uint8_t>& base, uint32_t index) {
  BlockEntry& e = Entry(base, index);
  e.checkSum = CheckSum(base.data() + e.dataOffset, e.storedSize);
}

// The code decides what arg points to. Names and counters are copied at once, so later changes to
// them don't alter the record.
int RecordingHost::Event(int code, void* arg) {
  events.push_back(code);
  if (code == EV_RECORD_NAME) recordNames.push_back(static_cast<const char*>(arg));
  if (code == EV_LOAD_PROGRESS) progressRead.push_back(static_cast<BaseLoadStats*>(arg)->CurrentRead);
  return 0;
}

// The returned pointer is really a heap copy of the image, so only Image and FreeModule may use
// it. A module is returned even when linking is reported as failed.
ObjectModule* RecordingHost::LoadModule(int recordType, const uint8_t* image, uint32_t size, bool* linked) {
  moduleTypes.push_back(recordType);
  ++liveModules;
  *linked = linkSucceeds;
  return reinterpret_cast<ObjectModule*>(new std::vector<uint8_t>(image, image + size));
}

// Casts back to the type that LoadModule allocated; liveModules returns to 0 once every module is
// freed.
void RecordingHost::FreeModule(ObjectModule* module) {
  --liveModules;
  delete reinterpret_cast<std::vector<uint8_t>*>(module);
}

const std::vector<uint8_t>& RecordingHost::Image(const ObjectModule* module) {
  return *reinterpret_cast<const std::vector<uint8_t>*>(module);
}

// Keeps the record's address, not a copy, so it may be followed only while the record exists.
void RecordingHost::AddRedundantRecord(uint32_t bucket, const FileRecord* record, Base*) {
  buckets.emplace_back(bucket, record);
}

int RecordingHost::Count(int code) const {
  int n = 0;
  for (int e : events) n += e == code;
  return n;
}

LoadResult Load(const std::vector<uint8_t>& bytes, RecordingHost& host) {
  MemorySource src(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Base* base = CreateBase(nullptr);
  // Preset to -1, so a status the reader never sets can be noticed.
  int status = -1;
  uint32_t blocks = ReadBaseFrom(src, "C:\\BASES\\TEST.QBC", host, base, &status);
  return {blocks, status, base};
}

// Finds the name entry first, then lets the names block turn it into display text.
std::string NameOf(const Base& base, uint32_t nameField) {
  const char* entry = base.RecordName(nameField);
  char out[kNameResultSize];
  NamesDisplayName(reinterpret_cast<const char*>(base.names.data.get()), base.names.size, entry, out);
  return out;
}

}  // namespace basetest
