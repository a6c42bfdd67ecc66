// A base built in memory for engine tests: records of every type, names and record procedures that are
// plain C++ functions, registered with the engine as a loaded base; and a tiny kernel of test procedures.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bases/base_format.h"
#include "bases/base_object.h"
#include "bases/check_sum.h"
#include "bases/linker.h"
#include "engine/container_step.h"
#include "engine/engine.h"
#include "engine/file_search_index.h"
#include "engine/load_bases.h"
#include "engine/page_cache.h"

using zorbase::FileRecord;
using zorbase::JumpRecord;
using zorbase::MemoryRecord;
using zorbase::SectorRecord;
using zorbase::ShortRecord;

// Checksum of a byte string.
inline uint32_t Sum(const std::string& s) {
  return zorbase::CheckSum(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}
// Quick value of a check: the first byte of a one-byte check, else the first word.
inline uint16_t Quick(const std::string& s) {
  if (s.empty()) return 0;
  if (s.size() == 1) return static_cast<uint8_t>(s[0]);
  return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8);
}

class TestBase {
 public:
  // Registers an empty base with the engine; the engine frees the base object, this keeps the modules.
  TestBase() {
    SetBaseFileOps(nullptr, [](Engine&, Base* b) { delete b; });
    base_ = CreateBase(TheEngine);
    TheEngine->bases.push_back(base_);
  }
  TestBase(const TestBase&) = delete;
  TestBase& operator=(const TestBase&) = delete;

  Base* base() const { return base_; }

  // Unloads every base registered with the engine (through the freer above) and the search indexes
  // built over them, so that a test can start again with a new base.
  static void DropAll() {
    DropSearchIndexes(*TheEngine);
    while (!TheEngine->bases.empty()) {
      Base* b = TheEngine->bases.back();
      TheEngine->bases.pop_back();
      FreeBaseFile(*TheEngine, b);
    }
  }

  // A stable text whose address serves as a loaded record's name field.
  uint32_t Name(const std::string& text) {
    names_.push_back(text);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(names_.back().c_str()));
  }

  // A module whose detect (and cure) entry is a plain function. Returns: its procedure index.
  uint16_t Module(int type, ModuleEntry detect, ModuleEntry cure = nullptr, bool linked = true) {
    auto m = std::make_unique<ObjectModule>();
    m->linked = linked ? 1 : 0;
    m->detect = detect;
    m->cure = cure;
    base_->modules[type].push_back(m.get());
    modules_.push_back(std::move(m));
    return static_cast<uint16_t>(base_->modules[type].size() - 1);
  }
  // A gap in the module list (the index exists, its module does not).
  uint16_t NoModule(int type) {
    base_->modules[type].push_back(nullptr);
    return static_cast<uint16_t>(base_->modules[type].size() - 1);
  }

  // A file record with a first check of bytes1 at off1 and a second check of bytes2 at off2.
  FileRecord& File(const std::string& name, uint16_t off1, const std::string& bytes1, uint16_t off2,
                   const std::string& bytes2, uint8_t mask = 0xFF) {
    FileRecord r{};
    r.length1 = static_cast<uint8_t>(bytes1.size());
    r.offset1 = off1;
    r.quickValue = Quick(bytes1);
    r.subTypeMask = mask;
    r.checkSum1 = Sum(bytes1);
    r.length2 = static_cast<uint8_t>(bytes2.size());
    r.offset2 = off2;
    r.checkSum2 = Sum(bytes2);
    r.procedure = zorbase::kNoProcedure;
    r.name = Name(name);
    files_.push_back(r);
    return files_.back();
  }
  SectorRecord& Sector(const std::string& name, uint16_t off1, const std::string& bytes1, uint16_t off2,
                       const std::string& bytes2) {
    SectorRecord r{};
    r.length1 = static_cast<uint8_t>(bytes1.size());
    r.offset1 = off1;
    r.quickValue = Quick(bytes1);
    r.checkSum1 = Sum(bytes1);
    r.length2 = static_cast<uint8_t>(bytes2.size());
    r.offset2 = off2;
    r.checkSum2 = Sum(bytes2);
    r.procedure = zorbase::kNoProcedure;
    r.name = Name(name);
    sectors_.push_back(r);
    return sectors_.back();
  }
  // Type 5, 6 or 7 record.
  ShortRecord& Short(int type, const std::string& name, uint16_t off1, const std::string& bytes1, uint16_t off2,
                     const std::string& bytes2, uint8_t mask = 0xFF) {
    ShortRecord r{};
    r.length1 = static_cast<uint8_t>(bytes1.size());
    r.offset1 = off1;
    r.quickValue = Quick(bytes1);
    r.subTypeMask = mask;
    r.checkSum1 = Sum(bytes1);
    r.length2 = static_cast<uint8_t>(bytes2.size());
    r.offset2 = off2;
    r.checkSum2 = Sum(bytes2);
    r.procedure = zorbase::kNoProcedure;
    r.name = Name(name);
    shorts_[type].push_back(r);
    return shorts_[type].back();
  }
  JumpRecord& Jump(const std::string& code, uint32_t maskLow, uint16_t quick, uint8_t method) {
    JumpRecord r{};
    r.byteCount = static_cast<uint8_t>(code.size());
    r.maskLow = maskLow;
    std::string masked = code;
    for (size_t i = 0; i < masked.size(); ++i)
      if (!(i < 32 && (maskLow >> i) & 1)) masked[i] = 0;
    r.quickValue = quick;
    r.checkSum = Sum(masked);
    r.procedure = zorbase::kNoProcedure;
    r.method = method;
    r.params[0] = 11;
    r.params[1] = 22;
    r.params[2] = 33;
    jumps_.push_back(r);
    return jumps_.back();
  }

  // A memory record: method, segment:offset (methods 7 and 8: the u32 they form), the compared bytes and
  // the bytes written back at writeOffset.
  MemoryRecord& Memory(const std::string& name, uint8_t method, uint16_t segment, uint16_t offset,
                       const std::string& bytes, uint16_t writeOffset, const std::string& write) {
    MemoryRecord r{};
    r.method = method;
    r.offset = offset;
    r.segment = segment;
    r.length = static_cast<uint8_t>(bytes.size());
    r.checkSum = Sum(bytes);
    r.firstByte = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
    r.procedure = zorbase::kNoProcedure;
    r.name = Name(name);
    r.writeOffset = writeOffset;
    r.writeCount = static_cast<uint8_t>(write.size());
    std::memcpy(r.writeBytes, write.data(), write.size() < 5 ? write.size() : 5);
    memories_.push_back(r);
    return memories_.back();
  }

  // Copies the records into the base (and the file index); with buckets also fills the redundant-scan
  // buckets the way the loader does.
  void Commit(bool buckets = false) {
    Store(zorbase::kTypeFile, files_);
    Store(zorbase::kTypeSector, sectors_);
    Store(zorbase::kTypeJump, jumps_);
    Store(zorbase::kTypeMemory, memories_);
    for (int t = zorbase::kTypeAnalyser; t <= zorbase::kTypeArchive; ++t) Store(t, shorts_[t]);
    base_->fileIndex.Allocate(static_cast<uint32_t>(files_.size() * sizeof(zorbase::FileIndexEntry)));
    for (size_t i = 0; i < files_.size(); ++i)
      std::memcpy(base_->fileIndex.data.get() + i * sizeof(zorbase::FileIndexEntry), &files_[i],
                  sizeof(zorbase::FileIndexEntry));
    if (!buckets) return;
    for (uint32_t i = 0; i < base_->recordCounts[zorbase::kTypeFile]; ++i) {
      const FileRecord* r = base_->Record<FileRecord>(zorbase::kTypeFile, i);
      if (zorbase::IsRedundantCandidate(*r)) AddToBucket(*TheEngine, zorbase::RedundantBucket(*r), r);
    }
  }

 private:
  template <typename R>
  void Store(int type, const std::deque<R>& list) {
    base_->records[type].Allocate(static_cast<uint32_t>(list.size() * sizeof(R)));
    for (size_t i = 0; i < list.size(); ++i)
      std::memcpy(base_->records[type].data.get() + i * sizeof(R), &list[i], sizeof(R));
    base_->recordCounts[type] = static_cast<uint32_t>(list.size());
  }

  Base* base_ = nullptr;
  std::deque<std::string> names_;
  std::vector<std::unique_ptr<ObjectModule>> modules_;
  std::deque<FileRecord> files_;
  std::deque<SectorRecord> sectors_;
  std::deque<JumpRecord> jumps_;
  std::deque<MemoryRecord> memories_;
  std::deque<ShortRecord> shorts_[zorbase::kRecordTypeCount];
};

// A small kernel of plain functions: entries are 1 KB pages of the current stream at the offsets listed
// in Entries() (the first one is entry 0), each presented with sub-type 1 unless SubTypes() says otherwise.
struct TestKernel {
  static std::vector<uint32_t>& Entries() {
    static std::vector<uint32_t> offsets{0};
    return offsets;
  }
  static std::vector<uint8_t>& SubTypes() {
    static std::vector<uint8_t> kinds;
    return kinds;
  }
  static size_t& Next() {
    static size_t next = 0;
    return next;
  }
  static int& ProgramAnswer() {
    static int answer = 1;
    return answer;
  }
  // Fills _Page_A, _Page_B (zeros past the end) and _Sub_Type for entry i.
  static int Present(size_t i) {
    WorkArea* wa = TheWorkArea;
    std::memset(wa->Page_A, 0, 2 * PAGE_SMALL_SIZE);
    uint32_t got = 0;
    if (CacheSeek(wa->Current_File, static_cast<int32_t>(Entries()[i]), 0) == CACHE_SEEK_ERROR) return 0;
    if (!CacheRead(wa->Current_File, wa->Page_A, 2 * PAGE_SMALL_SIZE, &got)) return 0;
    wa->Sub_Type = i < SubTypes().size() ? SubTypes()[i] : 1;
    return 1;
  }
  static int First() {
    Next() = 1;
    return Entries().empty() ? 0 : Present(0);
  }
  static int NextEntry() {
    if (Next() >= Entries().size()) return 0;
    return Present(Next()++);
  }
  static int IsProgram(WorkArea*, const char*) { return ProgramAnswer(); }

  static void Install() {
    Entries() = {0};
    SubTypes().clear();
    ProgramAnswer() = 1;
    TheEngine->procs.GetFirstEntry = First;
    TheEngine->procs.GetNextEntry = NextEntry;
    TheEngine->procs.IsProgram = IsProgram;
  }
};

// An engine with one empty test base and the test kernel, without the container steps: the set-up of
// the file scans. Scan hands one file to ProcessObject and keeps its answer in lastResult.
class EngineScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCreate(), 1);
    base = std::make_unique<TestBase>();
    TestKernel::Install();
    SetContainerHandlers(nullptr, nullptr);
  }
  void TearDown() override {
    SetContainerHandlers(nullptr, nullptr);
    EngineRelease();
    base.reset();
  }
  ScanObject Scan(const std::string& path, uint32_t mode) {
    ScanObject o{};
    std::strncpy(o.Object_Name, path.c_str(), sizeof o.Object_Name - 1);
    o.Object_Type = OBJECT_FILE;
    o.Mode = mode;
    lastResult = ProcessObject(&o);
    return o;
  }

  std::unique_ptr<TestBase> base;
  int lastResult = 0;
};
