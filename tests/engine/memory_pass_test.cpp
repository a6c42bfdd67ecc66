// The memory object through ProcessObject with records built in memory, over memory images of the demo
// machine: where every locating method looks and where its write-back lands, what a read-only image or a
// failed save reports, record procedures with _Peek and _Poke, and damaged memory control block chains,
// whose walk always ends.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "platform/host_calls.h"
#include "platform/memory_image.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_base.h"
#include "tests/engine/test_folder.h"
#include "tools/specimens/memory_specimens.h"

using zorspec::Bytes;

namespace {

const std::string kPattern = "ZOR MEMORY PROBE";  // bytes no demo machine holds
const std::string kWrite = std::string("\x01\x02\x03", 3);

class MemoryPassTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EngineCreate(), 1); }
  void TearDown() override {
    EngineRelease();
    MemoryImageClose();
    HostCallsRestore();
  }

  // Writes the machine's memory and opens it as the image.
  void UseMachine(const Bytes& memory, bool writable = true) {
    path_ = dir_.File("mem.bin");
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(memory.data()),
                                                 static_cast<std::streamsize>(memory.size()));
    ASSERT_EQ(MemoryImageOpen(path_.c_str(), writable), MEMORY_IMAGE_LOADED) << MemoryImageRefusal();
  }
  Bytes Image() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Scans the memory object. Returns: its RFlags.
  uint32_t Scan() {
    ScanObject o{};
    o.Object_Type = OBJECT_MEMORY;
    std::strcpy(o.Object_Name, "Memory");
    int stop = ProcessObject(&o);
    EXPECT_EQ(stop, (o.RFlags & RF_KERNEL_FAULT) ? 1 : 0) << "only a fault of base code ends the object early";
    EXPECT_EQ(TheMatch->memoryImage, nullptr) << "the copy is freed with the scan";
    return o.RFlags;
  }
  static void Place(Bytes& memory, uint32_t linear, const std::string& bytes) {
    std::memcpy(&memory[linear], bytes.data(), bytes.size());
  }
  static std::string At(const Bytes& memory, uint32_t linear, size_t n) {
    return std::string(reinterpret_cast<const char*>(&memory[linear]), n);
  }

  TestFolder dir_;  // first: it starts the platform, which closes any image
  EventLog log;
  std::string path_;
};

constexpr uint32_t Lin(uint32_t segment, uint32_t offset) { return segment * 16 + offset; }

// Where each locating method looks (the clean machine: 640 KB, blocks 0201, 0301, 0401, 0412 and the
// last header 0411, vectors F000:E3FE, 00F0:0100, F000:EC59), and where its write-back lands.
TEST_F(MemoryPassTest, EveryMethodLooksWhereItSays) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Case {
    const char* what;
    uint8_t method;
    uint16_t segment, offset;  // methods 7 and 8: the u32 they form
    uint32_t placedAt;          // linear address of the pattern
    uint32_t writtenAt;         // where the write-back must land; kNone: not found
  } cases[] = {
      {"1 at its address", 1, 0x5000, 0x0010, Lin(0x5000, 0x10), Lin(0x5000, 0x20)},
      {"1 elsewhere", 1, 0x5000, 0x0010, Lin(0x5001, 0x10), kNone},
      {"2 at 9800", 2, 0, 0x10, Lin(0x9800, 0x10), Lin(0x9800, 0x20)},
      {"2 at 9FFF", 2, 0, 0x00, Lin(0x9FFF, 0x00), Lin(0x9FFF, 0x20)},
      {"2 past 640 KB, which the search does not copy", 2, 0, 0x10, Lin(0x9FFF, 0x10), kNone},
      {"2 below 9800", 2, 0, 0x10, Lin(0x97FF, 0x10), kNone},
      {"3 in a listed block", 3, 0, 0x10, Lin(0x0301, 0x10), Lin(0x0301, 0x20)},
      {"3 at the last block's header", 3, 0, 0x10, Lin(0x0411, 0x10), Lin(0x0411, 0x20)},
      {"3 at the top of memory", 3, 0, 0x10, Lin(0x9900, 0x10), Lin(0x9900, 0x20)},
      {"3 between blocks", 3, 0, 0x10, Lin(0x0500, 0x10), kNone},
      {"4 behind a vector's target", 4, 0, 0x30, Lin(0x00F0, 0x130), Lin(0x00F0, 0x120)},
      {"4 off the target", 4, 0, 0x30, Lin(0x00F0, 0x131), kNone},
      {"5 below 1000", 5, 0, 0x10, Lin(0x0FFF, 0x10), Lin(0x0FFF, 0x20)},
      {"5 at 1000", 5, 0, 0x10, Lin(0x1000, 0x10), kNone},
      {"5 below the first block", 5, 0, 0x10, Lin(0x0200, 0x10), kNone},
      {"6 anywhere below 640 KB", 6, 0, 0x10, Lin(0x7777, 0x10), Lin(0x7777, 0x20)},
      {"6 above 640 KB", 6, 0, 0x10, Lin(0xA000, 0x10), kNone},
      {"7 at its linear address", 7, 0x0006, 0x1234, 0x61234, 0x60020},
      {"8 behind a handler in program memory", 8, 0, 0x10, 0x50010, 0x50020},
      {"9 nowhere", 9, 0x5000, 0x10, Lin(0x5000, 0x10), kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes memory = zorspec::CleanMachineMemory();
    zorspec::SetVector(memory, 0x60, 0x50000000);  // a handler in program memory: the further address 0x50000
    Place(memory, c.placedAt, kPattern);
    UseMachine(memory);
    EngineCreate();
    TestBase base;
    base.Memory("Test.Memory", c.method, c.segment, c.offset, kPattern, 0x20, kWrite);
    base.Commit();
    log.Clear();
    uint32_t flags = Scan();
    Bytes after = Image();
    if (c.writtenAt == kNone) {
      EXPECT_EQ(flags, 0u);
      EXPECT_EQ(log.Count(EV_INFECTED), 0);
      EXPECT_TRUE(after == memory) << "nothing is written";
      continue;
    }
    EXPECT_EQ(flags, RF_INFECTED | RF_DISINFECTED);
    EXPECT_EQ(log.Codes(), (std::vector<int>{EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_DISINFECTED,
                                             EV_OBJECT_DONE}));
    EXPECT_EQ(At(after, c.writtenAt, kWrite.size()), kWrite);
    Bytes expected = memory;
    Place(expected, c.writtenAt, kWrite);
    EXPECT_TRUE(after == expected) << "the write-back is all that changed";
  }
}

// Every place of a method and every record of every base is tried; each find is reported on its own.
TEST_F(MemoryPassTest, EveryPlaceAndEveryRecordOfEveryBase) {
  Bytes memory = zorspec::CleanMachineMemory();
  Place(memory, Lin(0x3000, 0x10), kPattern);
  Place(memory, Lin(0x8000, 0x10), kPattern);
  UseMachine(memory);
  TestBase first, second;
  first.Memory("First.Memory", 6, 0, 0x10, kPattern, 0x10, "X");  // the cure changes what it matched
  second.Memory("Second.Memory", 1, 0x3000, 0x11, kPattern.substr(1), 0x30, "Y");
  first.Commit();
  second.Commit();
  // The first record cured both places in the copy the second searches, so the second matches only
  // where its own bytes (the pattern without its first byte) are left.
  EXPECT_EQ(Scan(), RF_INFECTED | RF_DISINFECTED);
  EXPECT_EQ(log.Count(EV_INFECTED), 3);
  EXPECT_EQ(log.Count(EV_DISINFECTED), 3);
  Bytes after = Image();
  EXPECT_EQ(At(after, Lin(0x3000, 0x10), 1), "X");
  EXPECT_EQ(At(after, Lin(0x8000, 0x10), 1), "X");
  EXPECT_EQ(At(after, Lin(0x3000, 0x30), 1), "Y");
}

// A read-only image: the find is reported, nothing is claimed cured and nothing changes; a record that
// writes nothing back cures nothing either.
TEST_F(MemoryPassTest, FindsThatCureNothingAreReportedInfectedOnly) {
  Bytes memory = zorspec::CleanMachineMemory();
  Place(memory, Lin(0x5000, 0x10), kPattern);
  struct Case {
    const char* what;
    bool writable;
    std::string write;
  } cases[] = {{"read-only image", false, kWrite}, {"no bytes to write back", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(memory, c.writable);
    EngineCreate();
    TestBase base;
    base.Memory("Test.Memory", 1, 0x5000, 0x10, kPattern, 0x20, c.write);
    base.Commit();
    log.Clear();
    EXPECT_EQ(Scan(), RF_INFECTED);
    EXPECT_EQ(log.Codes(), (std::vector<int>{EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_OBJECT_DONE}));
    EXPECT_TRUE(Image() == memory);
  }
}

// A writable image whose save fails: the cure failed, and the image is as it was.
TEST_F(MemoryPassTest, AFailedSaveIsAFailedCure) {
  Bytes memory = zorspec::CleanMachineMemory();
  Place(memory, Lin(0x5000, 0x10), kPattern);
  UseMachine(memory);
  TestBase base;
  base.Memory("Test.Memory", 1, 0x5000, 0x10, kPattern, 0x20, kWrite);
  base.Commit();
  HostCallTable().rename = [](const char*, const char*) { return -1; };
  EXPECT_EQ(Scan(), RF_INFECTED | RF_CURE_FAILED);
  HostCallsRestore();
  EXPECT_EQ(log.Codes(), (std::vector<int>{EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_CURE_FAILED,
                                           EV_OBJECT_DONE}));
  EXPECT_TRUE(Image() == memory);
}

// Method 0: the record's procedure (its cure entry) finds and cures with _Peek and _Poke; a nonzero
// answer is one find, whose cure is what it poked.
struct Procedure {
  static int& Answer() {
    static int answer = 0;
    return answer;
  }
  static uint32_t& Seen() {
    static uint32_t seen = 0;
    return seen;
  }
  static int PutVectorBack() {
    Seen() = SvcPeek(0, 0x84);
    SvcPoke(0, 0x84, zorspec::kDosEntry, 4);
    return Answer();
  }
  static int FaultAfterPoking() {
    PutVectorBack();
    __builtin_trap();
  }
};

TEST_F(MemoryPassTest, ProcedureRecordsCureWithPeekAndPoke) {
  Bytes memory = zorspec::CleanMachineMemory();
  zorspec::SetVector(memory, 0x21, 0x50000000);
  struct Case {
    const char* what;
    int answer;
    ModuleEntry cure;
    uint32_t flags;
  } cases[] = {
      {"answers 1", 1, Procedure::PutVectorBack, RF_INFECTED | RF_DISINFECTED},
      {"answers 0: its pokes are dropped", 0, Procedure::PutVectorBack, 0},
      {"faults after poking: its pokes are dropped", 1, Procedure::FaultAfterPoking, RF_KERNEL_FAULT | RF_IO_ERROR},
      {"a module without a cure entry", 1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(memory);
    EngineCreate();
    TestBase base;
    uint16_t index = base.Module(zorbase::kTypeMemory, [] { return 1; }, c.cure);
    base.Memory("Test.Procedure", 0, 0, 0, "", 0, "").procedure = index;
    base.Commit();
    Procedure::Answer() = c.answer;
    Procedure::Seen() = 0;
    log.Clear();
    EXPECT_EQ(Scan(), c.flags);
    Bytes after = Image();
    EXPECT_EQ(zorspec::VectorOf(after, 0x21), (c.flags & RF_DISINFECTED) ? zorspec::kDosEntry : 0x50000000u);
    if (c.cure) {
      EXPECT_EQ(Procedure::Seen(), 0x50000000u) << "_Peek reads the memory being scanned";
    }
  }
}

// Damaged chains: the walk ends at a block that leads out of the address space or past 640 KB, and after
// 510 listed blocks; the top of memory is then searched from the memory size alone.
TEST_F(MemoryPassTest, DamagedChainsEnd) {
  const std::string probe = "ZORPROBE";  // 8 bytes: fits a block header's name field
  struct Case {
    const char* what;
    char type;                  // of the block at 0411
    uint16_t size;
    uint32_t listedProbe;       // a place the walk lists
    bool topSearched;           // the top of memory is searched from 9800, as for a whole chain
  } cases[] = {
      {"the whole chain", 'Z', 0x9BEE, Lin(0x0412, 0x08), true},
      {"a size that wraps round to the first block", 'M', 0xFDEE, Lin(0x0412, 0x08), false},
      {"a block that reaches past the address space", 'M', 0xFBEE, Lin(0x0412, 0x08), false},
      {"a block past 640 KB", 'M', 0xC000, Lin(0x0412, 0x08), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes memory = zorspec::CleanMachineMemory();
    zorspec::PutMcb(memory, zorspec::kLastCleanMcb, c.type, 0, c.size, "");
    Place(memory, c.listedProbe, probe);
    Place(memory, Lin(0x9900, 0x08), probe);
    UseMachine(memory);
    EngineCreate();
    TestBase base;
    base.Memory("Test.Probe", 3, 0, 0x08, probe, 0x08, "!");
    base.Commit();
    log.Clear();
    EXPECT_EQ(Scan(), RF_INFECTED | RF_DISINFECTED);
    Bytes after = Image();
    EXPECT_EQ(At(after, c.listedProbe, 1), "!");
    EXPECT_EQ(At(after, Lin(0x9900, 0x08), 1), c.topSearched ? "!" : "Z");
  }

  // A chain of 600 one-paragraph blocks: 510 entries are listed (three before them), no more.
  Bytes memory = zorspec::CleanMachineMemory();
  for (uint16_t i = 0; i < 600; ++i) zorspec::PutMcb(memory, static_cast<uint16_t>(zorspec::kLastCleanMcb + i), 'M', 0, 0, "");
  const uint16_t lastListed = static_cast<uint16_t>(zorspec::kLastCleanMcb + 1 + (510 - 3) - 1);
  Place(memory, Lin(lastListed, 0x08), probe);
  Place(memory, Lin(lastListed + 1, 0x08), probe);
  UseMachine(memory);
  EngineCreate();
  TestBase base;
  base.Memory("Test.Probe", 3, 0, 0x08, probe, 0x08, "!");
  base.Commit();
  EXPECT_EQ(Scan(), RF_INFECTED | RF_DISINFECTED);
  Bytes after = Image();
  EXPECT_EQ(At(after, Lin(lastListed, 0x08), 1), "!");
  EXPECT_EQ(At(after, Lin(lastListed + 1, 0x08), 1), "Z");
}

// Method 2 searches from the lowest of the memory size, the last block and 0xA000, but from 0x9800 at the
// lowest: a whole chain ends low, so 9800 it is; a broken one leaves the memory size alone to say.
TEST_F(MemoryPassTest, TopOfMemoryRange) {
  Bytes lowered = zorspec::ResidentMachineMemory(zorspec::ResidentPlace::TopOfMemory);
  Bytes loweredBroken = lowered;
  zorspec::PutMcb(loweredBroken, zorspec::kLastCleanMcb, 'M', 0, 0xC000, "");
  const Bytes clean = zorspec::CleanMachineMemory();
  Bytes broken = clean;
  zorspec::PutMcb(broken, zorspec::kLastCleanMcb, 'M', 0, 0xC000, "");
  struct Case {
    const char* what;
    const Bytes& memory;
    uint16_t segment;
    bool found;
  } cases[] = {
      {"640 KB, whole chain: 9800", clean, 0x9800, true},
      {"640 KB, whole chain: not 97FF", clean, 0x97FF, false},
      {"639 KB, whole chain: 9800", lowered, 0x9800, true},
      {"639 KB, broken chain: not 9800", loweredBroken, 0x9800, false},
      {"639 KB, broken chain: 9FC0", loweredBroken, 0x9FC0, true},
      {"640 KB, broken chain: nothing", broken, 0x9FFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes memory = c.memory;
    Place(memory, Lin(c.segment, 0x80), kPattern);
    UseMachine(memory);
    EngineCreate();
    TestBase base;
    base.Memory("Test.Top", 2, 0, 0x80, kPattern, 0x80, "!");
    base.Commit();
    EXPECT_EQ(Scan(), c.found ? RF_INFECTED | RF_DISINFECTED : 0u);
  }
}

}  // namespace
