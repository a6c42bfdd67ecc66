// The memory image of a DOS machine: which files are refused and why, the [Memory] line, the limits of
// the reads and writes, the atomic save (and what a failed one leaves), the memory size, the two ways to
// the first memory control block, and the handler tracing with its budgets and depth.
#include "platform/memory_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_calls.h"
#include "tools/specimens/memory_specimens.h"

namespace fs = std::filesystem;
using zorspec::Bytes;

namespace {

class MemoryImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zormemXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    MemoryImageClose();
    HostCallsRestore();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string WriteText(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
  }
  Bytes Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens a machine's memory written to a file. Returns: its path.
  std::string Open(const Bytes& memory, bool writable = false) {
    std::string path = Write("mem.bin", memory);
    EXPECT_EQ(MemoryImageOpen(path.c_str(), writable), MEMORY_IMAGE_LOADED) << MemoryImageRefusal();
    return path;
  }
  uint32_t Dword(uint32_t linear) {
    uint32_t v = 0;
    EXPECT_EQ(ReadLowMemory(linear, 4, &v), 4u);
    return v;
  }

  fs::path dir_;
};

void Put16(Bytes& m, uint32_t at, uint16_t v) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Every file that is not the memory of a PC running DOS is refused, with the reason in the message.
TEST_F(MemoryImageTest, ImplausibleImagesAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    Bytes image;
    const char* reason;
  };
  Bytes noSize = zorspec::CleanMachineMemory();
  Put16(noSize, 0x413, 0);
  Bytes tooLarge = zorspec::CleanMachineMemory();
  Put16(tooLarge, 0x413, 1024);
  Bytes noDos = zorspec::CleanMachineMemory();
  zorspec::SetVector(noDos, 0x21, 0);
  Bytes noDisk = zorspec::CleanMachineMemory(zorspec::kMemoryImage1Mb);
  zorspec::SetVector(noDisk, 0x13, 0xFFFFFFFF);
  Bytes sameVectors(zorspec::kMemoryImage1Mb, 0x01);
  Put16(sameVectors, 0x413, 640);
  const Case cases[] = {
      {"empty", Bytes(), "it holds 0 bytes, not 1048576 or 1114112"},
      {"one byte short of 1 MB", Bytes(zorspec::kMemoryImage1Mb - 1, 0), "it holds 1048575 bytes"},
      {"one byte more than 1 MB", Bytes(zorspec::kMemoryImage1Mb + 1, 0), "it holds 1048577 bytes"},
      {"2 MB", Bytes(2 * zorspec::kMemoryImage1Mb, 0), "it holds 2097152 bytes"},
      {"no memory size", noSize, "no memory size from 16 to 640 KB (0040:0013 holds 0)"},
      {"more than 640 KB", tooLarge, "(0040:0013 holds 1024)"},
      {"no DOS", noDos, "no DOS vector (INT 21h is 0000:0000)"},
      {"no disk vector", noDisk, "no disk vector (INT 13h is FFFF:FFFF)"},
      {"one value everywhere", sameVectors, "does not look like a PC's (1 different vectors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("image.bin", c.image);
    EXPECT_EQ(MemoryImageOpen(path.c_str(), true), MEMORY_IMAGE_REFUSED);
    EXPECT_EQ(MemoryImageStatus(), MEMORY_IMAGE_REFUSED);
    EXPECT_EQ(MemoryImageRefusal().rfind("Memory image " + path + " refused: ", 0), 0u) << MemoryImageRefusal();
    EXPECT_NE(MemoryImageRefusal().find(c.reason), std::string::npos) << MemoryImageRefusal();
    // Nothing of a refused file is ever read as memory.
    uint8_t byte = 0x77;
    EXPECT_EQ(ReadLowMemory(0x413, 1, &byte), 0u);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(ConventionalMemorySize(), 0u);
  }
  // Not a file at all: a missing one, a folder, a pipe (which must not block the start).
  std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, const char*> others[] = {{(dir_ / "missing.bin").string(), "cannot be opened"},
                                                         {dir_.string(), "not a regular file"},
                                                         {fifo, "not a regular file"}};
  for (const auto& [path, reason] : others) {
    SCOPED_TRACE(path);
    EXPECT_EQ(MemoryImageOpen(path.c_str(), false), MEMORY_IMAGE_REFUSED);
    EXPECT_NE(MemoryImageRefusal().find(reason), std::string::npos) << MemoryImageRefusal();
  }
  // Both sizes an emulator writes are taken.
  for (uint32_t size : {zorspec::kMemoryImage1Mb, zorspec::kMemoryImageWithHma}) {
    Open(zorspec::CleanMachineMemory(size));
    EXPECT_EQ(MemoryImageRefusal(), "");
  }
}

TEST_F(MemoryImageTest, TheMemorySectionNamesTheImage) {
  Write("mem.bin", zorspec::CleanMachineMemory());
  fs::create_directories(dir_ / "etc");
  struct Case {
    const char* what;
    std::string ini;
    int status;
    std::string path;
    bool writable;
  } cases[] = {
      {"absolute, read only", "[Memory]\r\nImage=" + (dir_ / "mem.bin").string() + "\r\n", MEMORY_IMAGE_LOADED,
       (dir_ / "mem.bin").string(), false},
      {"writable, any case and blanks", "[memory]\nimage = " + (dir_ / "mem.bin").string() + " , Writable\n",
       MEMORY_IMAGE_LOADED, (dir_ / "mem.bin").string(), true},
      {"relative to the INI's folder", "[Memory]\r\nImage=../mem.bin\r\n", MEMORY_IMAGE_LOADED,
       (dir_ / "etc" / "../mem.bin").string(), false},
      {"no such section", "[QEB32]\r\nImage=" + (dir_ / "mem.bin").string() + "\r\n", MEMORY_IMAGE_NONE, "", false},
      {"a missing image is refused", "[Memory]\r\nImage=nothing.bin\r\n", MEMORY_IMAGE_REFUSED,
       (dir_ / "etc" / "nothing.bin").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ini = WriteText("etc/qebdos32.ini", c.ini);
    EXPECT_EQ(MemoryImageLoadFromIni(ini.c_str()), c.status);
    EXPECT_EQ(MemoryImagePath(), c.path);
    EXPECT_EQ(MemoryImageWritable(), c.writable);
  }
  // Without an INI there is no image either.
  EXPECT_EQ(MemoryImageLoadFromIni(nullptr), MEMORY_IMAGE_NONE);
}

// Reads stop at 1 MB: the address of exactly 1 MB is allowed, one byte above it copies nothing.
TEST_F(MemoryImageTest, ReadsAndWritesStopAtOneMegabyte) {
  Bytes memory = zorspec::CleanMachineMemory();
  memory[0x100000] = 0x5A;
  Open(memory, true);
  uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(ReadLowMemory(0x100001, 1, bytes), 0u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(ReadLowMemory(0x100000, 1, bytes), 1u);
  EXPECT_EQ(bytes[0], 0x5A);
  // A read that runs past the 64 KB above 1 MB copies what there is.
  std::vector<uint8_t> tail(0x10010);
  EXPECT_EQ(ReadLowMemory(0x100000, static_cast<uint32_t>(tail.size()), tail.data()), 0x10000u);
  EXPECT_EQ(ReadFarMemory(0xFFFF0010, 1, bytes), 1u);  // FFFF:0010 is linear 1 MB
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(ReadFarPointer(0x00000084), zorspec::kDosEntry);

  const uint8_t value[2] = {0xAA, 0xBB};
  EXPECT_EQ(WriteLowMemory(0x100001, 1, value), 0);
  EXPECT_NE(WriteLowMemory(0x100000, 2, value), 0);
  EXPECT_NE(WriteLowMemory(0x500, 2, value), 0);
  EXPECT_EQ(ReadLowMemory(0x500, 2, bytes), 2u);
  EXPECT_EQ(bytes[1], 0xBB);

  // A 1 MB image has nothing to save above 1 MB: such a write is refused, the read gives zeros.
  Open(zorspec::CleanMachineMemory(zorspec::kMemoryImage1Mb), true);
  EXPECT_EQ(WriteLowMemory(0x100000, 1, value), 0);
  EXPECT_EQ(WriteLowMemory(0xFFFFF, 2, value), 0);
  EXPECT_EQ(ReadLowMemory(0x100000, 1, bytes), 1u);
  EXPECT_EQ(bytes[0], 0);
  // A read-only image takes no write at all.
  Open(zorspec::CleanMachineMemory(), false);
  EXPECT_EQ(WriteLowMemory(0x500, 2, value), 0);
  EXPECT_EQ(ReadLowMemory(0x500, 1, bytes), 1u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(MemoryImageSave(), 1);  // nothing to save
}

TEST_F(MemoryImageTest, SaveReplacesTheImageWholeOrNotAtAll) {
  Bytes memory = zorspec::CleanMachineMemory();
  std::string path = Open(memory, true);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const uint8_t cured[4] = {0x00, 0x01, 0xF0, 0x00};
  ASSERT_NE(WriteLowMemory(0x84, 4, cured), 0);
  EXPECT_EQ(Read(path), memory) << "nothing reaches the file before the save";
  ASSERT_EQ(MemoryImageSave(), 1);
  Bytes expected = memory;
  std::memcpy(&expected[0x84], cured, 4);
  EXPECT_EQ(Read(path), expected);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new image keeps the old one's permissions";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no new file is left";

  // A save that fails at any step leaves the file as it was, and the held copy with it.
  struct Fault {
    const char* what;
    void (*install)();
  } faults[] = {
      {"the new file cannot be written", [] {
         HostCallTable().write = [](int, const void*, size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"the new file cannot be synced", [] { HostCallTable().fsync = [](int) { return -1; }; }},
      {"the rename fails", [] { HostCallTable().rename = [](const char*, const char*) { return -1; }; }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    const uint8_t other[1] = {0x99};
    ASSERT_NE(WriteLowMemory(0x600, 1, other), 0);
    f.install();
    EXPECT_EQ(MemoryImageSave(), 0);
    HostCallsRestore();
    EXPECT_EQ(Read(path), expected);
    uint8_t held = 0;
    ASSERT_EQ(ReadLowMemory(0x600, 1, &held), 1u);
    EXPECT_EQ(held, 0) << "the write that could not be saved is undone";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
  // Writes never saved are dropped on request.
  const uint8_t other[1] = {0x99};
  ASSERT_NE(WriteLowMemory(0x600, 1, other), 0);
  MemoryImageDiscard();
  uint8_t held = 1;
  ASSERT_EQ(ReadLowMemory(0x600, 1, &held), 1u);
  EXPECT_EQ(held, 0);
}

// Through a chain of links, the second one relative: both links stay, the file they lead to is cured.
TEST_F(MemoryImageTest, SaveThroughLinksReplacesTheFileTheyLeadTo) {
  Bytes memory = zorspec::CleanMachineMemory();
  fs::create_directories(dir_ / "images");
  std::string real = Write("images/real.bin", memory);
  std::string inner = (dir_ / "images" / "inner.bin").string();
  std::string link = (dir_ / "link.bin").string();
  ASSERT_EQ(symlink("real.bin", inner.c_str()), 0);
  ASSERT_EQ(symlink(inner.c_str(), link.c_str()), 0);
  ASSERT_EQ(MemoryImageOpen(link.c_str(), true), MEMORY_IMAGE_LOADED);
  const uint8_t byte[1] = {0x42};
  ASSERT_NE(WriteLowMemory(0x700, 1, byte), 0);
  ASSERT_EQ(MemoryImageSave(), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(inner));
  EXPECT_EQ(Read(real)[0x700], 0x42);
}

TEST_F(MemoryImageTest, MemorySizeComesFromTheBiosDataArea) {
  Open(zorspec::CleanMachineMemory());
  EXPECT_EQ(ConventionalMemorySize(), 0xA0000u);
  Open(zorspec::ResidentMachineMemory(zorspec::ResidentPlace::TopOfMemory));
  EXPECT_EQ(ConventionalMemorySize(), 639u * 1024);
  MemoryImageClose();
  EXPECT_EQ(ConventionalMemorySize(), 0u);
}

// The first block comes from DOS's list of lists; without one, from the lowest block that starts a whole
// chain; without either there is none.
TEST_F(MemoryImageTest, FirstMemoryControlBlock) {
  const uint32_t nulName = zorspec::kDosDataSegment * 16 + zorspec::kListOfListsOffset + 0x2C;
  Bytes clean = zorspec::CleanMachineMemory();
  Bytes noList = clean;
  std::memcpy(&noList[nulName], "XXX", 3);
  Bytes listToNothing = clean;  // the list names a segment that holds no block: the walk decides
  Put16(listToNothing, nulName - 0x2C - 2, 0x5000);
  Bytes brokenChain = noList;  // no list, and the free block runs past the end of memory
  zorspec::PutMcb(brokenChain, zorspec::kLastCleanMcb, 'M', 0, 0x100, "");
  Bytes listToBrokenChain = clean;  // DOS says where the chain starts, whatever follows
  zorspec::PutMcb(listToBrokenChain, 0x0300, 'M', 0x0301, 0xFFF0, "");
  struct Case {
    const char* what;
    Bytes memory;
    uint16_t first;
    int source;
  } cases[] = {
      {"the list of lists", clean, zorspec::kFirstMcb, MCB_FROM_LIST_OF_LISTS},
      {"no list: the walk", noList, zorspec::kFirstMcb, MCB_FROM_WALK},
      {"a list that names no block", listToNothing, zorspec::kFirstMcb, MCB_FROM_WALK},
      {"no list and no whole chain", brokenChain, 0, MCB_NOT_FOUND},
      {"the list names a damaged chain", listToBrokenChain, zorspec::kFirstMcb, MCB_FROM_LIST_OF_LISTS},
      {"a block of its own", zorspec::ResidentMachineMemory(zorspec::ResidentPlace::OwnBlock), zorspec::kFirstMcb,
       MCB_FROM_LIST_OF_LISTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.memory);
    int source = -1;
    EXPECT_EQ(FirstMcbSegment(&source), c.first);
    EXPECT_EQ(source, c.source);
  }
  Bytes walkOnly = noList;
  walkOnly[zorspec::kFirstMcb * 16] = 'X';  // the walk finds COMMAND.COM's block, the lowest whole chain
  Open(walkOnly);
  EXPECT_EQ(FirstMcbSegment(), 0x0300);
  MemoryImageClose();
  EXPECT_EQ(FirstMcbSegment(), 0);
}

// A machine whose handlers are placed by the test: code bytes at far addresses.
class HandlerTest : public MemoryImageTest {
 protected:
  void Code(uint32_t farAddress, const Bytes& bytes) {
    std::memcpy(&memory_[zorspec::LinearOf(farAddress)], bytes.data(), bytes.size());
  }
  static Bytes FarJump(uint8_t opcode, uint32_t target) {
    return {opcode, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target >> 16),
            static_cast<uint8_t>(target >> 24)};
  }
  std::vector<uint32_t> Collect(uint32_t max) {
    Open(memory_);
    std::vector<uint32_t> list(max + 1, 0xDEADBEEF);
    uint32_t n = CollectHandlerTargets(list.data(), max);
    EXPECT_EQ(list[max], 0xDEADBEEF) << "nothing is written past max";
    list.resize(n);
    return list;
  }
  Bytes memory_ = zorspec::CleanMachineMemory();
};

TEST_F(HandlerTest, TheCleanMachineLeadsToItsBiosAndDos) {
  EXPECT_EQ(Collect(32), (std::vector<uint32_t>{zorspec::kBiosDisk, zorspec::kDosEntry, zorspec::kBiosDiskette}));
}

// With max 10, INT 13h may give at most 5 entries, INT 21h at most 4 and INT 40h 1.
TEST_F(HandlerTest, BudgetsPerVector) {
  // Each handler: far calls to eight places of a segment of its own, where nothing leads further.
  std::vector<uint32_t> disk, dos;
  Bytes diskCode, dosCode;
  for (uint16_t i = 1; i <= 8; ++i) {
    disk.push_back(0x21000000u | i * 0x10);
    dos.push_back(0x31000000u | i * 0x10);
    Bytes a = FarJump(0x9A, disk.back()), b = FarJump(0x9A, dos.back());
    diskCode.insert(diskCode.end(), a.begin(), a.end());
    dosCode.insert(dosCode.end(), b.begin(), b.end());
  }
  zorspec::SetVector(memory_, 0x13, 0x20000000);
  zorspec::SetVector(memory_, 0x21, 0x30000000);
  Code(0x20000000, diskCode);
  Code(0x30000000, dosCode);
  std::vector<uint32_t> expected{0x20000000, disk[0], disk[1], disk[2], disk[3],
                                 0x30000000, dos[0], dos[1], dos[2], zorspec::kBiosDiskette};
  EXPECT_EQ(Collect(10), expected);
}

// A handler that jumps to itself is followed at most 5 calls deep; so is a chain of far jumps.
TEST_F(HandlerTest, TracingNestsAtMostFiveDeep) {
  std::vector<uint32_t> chain;
  for (uint32_t i = 0; i < 8; ++i) chain.push_back((0x4000u + i * 0x100) << 16);  // 4 KB apart
  for (uint32_t i = 0; i + 1 < chain.size(); ++i) Code(chain[i], FarJump(0xEA, chain[i + 1]));
  zorspec::SetVector(memory_, 0x13, chain[0]);
  zorspec::SetVector(memory_, 0x21, 0x50000000);
  Code(0x50000000, {0xEB, 0xFE});  // jmp $
  std::vector<uint32_t> expected(chain.begin(), chain.begin() + 6);
  expected.push_back(0x50000000);
  expected.push_back(zorspec::kBiosDiskette);
  EXPECT_EQ(Collect(32), expected);
}

// Every form the tracing follows leads to a far jump it adds, which lies outside the 256 bytes looked at
// from the vector (so only the followed jump can find it); a vector of 0 adds nothing.
TEST_F(HandlerTest, EveryFormOfJumpIsFollowed) {
  struct Case {
    const char* what;
    Bytes code;  // at 6000:0100
    bool throughWordPair;
  } cases[] = {
      {"short jump back to 6000:0090", {0xEB, 0x8E}, false},
      {"conditional jump back to 6000:0090", {0x74, 0x8E}, false},
      {"near jump to 6000:0400", {0xE9, 0xFD, 0x02}, false},
      {"near call to 6000:0400", {0xE8, 0xFD, 0x02}, false},
      {"far jump through the word pair at 6000:0300", {0x2E, 0xFF, 0x2E, 0x00, 0x03}, true},
      {"far call through the word pair at 6000:0300", {0x2E, 0xFF, 0x1E, 0x00, 0x03}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_ = zorspec::CleanMachineMemory();
    zorspec::SetVector(memory_, 0x13, 0x60000100);
    zorspec::SetVector(memory_, 0x21, 0x60000500);
    zorspec::SetVector(memory_, 0x40, 0);
    Code(0x60000100, c.code);
    Code(0x60000090, FarJump(0xEA, 0x71112222));
    Code(0x60000400, FarJump(0xEA, 0x71112222));
    Code(0x60000300, {0x00, 0x00, 0x00, 0x70});  // the word pair: 7000:0000
    Code(0x70000000, FarJump(0xEA, 0x71112222));
    std::vector<uint32_t> expected{0x60000100};
    if (c.throughWordPair) expected.push_back(0x70000000);
    expected.push_back(0x71112222);
    expected.push_back(0x60000500);
    EXPECT_EQ(Collect(32), expected);
  }
}

TEST_F(HandlerTest, ResidentHandlersAreTheHooksInProgramMemory) {
  memory_ = zorspec::ResidentMachineMemory(zorspec::ResidentPlace::OwnBlock);
  Open(memory_);
  uint32_t list[32];
  uint32_t n = CollectResidentHandlers(list, 32);
  const uint32_t body = zorspec::kResidentBlockSegment * 16;
  // INT 13h is the lower vector, so its hook comes first; DOS's own handlers lie below the first block.
  EXPECT_EQ(std::vector<uint32_t>(list, list + n),
            (std::vector<uint32_t>{body + zorspec::kResidentHook13, body + zorspec::kResidentHook21}));
  // At the top of memory they lie above what DOS was given, still below 640 KB.
  Open(zorspec::ResidentMachineMemory(zorspec::ResidentPlace::TopOfMemory));
  n = CollectResidentHandlers(list, 32);
  const uint32_t top = zorspec::kResidentTopSegment * 16;
  EXPECT_EQ(std::vector<uint32_t>(list, list + n),
            (std::vector<uint32_t>{top + zorspec::kResidentHook13, top + zorspec::kResidentHook21}));
  Open(zorspec::CleanMachineMemory());
  EXPECT_EQ(CollectResidentHandlers(list, 32), 0u);
}

}  // namespace
