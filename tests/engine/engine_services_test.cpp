// The services base code calls: streams with the mail-bomb budget and the free-space rule, the copy of the
// P file, the save stack, the next volume, formatted output and memory access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/page_cache.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_folder.h"

namespace {

class EngineServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCreate(), 1);
    wa = TheWorkArea;
    e = TheEngine;
    wa->Area_Owner = e;
    wa->Current_Object = &object;
    std::string root = dir.Dos("x").substr(0, 3);
    std::strcpy(TheMatch->tempRoot, root.c_str());
    TheMatch->tempChosen = true;  // the object's temporary drive is the test folder's
  }
  void TearDown() override {
    for (CachedFile* h : {wa->Current_File, wa->P_File, wa->V_File})
      if (h) CacheClose(h);
    TheMatch->memoryImage = nullptr;
    EngineRelease();
  }
  CachedFile* Open(const std::string& name, const std::string& content) {
    std::string path = dir.Write(name, content);
    CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ, OPEN_EXISTING_FILE);
    EXPECT_NE(h, CACHE_INVALID);
    return h;
  }

  EventLog log;
  TestFolder dir;
  WorkArea* wa = nullptr;
  Engine* e = nullptr;
  ScanObject object{};
};

// The budget rule of the writing services, one write per case.
TEST_F(EngineServicesTest, MailBombBudget) {
  struct Case {
    int32_t budget;
    uint32_t count;
    uint32_t written;
    int32_t budgetAfter;
    int stop;
  } cases[] = {
      {0, 50, 50, 0, 0},      // unlimited
      {100, 99, 99, 1, 0},
      {1, 1, 0, -1, 1},       // running out exactly is spent as well
      {10, 20, 0, -10, 1},
      {-1, 5, 0, -1, 1},
  };
  std::string data(100, 'd');
  for (bool vStream : {false, true}) {
    for (const Case& c : cases) {
      CachedFile* h = Open("out.bin", "");
      (vStream ? wa->V_File : wa->Current_File) = h;
      TheMatch->mailBombBudget = c.budget;
      TheMatch->stopFlag = 0;
      uint32_t n = vStream ? SvcVWrite(e, data.data(), static_cast<uint16_t>(c.count)) : SvcWrite(e, data.data(), c.count);
      EXPECT_EQ(n, c.written) << c.budget << " " << c.count;
      EXPECT_EQ(CacheSize(h), c.written);
      EXPECT_EQ(TheMatch->mailBombBudget, c.budgetAfter) << c.budget << " " << c.count;
      EXPECT_EQ(TheMatch->stopFlag, c.stop) << c.budget << " " << c.count;
      CacheClose(h);
      wa->Current_File = wa->V_File = nullptr;
    }
  }
  EXPECT_EQ(wa->RFlags & RF_IO_ERROR, 0u);  // a spent budget is no I/O failure
}

// Reading with a spent budget: the current file still reads, P and V files answer 0; V reads give back.
TEST_F(EngineServicesTest, ReadingUnderTheBudget) {
  wa->Current_File = Open("cur.bin", "0123456789");
  wa->P_File = Open("p.bin", "abcdefghij");
  wa->V_File = Open("v.bin", "ABCDEFGHIJ");
  char buffer[16] = {};
  TheMatch->mailBombBudget = -1;
  EXPECT_EQ(SvcRead(e, buffer, 4), 4u);
  EXPECT_EQ(TheMatch->stopFlag, 1);
  TheMatch->stopFlag = 0;
  EXPECT_EQ(SvcPRead(e, buffer, 4), 0u);
  EXPECT_EQ(TheMatch->stopFlag, 1);
  TheMatch->stopFlag = 0;
  EXPECT_EQ(SvcVRead(e, buffer, 4), 0u);
  EXPECT_EQ(TheMatch->stopFlag, 1);
  TheMatch->mailBombBudget = 100;
  EXPECT_EQ(SvcVRead(e, buffer, 6), 6u);
  EXPECT_EQ(std::string(buffer, 6), "ABCDEF");
  EXPECT_EQ(TheMatch->mailBombBudget, 106);
  EXPECT_EQ(SvcPSeek(e, -2, SEEK_FROM_END), 8u);
  EXPECT_EQ(SvcPRead(e, buffer, 10), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ij");
}

// Less than 2 MB on the temporary drive stops writing once a megabyte has been written since the last look.
TEST_F(EngineServicesTest, FullTemporaryDrive) {
  static uint64_t freeBytes;
  ScopedHostCall<decltype(HostCalls::statvfs)> fake(&HostCalls::statvfs, [](const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = 1u << 20;
    st->f_bavail = st->f_bfree = static_cast<fsblkcnt_t>(freeBytes / 4096);
    return 0;
  });
  std::string big(2000000, 'b');
  struct Case {
    uint64_t free;
    std::vector<uint32_t> writes;
    std::vector<uint32_t> written;
    bool full;
  } cases[] = {
      {1 << 20, {2000000}, {0}, true},
      {1 << 20, {600000, 600000}, {600000, 0}, true},
      {1 << 20, {1048576}, {1048576}, false},  // the look comes only after more than a megabyte
      {64u << 20, {2000000, 2000000}, {2000000, 2000000}, false},
  };
  for (const Case& c : cases) {
    freeBytes = c.free;
    wa->Current_File = Open("big.bin", "");
    wa->RFlags = 0;
    TheMatch->diskFull = 0;
    TheMatch->bytesSinceFreeCheck = 0;
    TheMatch->mailBombBudget = 0;
    uint64_t total = 0;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(SvcWrite(e, big.data(), c.writes[i]), c.written[i]) << c.free << " write " << i;
      total += c.written[i];
    }
    EXPECT_EQ(CacheSize(wa->Current_File), total);
    EXPECT_EQ((wa->RFlags & RF_DISK_FULL) != 0, c.full) << c.free;
    EXPECT_EQ(TheMatch->diskFull, c.full ? 1 : 0);
    EXPECT_EQ(SvcRotate(e, 1), c.full ? 1 : 0);
    CacheClose(wa->Current_File);
    wa->Current_File = nullptr;
  }
}

// Failures of stream services: IO_ERROR and 0; a caller that is not the engine changes nothing.
TEST_F(EngineServicesTest, StreamFailures) {
  char buffer[8];
  struct Case {
    const char* what;
    uint32_t (*call)(Engine*, char*);
  } cases[] = {
      {"read without a stream", [](Engine* en, char* b) { return SvcRead(en, b, 4); }},
      {"write without a stream", [](Engine* en, char* b) { return SvcWrite(en, b, 4); }},
      {"seek without a stream", [](Engine* en, char*) { return SvcSeek(en, 3); }},
      {"P read without a stream", [](Engine* en, char* b) { return SvcPRead(en, b, 4); }},
      {"V seek without a stream", [](Engine* en, char*) { return SvcVSeek(en, 0, 0); }},
      {"sector read", [](Engine* en, char* b) { return static_cast<uint32_t>(SvcRead13(en, 0x80, 1, 0, 1, b)); }},
  };
  for (const Case& c : cases) {
    wa->RFlags = 0;
    EXPECT_EQ(c.call(e, buffer), 0u) << c.what;
    EXPECT_EQ(+wa->RFlags, RF_IO_ERROR) << c.what;
    wa->RFlags = 0;
    EXPECT_EQ(c.call(reinterpret_cast<Engine*>(0x1000), buffer), 0u) << c.what;
  }
  // A stream pointer that base code overwrote is refused, not read through.
  std::vector<uint8_t> junk(64, 0xA5);
  wa->P_File = reinterpret_cast<CachedFile*>(junk.data());
  wa->V_File = reinterpret_cast<CachedFile*>(0x10);
  wa->RFlags = 0;
  EXPECT_EQ(SvcPRead(e, buffer, 4), 0u);
  EXPECT_EQ(SvcVWrite(e, buffer, 4), 0u);
  EXPECT_EQ(SvcVSeek(e, 0, 0), 0u);
  EXPECT_EQ(+wa->RFlags, RF_IO_ERROR);
  wa->P_File = wa->V_File = nullptr;

  wa->Current_File = Open("s.bin", std::string(100, 's'));
  wa->RFlags = 0;
  EXPECT_EQ(SvcLSeek(e, 0, 3), 0u);  // no such origin
  EXPECT_EQ(+wa->RFlags, RF_IO_ERROR);
  wa->RFlags = 0;
  EXPECT_EQ(SvcLSeek(e, -200, SEEK_FROM_END), 0u);
  EXPECT_EQ(+wa->RFlags, RF_IO_ERROR);
  wa->RFlags = 0;
  EXPECT_EQ(SvcLSeek(e, -10, SEEK_FROM_END), 90u);
  EXPECT_EQ(SvcChSize(e, 10), 1);
  EXPECT_EQ(CacheSize(wa->Current_File), 10u);
  EXPECT_EQ(+wa->RFlags, 0u);
}

// __Copy_P_File answers 0 for success and 1 for failure, reporting each 4 KB piece through __Rotate.
TEST_F(EngineServicesTest, CopyPFile) {
  std::string source;
  for (int i = 0; i < 10000; ++i) source += static_cast<char>('a' + i % 26);
  wa->RFlags = 0;
  EXPECT_EQ(SvcCopyPFile(e), 1);
  EXPECT_EQ(+wa->RFlags, RF_IO_ERROR);
  wa->RFlags = 0;
  wa->Current_File = Open("target.bin", std::string(20000, 'x'));
  wa->P_File = Open("source.bin", source);
  log.Clear();
  EXPECT_EQ(SvcCopyPFile(e), 0);
  EXPECT_EQ(log.Count(EV_YIELD), 3);
  EXPECT_EQ(log.Count(EV_LOAD_DONE), 1);
  ASSERT_EQ(CacheClose(wa->Current_File), 1);
  wa->Current_File = nullptr;
  EXPECT_EQ(dir.Read("target.bin"), source);

  // A stop request in the middle leaves an incomplete copy, reported as a failure.
  wa->Current_File = Open("target.bin", "");
  SetStopFlag(1);
  EXPECT_EQ(SvcCopyPFile(e), 1);
}

TEST_F(EngineServicesTest, SaveStack) {
  char buffer[8] = {};
  EXPECT_EQ(SvcSLoad(e, buffer), 0u);
  EXPECT_EQ(SvcSSave(e, "abc", 3), 3u);
  EXPECT_EQ(SvcSSave(e, "de", 2), 2u);
  EXPECT_EQ(SvcSLoad(e, buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "de");
  EXPECT_EQ(SvcSLoad(e, buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(SvcSLoad(e, buffer), 0u);
  EXPECT_EQ(+wa->Save_Stack, nullptr);  // an emptied stack is freed
  EXPECT_EQ(SvcSSave(e, "abc", 0xFFFFFFF0u), 0u);  // a size that cannot be real
}

TEST_F(EngineServicesTest, NextVolume) {
  std::string second = dir.Write("disk.a02", "second volume");
  std::strcpy(wa->Full_Name, second.c_str());
  object.Archive_Level = 1;
  EXPECT_EQ(SvcNextVolume(e), 0);
  object.Archive_Level = 0;
  CachedFile* first = Open("disk.a01", "first");
  wa->P_File = first;
  EXPECT_EQ(SvcNextVolume(e), 1);
  EXPECT_NE(+wa->P_File, first);
  EXPECT_EQ(+wa->File_Length, 13u);
  EXPECT_STREQ(object.Object_Name, second.c_str());
  // The stream the engine handed over stays open: it may be the object's own stream.
  EXPECT_EQ(CacheSize(first), 5u);
  EXPECT_EQ(CacheClose(first), 1);
  std::strcpy(wa->Full_Name, dir.Dos("disk.a03").c_str());
  CachedFile* kept = wa->P_File;
  EXPECT_EQ(SvcNextVolume(e), 0);
  EXPECT_EQ(+wa->P_File, kept);
  // A volume the service opened itself is closed when it moves on, and at the end of the object.
  dir.Write("disk.a03", "third");
  EXPECT_EQ(SvcNextVolume(e), 1);
  EXPECT_EQ(+wa->File_Length, 5u);
  CloseVolumeStream(nullptr);
  EXPECT_EQ(+wa->P_File, nullptr);
}

TEST_F(EngineServicesTest, PrintfCutsAt511Characters) {
  std::string longText(600, 'p');
  EXPECT_EQ(SvcPrintf("%s", longText.c_str()), 511);
  ASSERT_EQ(log.Count(EV_PRINTF), 1);
  EXPECT_EQ(log.events[0].text, std::string(511, 'p'));
  log.Clear();
  EXPECT_EQ(SvcPrintf("%d-%s", 42, "x"), 4);
  EXPECT_EQ(log.events[0].text, "42-x");
}

// _Peek and _Poke stay inside the memory image; without one they read 0 and write nothing.
TEST_F(EngineServicesTest, PeekAndPokeStayInsideTheImage) {
  EXPECT_EQ(SvcPeek(0x40, 0x13), 0u);
  SvcPoke(0x40, 0x13, 0x1234, 2);
  std::vector<uint8_t> image(MEMORY_IMAGE_SIZE, 0);
  TheMatch->memoryImage = image.data();
  SvcPoke(0x40, 0x13, 0xAABBCCDD, 3);
  EXPECT_EQ(image[0x413], 0xDD);
  EXPECT_EQ(image[0x415], 0xBB);
  EXPECT_EQ(image[0x416], 0);
  EXPECT_EQ(SvcPeek(0x41, 0x3), 0x00BBCCDDu);
  SvcPoke(0xFFFF, 0xFFFF, 0x11223355, 4);  // the highest real-mode address still lies in the image
  EXPECT_EQ(SvcPeek(0xFFFF, 0xFFFF), 0x11223355u);
  SvcPoke(0x40, 0x20, 0x55, 5);  // more bytes than a value has
  SvcPoke(0x40, 0x20, 0x55, 0);
  EXPECT_EQ(image[0x420], 0);
}

}  // namespace
