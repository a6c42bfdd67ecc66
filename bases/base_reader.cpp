// The base reader. The top-level function reads as the plan of one load; each step returns a
// layout status, and the first bad one turns the whole file into a dropped, bad base. Modules are
// linked only once every block of the file has been read and checked.
#include "bases/base_reader.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "bases/names_block.h"
#include "bases/engine_events.h"

using namespace zorbase;

namespace {

// One load of one file: the source, the host, the base and the counters of this file.
class BaseLoad {
 public:
  BaseLoad(ByteSource& src, const char* path, BaseReaderHost& host, Base* base)
      : src_(src), path_(path ? path : ""), host_(host), base_(base), stats_(host.Stats()) {}

  uint32_t Run(int* status);

 private:
  int ReadBlocks();
  int LoadBlock(const BlockEntry& entry);
  int StoreRecords(const BlockEntry& entry, ByteBuffer& data);
  int KeepModules(const BlockEntry& entry, ByteBuffer& data);
  int LinkModules();
  int KeepNames(const BlockEntry& entry, ByteBuffer& data);
  int CheckNames();
  void ListNames();
  void NamesToPointers();
  void FillRedundantBuckets();
  void ForgetRecordCounts();
  void NoteDate(const BaseHeader& header);
  void Finish();
  void Progress() { host_.Event(EV_LOAD_PROGRESS, &stats_); }
  static void Yield(void* self) { static_cast<BaseLoad*>(self)->host_.Event(EV_YIELD, nullptr); }

  ByteSource& src_;
  std::string path_;
  BaseReaderHost& host_;
  Base* base_;
  BaseLoadStats& stats_;
  BaseHeader header_{};
  std::vector<BlockEntry> table_;
  uint32_t blocksRead_ = 0;
  uint32_t namesTextSize_ = 0;
  bool haveNames_ = false;
  // Object-code blocks wait here until the whole file has been checked: a base that turns out to
  // be bad must not have linked modules whose publics replaced those of earlier bases.
  struct PendingModules {
    int type;
    ByteBuffer data;
    std::vector<ModuleSpan> spans;
  };
  std::vector<PendingModules> pending_;
};

uint32_t BaseLoad::Run(int* status) {
  assert(base_ && base_->valid);
  base_->path = path_;
  stats_.CurrentSize = src_.Size();
  stats_.CurrentRead = 0;
  stats_.CurrentPath = base_->path.c_str();
  Progress();
  host_.Event(EV_YIELD, nullptr);

  uint32_t headerOffset = 0;
  int result = FindHeader(src_, &header_, &headerOffset);
  if (result == kLayoutOk) {
    NoteDate(header_);
    result = ReadBlockTable(src_, header_, table_);
  }
  if (result == kLayoutOk) result = ReadBlocks();
  if (result == kLayoutOk) result = CheckNames();
  if (result == kLayoutOk) result = LinkModules();
  if (result == kLayoutOk) {
    ListNames();
    NamesToPointers();
  }
  if (result != kLayoutOk && result != kLayoutEmpty) {
    host_.Event(EV_BAD_BASE, const_cast<char*>(path_.c_str()));
  }
  if (result != kLayoutOk) ForgetRecordCounts();
  Finish();
  if (status) *status = result;
  if (result != kLayoutOk) return 0;  // a partly read base is dropped whole
  FillRedundantBuckets();
  return blocksRead_;
}

void BaseLoad::NoteDate(const BaseHeader& h) {
  stats_.CurrentYear = h.year;
  stats_.CurrentMonth = static_cast<uint8_t>(h.month);
  stats_.CurrentDay = static_cast<uint8_t>(h.day);
  ++stats_.Bases;
  uint32_t current = (static_cast<uint32_t>(h.year) << 16) | ((h.month & 0xFF) << 8) | (h.day & 0xFF);
  uint32_t newest = (static_cast<uint32_t>(stats_.NewestYear) << 16) | (stats_.NewestMonth << 8) |
                    stats_.NewestDay;
  if (current > newest) {
    stats_.NewestYear = h.year;
    stats_.NewestMonth = static_cast<uint8_t>(h.month);
    stats_.NewestDay = static_cast<uint8_t>(h.day);
  }
}

int BaseLoad::ReadBlocks() {
  for (const BlockEntry& entry : table_) {
    host_.Event(EV_YIELD, nullptr);
    stats_.CurrentRead += entry.storedSize;
    if (entry.kind != kBlockRecords && entry.kind != kBlockObjectCode && entry.kind != kBlockNames) {
      continue;  // other kinds are skipped, but their bytes still count as read
    }
    int result = LoadBlock(entry);
    if (result != kLayoutOk) return result;
  }
  return kLayoutOk;
}

int BaseLoad::LoadBlock(const BlockEntry& entry) {
  if (entry.kind != kBlockNames && entry.recordType >= kRecordTypeCount) return kLayoutBadRecordType;
  ByteBuffer data;
  int result = ReadBlock(src_, entry, data, &BaseLoad::Yield, this);
  if (result != kLayoutOk) return result;
  ++blocksRead_;
  switch (entry.kind) {
    case kBlockRecords: return StoreRecords(entry, data);
    case kBlockObjectCode: return KeepModules(entry, data);
    default: return KeepNames(entry, data);
  }
}

int BaseLoad::StoreRecords(const BlockEntry& entry, ByteBuffer& data) {
  int result = CheckRecordBlock(entry, data.size);
  if (result != kLayoutOk) return result;
  const int type = entry.recordType;
  if (type == kTypeFile) {
    ByteBuffer index;
    if (!index.Allocate(entry.count * sizeof(FileIndexEntry))) return kLayoutNoMemory;
    for (uint32_t i = 0; i < entry.count; ++i) {
      std::memcpy(index.data.get() + i * sizeof(FileIndexEntry),
                  data.data.get() + i * sizeof(FileRecord), sizeof(FileIndexEntry));
    }
    base_->fileIndex = std::move(index);
  }
  // A later block of the same type replaces the earlier one; the counts follow what is kept.
  stats_.Records -= base_->recordCounts[type];
  stats_.PerType[type] -= base_->recordCounts[type];
  base_->records[type] = std::move(data);
  base_->recordCounts[type] = entry.count;
  stats_.Records += entry.count;
  stats_.PerType[type] += entry.count;
  Progress();
  return kLayoutOk;
}

int BaseLoad::KeepModules(const BlockEntry& entry, ByteBuffer& data) {
  PendingModules p{entry.recordType, ByteBuffer(), {}};
  int result = SplitModules(entry, data.data.get(), data.size, p.spans);
  if (result != kLayoutOk) return result;
  p.data = std::move(data);
  try {
    pending_.push_back(std::move(p));
  } catch (...) {
    return kLayoutNoMemory;
  }
  Progress();
  return kLayoutOk;
}

int BaseLoad::LinkModules() {
  for (PendingModules& p : pending_) {
    for (const ModuleSpan& span : p.spans) {
      bool linked = false;
      ObjectModule* module = host_.LoadModule(p.type, p.data.data.get() + span.offset, span.size, &linked);
      if (!module) return kLayoutNoMemory;
      base_->modules[p.type].push_back(module);
      if (!linked) host_.Event(EV_NOT_LINKED, &stats_);
    }
    p.data = ByteBuffer();  // linked modules hold their own copies of their sections
    Progress();
  }
  pending_.clear();
  return kLayoutOk;
}

int BaseLoad::KeepNames(const BlockEntry& entry, ByteBuffer& data) {
  ByteBuffer prepared;
  if (!prepared.Allocate(data.size + 1, 1)) return kLayoutNoMemory;
  uint32_t lines = PrepareNamesBlock(reinterpret_cast<const char*>(data.data.get()), data.size,
                                     reinterpret_cast<char*>(prepared.data.get()));
  // Fewer line ends than the count would send the names walk past the end of the text.
  if (lines < entry.count) return kLayoutBadNames;
  base_->names = std::move(prepared);
  base_->namesCount = entry.count;
  namesTextSize_ = data.size;
  haveNames_ = true;
  Progress();
  return kLayoutOk;
}

int BaseLoad::CheckNames() {
  for (int type = kTypeMemory; type < kRecordTypeCount; ++type) {
    if (base_->recordCounts[type] == 0) continue;
    int result = CheckNameOffsets(type, base_->records[type].data.get(), base_->recordCounts[type],
                                  haveNames_ ? namesTextSize_ : 0);
    if (result != kLayoutOk) return result;
  }
  return kLayoutOk;
}

void BaseLoad::ListNames() {
  char* p = reinterpret_cast<char*>(base_->names.data.get());
  if (!p) return;
  char* end = p + base_->names.size;
  ++p;  // past the LF put in front
  for (uint32_t line = 0; line < base_->namesCount && p < end; ++line) {
    if (*p != '#') {
      ++stats_.Names;
      if (host_.ListNames() && !host_.StopRequested()) host_.Event(EV_RECORD_NAME, p);
    }
    p += std::strlen(p) + 1;
  }
}

void BaseLoad::NamesToPointers() {
#if UINTPTR_MAX == 0xFFFFFFFFu
  if (!haveNames_) return;
  const uint32_t namesBase =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base_->names.data.get())) + 1;
  for (int type = kTypeMemory; type < kRecordTypeCount; ++type) {
    uint8_t* records = base_->records[type].data.get();
    for (uint32_t i = 0; i < base_->recordCounts[type]; ++i) {
      uint8_t* field = records + i * kRecordSize[type] + kNameFieldOffset[type];
      uint32_t value = LoadU32(field) + namesBase;
      std::memcpy(field, &value, 4);
    }
  }
#endif
  // On a 64-bit host the fields keep their offsets; Base::RecordName resolves them.
}

void BaseLoad::FillRedundantBuckets() {
  for (uint32_t i = 0; i < base_->recordCounts[kTypeFile]; ++i) {
    const FileRecord* record = base_->Record<FileRecord>(kTypeFile, i);
    if (IsRedundantCandidate(*record)) host_.AddRedundantRecord(RedundantBucket(*record), record, base_);
  }
}

// A dropped base takes its records out of the statistics again: "Known records" would otherwise
// count records the engine does not have.
void BaseLoad::ForgetRecordCounts() {
  for (int type = 0; type < kRecordTypeCount; ++type) {
    stats_.Records -= base_->recordCounts[type];
    stats_.PerType[type] -= base_->recordCounts[type];
  }
}

void BaseLoad::Finish() {
  stats_.CurrentRead = stats_.CurrentSize;
  stats_.RunningTotal += stats_.CurrentSize;
  Progress();
  table_.clear();
  host_.Event(EV_LOAD_DONE, nullptr);
}

}  // namespace

uint32_t ReadBaseFrom(ByteSource& source, const char* path, BaseReaderHost& host, Base* base,
                      int* status) {
  BaseLoad load(source, path, host, base);
  return load.Run(status);
}
