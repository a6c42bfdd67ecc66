// ProcessObject without bases: the set-up and closing steps, and the answers for every kind of object.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/public_symbols.h"
#include "engine/sector_calls.h"
#include "platform/file_access.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_folder.h"

namespace {

// Feeds hand-made file, sector and memory objects to ProcessObject and reads the outcome from its
// return value, the object's RFlags, the recorded events and TheWorkArea. SetUp creates an engine
// for each test and TearDown releases it; if creation fails, the test body is not run. The log
// stands in for the front end: it records event codes, and its answers table sets the replies.
// Engine state lasts from one object to the next within a test, so loops clear the log before each
// case, and some tests run two objects in a row to see what carries over.
class ProcessObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EngineCreate(), 1); }
  void TearDown() override { EngineRelease(); }

  // Copies at most one byte less than the buffer holds, so the zeroed last byte still ends the
  // name; a longer path is cut short.
  ScanObject File(const std::string& path, uint32_t mode) {
    ScanObject o{};
    std::strncpy(o.Object_Name, path.c_str(), sizeof o.Object_Name - 1);
    o.Object_Type = OBJECT_FILE;
    o.Mode = mode;
    return o;
  }
  EventLog log;
  TestFolder dir;
};

TEST_F(ProcessObjectTest, UnknownObjectTypeIsAKernelFaultWithoutEvents) {
  for (uint16_t type : {uint16_t{5}, uint16_t{1}, uint16_t{16}, uint16_t{33}, uint16_t{0xFFFF}}) {
    ScanObject o{};
    o.Object_Type = type;
    EXPECT_EQ(ProcessObject(&o), 1) << type;
    EXPECT_TRUE(o.RFlags & RF_KERNEL_FAULT) << type;
  }
  // The log is not cleared inside the loop, so this one check covers all five types.
  EXPECT_TRUE(log.events.empty());
}

// Outcomes of files that reach no base: which flags they get and which events the front end sees.
TEST_F(ProcessObjectTest, FileOutcomesWithoutBases) {
  // The length 3 is given because the zero byte would otherwise end the literal after two bytes;
  // the file is 203 bytes long.
  std::string program = dir.Write("prog.com", std::string("\xE9\x10\x00", 3) + std::string(200, '\x90'));
  std::string empty = dir.Write("empty.com", "");
  std::string folder = dir.MakeFolder("sub.com");
  std::string missing = dir.Dos("missing.com");
  struct Case {
    const char* what;
    std::string path;
    uint32_t mode;
    // Reply the log gives to EV_OBJECT_NAME; it has no effect in rows whose codes lack that event.
    int nameAnswer;
    uint32_t flags;  // the object's RFlags afterwards
    std::vector<int> codes;
  } cases[] = {
      {"smart mode", program, FILE_SELECT_SMART, 0, RF_NOT_SCANNED, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
      {"programs mode", program, FILE_SELECT_PROGRAMS, 0, RF_NOT_SCANNED, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
      {"all files", program, FILE_SELECT_ALL, 0, 0, {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_OBJECT_DONE}},
      {"skipped by the front end", program, FILE_SELECT_ALL, ANSWER_SKIP, RF_NOT_SCANNED,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_OBJECT_DONE}},
      {"directory", folder, FILE_SELECT_ALL, 0, RF_NOT_SCANNED | RF_CANT_OPEN, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
      {"empty file", empty, FILE_SELECT_ALL, 0, RF_NOT_SCANNED, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
      {"missing file", missing, FILE_SELECT_ALL, 0, RF_CANT_OPEN, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
      {"skip read", program, FILE_SELECT_ALL | MODE_SKIP_READ, 0, RF_SKIPPED_READ, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}},
  };
  for (const Case& c : cases) {
    log.Clear();
    // Set for every case, 0 included, so that ANSWER_SKIP from one row cannot carry over into the
    // next.
    log.answers[EV_OBJECT_NAME] = c.nameAnswer;
    ScanObject o = File(c.path, c.mode);
    EXPECT_EQ(ProcessObject(&o), 0) << c.what;
    EXPECT_EQ(o.RFlags, c.flags) << c.what;
    EXPECT_EQ(log.Codes(), c.codes) << c.what;
    EXPECT_EQ(o.Virus_Name, nullptr) << c.what;
  }
}

TEST_F(ProcessObjectTest, WorkAreaDescribesTheFile) {
  std::string path = dir.Write("Demo.Com", "MZ" + std::string(100, 'z'));
  ScanObject o = File(path, FILE_SELECT_ALL);
  o.Disk = 0x80;
  o.Drive = 2;
  ProcessObject(&o);
  WorkArea* wa = TheWorkArea;
  EXPECT_STREQ(wa->Name, "Demo.Com");
  EXPECT_STREQ(wa->Ext, ".Com");
  // Name must point into Full_Name, not at a copy: "Demo.Com" has 8 characters, so it starts 8
  // before the terminating zero.
  EXPECT_EQ(+wa->Name, wa->Full_Name + std::strlen(wa->Full_Name) - 8);
  // Two bytes of "MZ" and 100 of filler make 102.
  EXPECT_EQ(+wa->File_Length, 102u);
  EXPECT_EQ(std::memcmp(wa->Header, "MZzz", 4), 0);
  EXPECT_EQ(wa->Sub_Type, SUB_TYPE_UNSET);
  EXPECT_EQ(wa->Disk, 0x80);
  EXPECT_EQ(wa->Drive, 2);
  EXPECT_EQ(+wa->Area_Owner, TheEngine);
  EXPECT_EQ(+wa->Current_Object, &o);
  EXPECT_TRUE(o.Attributes & ATTR_ARCHIVE);
}

TEST_F(ProcessObjectTest, MasksSelectAndExcludeFiles) {
  std::string a = dir.Write("keep.exe", "data");
  std::string b = dir.Write("drop.txt", "data");
  SetUserMasks("*.exe");
  SetExcludeMasks("drop.*");
  // The second row fails on the user masks alone, as its mode lacks MODE_EXCLUDE; the third fails
  // on the exclude mask alone. A file turned away by either one sends no name event.
  struct { std::string path; uint32_t mode; uint32_t flags; bool named; } cases[] = {
      {a, FILE_SELECT_MASKS, 0, true},
      {b, FILE_SELECT_MASKS, RF_NOT_SCANNED, false},
      {b, FILE_SELECT_ALL | MODE_EXCLUDE, RF_NOT_SCANNED, false},
      {b, FILE_SELECT_ALL, 0, true},  // exclusion applies only with the EXCLUDE bit
  };
  for (const auto& c : cases) {
    log.Clear();
    ScanObject o = File(c.path, c.mode);
    ProcessObject(&o);
    EXPECT_EQ(o.RFlags, c.flags) << c.path;
    EXPECT_EQ(log.Count(EV_OBJECT_NAME), c.named ? 1 : 0) << c.path;
  }
  EXPECT_EQ(SetUserMasks(""), 0);
}

TEST_F(ProcessObjectTest, StopFlagIsReturnedAndClearedByTheNextObject) {
  std::string path = dir.Write("x.bin", "abc");
  log.answers[EV_OBJECT_NAME] = 0;
  ScanObject o = File(path, FILE_SELECT_ALL);
  // The front end asks to stop from inside an event; the object ends and reports the flag.
  struct Stopper {
    static int Handler(int code, void* arg) {
      // The flag is raised before the event is passed on, so the log still records it and supplies
      // the answer.
      if (code == EV_OBJECT_NAME) SetStopFlag(1);
      return EventLog::Handler(code, arg);
    }
  };
  SetEngineEventFunction(Stopper::Handler);
  EXPECT_EQ(ProcessObject(&o), 1);
  // Without this the second object would raise the flag again from its own name event, and the
  // check for 0 would fail.
  SetEngineEventFunction(EventLog::Handler);
  ScanObject next = File(path, FILE_SELECT_ALL);
  EXPECT_EQ(ProcessObject(&next), 0);
}

TEST_F(ProcessObjectTest, SectorsAndMemoryWithoutTheirSources) {
  ScanObject mbr{};
  mbr.Object_Type = OBJECT_MBR;
  mbr.Disk = 0x80;
  std::strcpy(mbr.Object_Name, "Master boot record of HDD1");
  // A sector that cannot be read still returns 0; the failure shows only in RFlags and in the
  // absent name event.
  EXPECT_EQ(ProcessObject(&mbr), 0);
  EXPECT_EQ(mbr.Drive, 0x80);  // a master boot record takes its drive from the disk
  EXPECT_EQ(mbr.RFlags, RF_NOT_SCANNED | RF_CANT_OPEN);
  EXPECT_EQ(log.Codes(), (std::vector<int>{EV_OBJECT_BEGIN, EV_OBJECT_DONE}));

  log.Clear();
  ScanObject mem{};
  mem.Object_Type = OBJECT_MEMORY;
  std::strcpy(mem.Object_Name, "Memory");
  EXPECT_EQ(ProcessObject(&mem), 0);
  EXPECT_EQ(mem.RFlags, 0u);
  EXPECT_EQ(log.Codes(), (std::vector<int>{EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_OBJECT_DONE}));
  EXPECT_STREQ(TheWorkArea->Ext, "");
  // "Memory" has no folder part, so Name is the very start of Full_Name.
  EXPECT_EQ(+TheWorkArea->Name, TheWorkArea->Full_Name);
}

// Blocks that base code saves while it presents the entries of a sector object are freed when the object
// ends; the next top-level object zeroes the work area and would leave them without an owner.
TEST_F(ProcessObjectTest, SaveStackIsEmptiedAtTheEndOfEveryObject) {
  EngineSectorCalls().geometry = [](uint8_t, uint8_t, uint16_t* cx, uint8_t* dh) {
    *cx = 0x2710;
    *dh = 15;
    return 1;
  };
  // Leaves one block on the save stack without taking it back, so only the end of the object can
  // empty it.
  TheEngine->procs.GetFirstEntry = [] {
    static const char saved[] = "entry state";
    SvcSSave(TheEngine, saved, sizeof saved);
    return 0;
  };
  struct Case {
    uint16_t type;
    uint8_t disk;
  } cases[] = {{OBJECT_MBR, 0x80}, {OBJECT_BOOT, 0x80}, {OBJECT_MEMORY, 0}};
  for (const Case& c : cases) {
    ScanObject o{};
    o.Object_Type = c.type;
    o.Disk = c.disk;
    std::strcpy(o.Object_Name, "Object");
    ProcessObject(&o);
    // Checked straight after each object, because the next one zeroes the work area and would hide
    // a block left behind.
    EXPECT_EQ(+TheWorkArea->Save_Stack, nullptr) << c.type;
  }
  // The checks above are EXPECTs, which do not leave the test, so the replaced geometry call is
  // put back even after a failure.
  RestoreSectorCalls();
}

TEST_F(ProcessObjectTest, BlocksOfBaseCodeLiveUntilTheEndOfTheObject) {
  ScanObject mem{};
  mem.Object_Type = OBJECT_MEMORY;
  ProcessObject(&mem);
  using NewFn = void* (*)(uint32_t);
  using DeleteFn = void (*)(void*);
  auto newBlock = reinterpret_cast<NewFn>(static_cast<uintptr_t>(FindPublic(*TheEngine, "_New")->value));
  auto deleteBlock = reinterpret_cast<DeleteFn>(static_cast<uintptr_t>(FindPublic(*TheEngine, "_Delete")->value));
  void* kept = newBlock(100);
  void* freed = newBlock(50);
  ASSERT_NE(kept, nullptr);
  deleteBlock(freed);
  EXPECT_EQ(log.Count(EV_PRINTF), 0);
  // Two blocks were taken and one deleted, which leaves one on the list.
  EXPECT_EQ(TheMatch->newBlocks.size(), 1u);
  ProcessObject(&mem);  // the end of the object frees what is left
  EXPECT_TRUE(TheMatch->newBlocks.empty());
  log.Clear();
  deleteBlock(kept);  // taken in an earlier object: reported, not freed
  ASSERT_EQ(log.Count(EV_PRINTF), 1);
  // Only the start of the message is compared, so what follows the bracket may vary. The ASSERT
  // before it keeps events[0] from being read in an empty log.
  EXPECT_EQ(log.events[0].text.rfind("ERROR: delete wrong pointer (", 0), 0u);
}

}  // namespace
