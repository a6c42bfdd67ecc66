// Files through ProcessObject with bases built in memory: finds and actions, cures and rescans, entries,
// warnings and suspicions, the container and redundant steps, and damaged or unusual files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "engine/container_step.h"
#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/load_bases.h"
#include "engine/match_context.h"
#include "engine/public_symbols.h"
#include "platform/file_access.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_base.h"
#include "tests/engine/test_folder.h"

namespace {

const std::string kHead = "DEMOVIRUS-HEAD!!";
const std::string kTail = "DEMOVIRUS-TAIL!!";
// An inert demo "infection": the two marks where the records look for them (start of _Page_A, _Page_B).
std::string Infected(size_t size = 4096) {
  std::string s(size, '\x90');
  s.replace(0, kHead.size(), kHead);
  s.replace(1024, kTail.size(), kTail);
  return s;
}

class FileScanTest : public EngineScanTest {
 protected:
  void AddDemoRecord(uint8_t mask = 0xFF) {
    base->File("Demo.Append", 0x400, kHead, 0x800, kTail, mask);
    base->Commit();
  }
  std::string Name(const char* entry) { return entry ? entry : "(none)"; }

  EventLog log;
  TestFolder dir;
};

// The action after a find: from Mode, or the front end's answer to EV_ASK_ACTION.
TEST_F(FileScanTest, ActionsAfterAFind) {
  AddDemoRecord();
  struct Case {
    const char* what;
    uint32_t action;
    int answer;
    uint32_t flags;
    std::vector<int> codes;
    bool fileKept;
  } cases[] = {
      {"report only by Mode", MODE_ACTION_REPORT, 2, RF_INFECTED,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_OBJECT_DONE}, true},
      {"asked, report only", 0, ANSWER_REPORT_ONLY, RF_INFECTED,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_ASK_ACTION, EV_OBJECT_DONE}, true},
      {"asked, delete", 0, ANSWER_DELETE, RF_INFECTED | RF_DELETE | RF_DELETED,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_ASK_ACTION, EV_DELETED, EV_OBJECT_DONE}, false},
      {"delete by Mode", MODE_ACTION_DELETE, 0, RF_INFECTED | RF_DELETE | RF_DELETED,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_INFECTED, EV_DELETED, EV_OBJECT_DONE}, false},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write("victim.com", Infected());
    log.Clear();
    log.answers[EV_ASK_ACTION] = c.answer;
    ScanObject o = Scan(path, FILE_SELECT_ALL | c.action);
    EXPECT_EQ(o.RFlags, c.flags) << c.what;
    EXPECT_EQ(log.Codes(), c.codes) << c.what;
    EXPECT_EQ(Name(o.Virus_Name), "Demo.Append") << c.what;
    EXPECT_EQ(std::filesystem::exists(dir.File("victim.com")), c.fileKept) << c.what;
  }
}

// A cure that repairs the file leads to a second pass over the cured file; a read-only file stays so.
TEST_F(FileScanTest, CureAndRescan) {
  AddDemoRecord();
  static int cures;
  static int answer;
  TheEngine->procs.CureStdFile = [](uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    ++cures;
    if (answer == 3) {
      // Remove the mark through the services, as a cure routine does (from its own stack: the services
      // take only memory that base code owns).
      Engine* e = TheWorkArea->Area_Owner;
      char clean[] = "CLEAN-----------";
      SvcSeek(e, 0);
      SvcWrite(e, clean, 16);
    }
    return answer;
  };
  struct Case {
    const char* what;
    int cureAnswer;
    int impossibleAnswer;
    bool readOnly;
    uint32_t flags;
    int cures;
    int cureFailedEvents;
  } cases[] = {
      {"cured", 3, 0, false, RF_INFECTED | RF_DISINFECTED, 1, 0},
      {"cured read-only", 3, 0, true, RF_INFECTED | RF_DISINFECTED, 1, 0},
      {"failed", 12, 0, false, RF_INFECTED | RF_CURE_FAILED, 1, 1},
      {"impossible, kept", 5, 0, false, RF_INFECTED | RF_CURE_FAILED, 1, 1},
      {"impossible, deleted", 5, ANSWER_DELETE, false,
       RF_INFECTED | RF_DELETE_CHOSEN | RF_DELETE | RF_DELETED, 1, 0},
      {"an unknown code of the standard cure", 7, 0, false, RF_INFECTED | RF_CURE_FAILED, 1, 1},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write("cure.com", Infected());
    if (c.readOnly) {
      ASSERT_EQ(FileSetAttributes(path.c_str(), ATTR_READONLY | ATTR_ARCHIVE), 1);
    }
    cures = 0;
    answer = c.cureAnswer;
    log.Clear();
    log.answers[EV_CURE_IMPOSSIBLE] = c.impossibleAnswer;
    ScanObject o = Scan(path, FILE_SELECT_ALL | MODE_ACTION_DISINFECT);
    EXPECT_EQ(o.RFlags, c.flags) << c.what;
    EXPECT_EQ(cures, c.cures) << c.what;
    EXPECT_EQ(log.Count(EV_CURE_FAILED), c.cureFailedEvents) << c.what;
    if (c.cureAnswer == 3) {
      EXPECT_EQ(log.Count(EV_DISINFECTED), 1) << c.what;
      EXPECT_EQ(dir.Read("cure.com").substr(0, 5), "CLEAN") << c.what;
      EXPECT_EQ(log.Count(EV_OBJECT_NAME), 2) << c.what;  // the cured file was scanned again
    }
    if (c.readOnly) {
      EXPECT_EQ(FileGetAttributes(path.c_str()) & ATTR_READONLY, ATTR_READONLY) << c.what;
      FileSetAttributes(path.c_str(), ATTR_ARCHIVE);
    }
  }
}

// A cure that claims success but leaves the file infected does not rescan it forever.
TEST_F(FileScanTest, CureThatChangesNothingEnds) {
  AddDemoRecord();
  TheEngine->procs.CureStdFile = [](uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 3; };
  ScanObject o = Scan(dir.Write("stubborn.com", Infected()), FILE_SELECT_ALL | MODE_ACTION_DISINFECT);
  EXPECT_TRUE(o.RFlags & RF_CURE_FAILED);
  EXPECT_FALSE(o.RFlags & RF_DISINFECTED);
  EXPECT_EQ(log.Count(EV_DISINFECTED), 0);  // "cured" without a change is a failed cure, found at once
  EXPECT_EQ(log.Count(EV_OBJECT_DONE), 1);
}

// Entries: a find in a later entry, the entry index with EACH_ENTRY, and sub-type masks per entry.
TEST_F(FileScanTest, EntriesAreSearchedInTurn) {
  AddDemoRecord(0x02);
  std::string content(8192, '\0');
  content.replace(4096, 2048, Infected(2048));
  std::string path = dir.Write("entries.exe", content);
  struct Case {
    std::vector<uint8_t> subTypes;
    uint32_t mode;
    bool infected;
    uint32_t entryIndex;
  } cases[] = {
      {{2, 2}, MODE_ACTION_REPORT, true, 0},
      {{2, 2}, MODE_ACTION_REPORT | MODE_EACH_ENTRY, true, 1},
      {{2, 1}, MODE_ACTION_REPORT | MODE_EACH_ENTRY, false, 1},  // the second entry is of another kind
  };
  for (const Case& c : cases) {
    TestKernel::Entries() = {0, 4096};
    TestKernel::SubTypes() = c.subTypes;
    ScanObject o = Scan(path, FILE_SELECT_ALL | c.mode);
    EXPECT_EQ((o.RFlags & RF_INFECTED) != 0, c.infected);
    EXPECT_EQ(o.Entry_Index, c.entryIndex);
  }
}

// A base that declares the data cell _gr01 finds the engine's memory probe there in every file it sees;
// a _gr01 that is not data of the bases (code, say) is never written.
TEST_F(FileScanTest, MemoryProbeCellOfTheBases) {
  using Probe = int (*)(const volatile uint8_t*);
  static uint32_t notData = 0x12345678;
  int owner = 0;
  struct Case {
    const char* what;
    bool data;
  } cases[] = {{"a common block", true}, {"no data of the bases", false}};
  for (const Case& c : cases) {
    uint32_t cell = c.data ? AddPublic(*TheEngine, "_gr01", 0, &owner, 4)
                           : AddPublic(*TheEngine, "_gr01", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&notData)),
                                       &owner, 0);
    ASSERT_NE(cell, 0u) << c.what;
    log.answers[EV_VERIFY_FILE] = 0;
    ASSERT_EQ(LoadBases(dir.Write("QEB.SET", "").c_str()), 1);
    TestKernel::Install();  // the empty set leaves the stubs; the entries come from the test kernel
    auto* word = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(cell));
    for (const char* name : {"one.com", "two.com"}) {
      *word = c.data ? 0 : notData;
      Scan(dir.Write(name, "plain bytes"), FILE_SELECT_ALL | MODE_ACTION_REPORT);
      if (!c.data) {
        EXPECT_EQ(*word, 0x12345678u) << c.what << ", " << name;
        continue;
      }
      ASSERT_NE(*word, 0u) << c.what << ", " << name;
      uint8_t byte = 7;
      EXPECT_EQ(reinterpret_cast<Probe>(static_cast<uintptr_t>(*word))(&byte), 0) << c.what << ", " << name;
    }
    RemovePublicsOf(*TheEngine, &owner);
    LoadBases(nullptr);
  }
}

// A kernel that says its _GetFirstEntry writes all of _Page_C (_KernelFillsPageC) has the page left to it
// at a file's start; everything else still finds the page zeroed there although the previous file left
// bytes in it: base code before the first entry (_IsProgram), the container step of a file that is not
// scanned. The records see what the kernel wrote.
TEST_F(FileScanTest, PageCLeftToAKernelThatFillsIt) {
  int owner = 0;
  ASSERT_NE(AddPublic(*TheEngine, "_KernelFillsPageC", 1, &owner, 4), 0u);
  log.answers[EV_VERIFY_FILE] = 0;
  ASSERT_EQ(LoadBases(dir.Write("QEB.SET", "").c_str()), 1);
  ASSERT_TRUE(TheEngine->kernelFillsPageC);
  base = std::make_unique<TestBase>();  // loading dropped the fixture's base
  TestKernel::Install();
  static std::vector<std::string> seen;  // what _IsProgram and the container step found in _Page_C
  auto pageC = [](const char* who) {
    const uint8_t* p = TheWorkArea->Page_C;
    bool zero = std::all_of(p, p + PAGE_LARGE_SIZE, [](uint8_t b) { return b == 0; });
    seen.push_back(std::string(who) + (zero ? " zeros" : " old bytes"));
  };
  static decltype(pageC) look = pageC;
  TheEngine->procs.GetFirstEntry = [] {
    std::memset(TheWorkArea->Page_C, 0xAB, PAGE_LARGE_SIZE);  // the entry's page, all of it
    return TestKernel::First();
  };
  TheEngine->procs.IsProgram = [](WorkArea*, const char*) { return look("program test"), 1; };
  SetContainerHandlers([](Engine&, ScanObject*, uint32_t) { return look("container"), 0; }, nullptr);
  base->File("Page.C", 0x1400, std::string(16, '\xAB'), 0x1410, std::string(16, '\xAB'));
  base->Commit();
  SetUserMasks("*.COM");
  struct Case {
    const char* what;
    uint32_t mode;
    std::vector<std::string> seen;
    bool found;  // the record on the kernel's bytes in _Page_C
  } cases[] = {
      {"all files", FILE_SELECT_ALL, {}, true},
      {"smart selection", FILE_SELECT_SMART, {"program test zeros"}, true},
      {"not selected, containers tried", FILE_SELECT_MASKS | MODE_ARCHIVES, {"container zeros"}, false},
  };
  for (const Case& c : cases) {
    Scan(dir.Write("before.com", "a file scanned before"), FILE_SELECT_ALL | MODE_ACTION_REPORT);
    seen.clear();
    ScanObject o = Scan(dir.Write("file.exe", "plain bytes"), c.mode | MODE_ACTION_REPORT);
    EXPECT_EQ(seen, c.seen) << c.what;
    EXPECT_EQ((o.RFlags & RF_INFECTED) != 0, c.found) << c.what;
  }
  SetUserMasks(nullptr);
  SetContainerHandlers(nullptr, nullptr);
  RemovePublicsOf(*TheEngine, &owner);
  LoadBases(nullptr);
}

// Warnings and suspicions are reported at the end of the file unless known good.
TEST_F(FileScanTest, WarningsSuspicionsAndKnownGood) {
  std::string content = Infected();
  content.replace(1024, kTail.size(), "SOMETHING-OTHER!");
  std::string path = dir.Write("variant.com", content);
  base->File("Demo.Variant", 0x400, kHead, 0x800, kTail);
  base->Short(zorbase::kTypeAnalyser, "Heur.Demo", 0x400, kHead.substr(0, 4), 0, "").quickValue = 0;
  ShortRecord& good = base->Short(zorbase::kTypeAnalyser, "Good", 0x400, kHead, 0x800, "SOMETHING-OTHER!");
  base->Commit();
  good.length2 = 0;  // leave the copy in the list aside: the committed record keeps its second check
  struct Case {
    const char* what;
    uint32_t mode;
    bool knownGood;
    uint32_t flags;
    std::vector<int> codes;
  } cases[] = {
      {"warning at the end", 0, false, RF_WARNING,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_WARNING, EV_OBJECT_DONE}},
      {"warning at once", MODE_WARN_AT_ONCE, false, RF_WARNING,
       {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_WARNING, EV_OBJECT_DONE}},
      {"known good", 0, true, 0, {EV_OBJECT_BEGIN, EV_OBJECT_NAME, EV_OBJECT_DONE}},
  };
  for (const Case& c : cases) {
    base->base()->recordCounts[zorbase::kTypeAnalyser] = c.knownGood ? 2 : 1;
    log.Clear();
    ScanObject o = Scan(path, FILE_SELECT_ALL | MODE_ACTION_REPORT | c.mode);
    EXPECT_EQ(o.RFlags, c.flags) << c.what;
    EXPECT_EQ(log.Codes(), c.codes) << c.what;
    if (c.flags) {
      EXPECT_EQ(Name(o.Warning_Name), "Demo.Variant") << c.what;
    }
  }
  // The code analyser runs only when no warning came first.
  std::string plain = dir.Write("plain.com", kHead.substr(0, 4) + std::string(3000, 'x'));
  base->base()->recordCounts[zorbase::kTypeAnalyser] = 1;
  log.Clear();
  ScanObject o = Scan(plain, FILE_SELECT_ALL | MODE_CODE_ANALYSER);
  EXPECT_EQ(o.RFlags, RF_SUSPICION);
  EXPECT_EQ(Name(o.Suspicion_Name), "Heur.Demo");
  EXPECT_EQ(log.Count(EV_SUSPICION), 1);
}

// Sector records are tried once in a file, unless the entry is no program or a new-style executable.
TEST_F(FileScanTest, SectorImageInAFile) {
  std::string image(512, '\0');
  image.replace(0, 10, "BOOTVIRUS!");
  image.replace(0x1FE, 2, "\x55\xAA");
  base->Sector("Boot.Demo", 0x400, "BOOTVIRUS!", 0x5FE, "\x55\xAA");
  base->Commit();
  std::string path = dir.Write("boot.img", image);
  struct Case {
    uint8_t subType;
    int answer;
    bool infected;
    bool deleted;
  } cases[] = {{1, ANSWER_REPORT_ONLY, true, false}, {0x10, 0, false, false}, {0x20, 0, false, false},
               {1, ANSWER_DELETE, true, true}};
  for (const Case& c : cases) {
    dir.Write("boot.img", image);
    TestKernel::SubTypes() = {c.subType};
    log.answers[EV_ASK_ACTION] = c.answer;
    ScanObject o = Scan(path, FILE_SELECT_ALL);
    EXPECT_EQ((o.RFlags & RF_INFECTED) != 0, c.infected) << int(c.subType);
    EXPECT_EQ((o.RFlags & RF_DELETED) != 0, c.deleted) << int(c.subType);
  }
}

TEST_F(FileScanTest, MzImageEnd) {
  struct Case {
    uint16_t lastPage, pages;
    uint32_t end;
  } cases[] = {{0, 3, 1536}, {100, 3, 1124}, {512 + 100, 3, 1124}, {100, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    uint8_t header[64] = {'M', 'Z'};
    std::memcpy(header + 2, &c.lastPage, 2);
    std::memcpy(header + 4, &c.pages, 2);
    EXPECT_EQ(MzImageEnd(header), c.end) << c.lastPage << " " << c.pages;
  }
}

// The container step tries the start of the file, the end of an MZ image and the offset of _GetArchOffs;
// a file that the user masks leave out is still tried.
TEST_F(FileScanTest, ContainerStepOffsets) {
  static std::vector<uint32_t> tried;
  static std::vector<std::string> headers;
  SetContainerHandlers(
      [](Engine&, ScanObject*, uint32_t offset) {
        tried.push_back(offset);
        headers.push_back(std::string(reinterpret_cast<char*>(TheWorkArea->Header), 4));
        return 0;
      },
      nullptr);
  static int32_t archOffs;
  TheEngine->procs.GetArchOffs = [] { return archOffs; };
  std::string mz(4000, '\0');
  mz.replace(0, 6, std::string("MZ\0\0\3\0", 6));
  mz.replace(1536, 4, "PK\3\4");
  mz.replace(3000, 4, "ARC!");
  std::string path = dir.Write("sfx.exe", mz);
  SetUserMasks("*.COM");
  struct Case {
    uint32_t mode;
    int32_t archOffs;
    std::vector<uint32_t> offsets;
    std::vector<std::string> seen;
  } cases[] = {
      {FILE_SELECT_ALL, 0, {0}, {std::string("MZ\0\0", 4)}},
      {FILE_SELECT_ALL | MODE_SFX, 0, {0, 1536}, {std::string("MZ\0\0", 4), "PK\3\4"}},
      {FILE_SELECT_ALL | MODE_ARCHIVES, 3000, {0, 1536, 3000}, {std::string("MZ\0\0", 4), "PK\3\4", "ARC!"}},
      {FILE_SELECT_ALL | MODE_ARCHIVES, 1536, {0, 1536}, {std::string("MZ\0\0", 4), "PK\3\4"}},
      {FILE_SELECT_ALL | MODE_ARCHIVES, 99999, {0, 1536}, {std::string("MZ\0\0", 4), "PK\3\4"}},
      {FILE_SELECT_MASKS | MODE_SFX, 0, {0, 1536}, {std::string("MZ\0\0", 4), "PK\3\4"}},
  };
  for (const Case& c : cases) {
    tried.clear();
    headers.clear();
    archOffs = c.archOffs;
    Scan(path, c.mode | MODE_ACTION_REPORT);
    EXPECT_EQ(tried, c.offsets) << std::hex << c.mode;
    EXPECT_EQ(headers, c.seen) << std::hex << c.mode;
  }
  SetUserMasks(nullptr);
}

// An archive procedure tried at the start of the file may read into _Header; the image end of an MZ file
// still comes from the file's own header, so the archive behind the image is tried.
TEST_F(FileScanTest, MzTestUsesTheFileHeaderAfterTheFirstProbe) {
  static std::vector<uint32_t> tried;
  SetContainerHandlers(
      [](Engine&, ScanObject*, uint32_t offset) {
        tried.push_back(offset);
        std::memset(TheWorkArea->Header, 'x', HEADER_READ_SIZE);  // the probe's own reading
        return 0;
      },
      nullptr);
  struct Case {
    const char* magic;
    uint16_t lastPage, pages;
    std::vector<uint32_t> offsets;
  } cases[] = {
      {"MZ", 0, 3, {0, 1536}},
      {"ZM", 100, 3, {0, 1124}},
      {"XY", 0, 3, {0}},
  };
  for (const Case& c : cases) {
    std::string file(4000, '\0');
    file.replace(0, 2, c.magic);
    std::memcpy(&file[2], &c.lastPage, 2);
    std::memcpy(&file[4], &c.pages, 2);
    tried.clear();
    Scan(dir.Write("sfx.exe", file), FILE_SELECT_ALL | MODE_SFX | MODE_ACTION_REPORT);
    EXPECT_EQ(tried, c.offsets) << c.magic;
  }
}

// The redundant scan finds a record anywhere in the file, across the moves of its window.
TEST_F(FileScanTest, RedundantScanOverTheWholeFile) {
  const std::string sig = "DEEP-INSIDE-THE-FILE";
  const std::string sig2 = "AND-ITS-SECOND-PART!";
  // First check at _Page_A, second check 0x40 bytes behind it.
  base->File("Demo.Deep", 0x400, sig, 0x440, sig2);
  base->Commit(true);
  struct Case {
    const char* what;
    size_t size;
    size_t at;  // where the marks go; npos: nowhere
    bool redundant;
    bool found;
  } cases[] = {
      {"past the first window", 100000, 70000, true, true},
      {"across a window move", 100000, 16384 - 30, true, true},
      {"at the very end", 50000, 50000 - 0x40 - sig2.size(), true, true},
      {"at the very start", 50000, 0, true, true},
      {"without the option", 100000, 70000, false, false},
      {"nowhere", 100000, std::string::npos, true, false},
  };
  for (const Case& c : cases) {
    std::string content(c.size, 'r');
    if (c.at != std::string::npos) {
      content.replace(c.at, sig.size(), sig);
      content.replace(c.at + 0x40, sig2.size(), sig2);
    }
    // The one entry starts at offset 1, so the entry search itself never sees the marks at the page start.
    TestKernel::Entries() = {1};
    std::string path = dir.Write("deep.bin", content);
    log.Clear();
    ScanObject o = Scan(path, FILE_SELECT_ALL | MODE_ACTION_REPORT | (c.redundant ? MODE_REDUNDANT : 0));
    EXPECT_EQ((o.RFlags & RF_INFECTED) != 0, c.found) << c.what;
    EXPECT_EQ(log.Count(EV_INFECTED), c.found ? 1 : 0) << c.what;
    if (c.found) {
      EXPECT_EQ(Name(o.Virus_Name), "Demo.Deep") << c.what;
    }
  }
}

// Base code that spends the budget makes the file a mail bomb and stops the scan.
TEST_F(FileScanTest, SpentBudgetIsAMailBomb) {
  uint16_t spend = base->Module(zorbase::kTypeFile, [] {
    TheMatch->mailBombBudget = -1;
    return 0;
  });
  base->File("Spender", 0x400, "", 0, "").procedure = spend;
  base->Commit();
  ScanObject o = Scan(dir.Write("bomb.zip", std::string(500, 'z')), FILE_SELECT_ALL);
  EXPECT_EQ(lastResult, 1);
  EXPECT_EQ(o.RFlags, RF_SUSPICION);
  EXPECT_STREQ(o.Suspicion_Name, "Mail Bomb");
  EXPECT_EQ(log.Count(EV_SUSPICION), 1);
  // The next file starts with its own budget and a clear stop flag.
  base->base()->recordCounts[zorbase::kTypeFile] = 0;
  ScanObject next = Scan(dir.Write("next.com", "abc"), FILE_SELECT_ALL);
  EXPECT_EQ(lastResult, 0);
  EXPECT_EQ(next.RFlags, 0u);
}

// Archive entries are scanned from an open stream: no cure in place (a cure or a dropped deletion marks the
// entry for the archive's rebuild, a kept deletion deletes the archive, report only changes nothing), no
// cure-failed event of their own; nesting deeper than 32 levels spends the budget.
TEST_F(FileScanTest, NestedEntriesOfAnArchive) {
  AddDemoRecord();
  std::string path = dir.Write("inner.com", Infected());
  struct Case {
    const char* what;
    uint16_t archiveLevel;
    uint32_t mode;
    int answer;
    uint32_t flags;
    int stop;
  } cases[] = {
      {"disinfect becomes report only", 1, 0, ANSWER_DISINFECT, RF_INFECTED | RF_CURE_FAILED, 0},
      {"deletion dropped", 1, 0, ANSWER_DELETE, RF_INFECTED | RF_CURE_FAILED, 0},
      {"deletion kept", 1, MODE_KEEP_DELETE, ANSWER_DELETE, RF_INFECTED | RF_DELETE, 0},
      {"report only marks nothing to cure", 1, 0, ANSWER_REPORT_ONLY, RF_INFECTED, 0},
  };
  for (const Case& c : cases) {
    CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
    ASSERT_NE(h, CACHE_INVALID);
    ScanObject o{};
    std::snprintf(o.Object_Name, sizeof o.Object_Name, "%s", "C:\\OUTER.ZIP/inner.com");
    o.Mode = FILE_SELECT_ALL | c.mode;
    o.Open_File = h;
    o.Archive_Level = c.archiveLevel;
    log.Clear();
    log.answers[EV_ASK_ACTION] = c.answer;
    EXPECT_EQ(ProcessObject(&o), c.stop) << c.what;
    EXPECT_EQ(o.RFlags, c.flags) << c.what;
    EXPECT_EQ(log.Count(EV_CURE_FAILED), 0) << c.what;
    EXPECT_EQ(log.Count(EV_OBJECT_DONE), 1) << c.what;
    EXPECT_TRUE(std::filesystem::exists(dir.File("inner.com"))) << c.what;
    EXPECT_EQ(CacheClose(h), 1) << c.what;  // the stream stays open: it belongs to the container
  }
  base->base()->recordCounts[zorbase::kTypeFile] = 0;
  CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ScanObject deep{};
  deep.Mode = FILE_SELECT_ALL;
  deep.Open_File = h;
  deep.Archive_Level = 33;
  EXPECT_EQ(ProcessObject(&deep), 1);
  EXPECT_EQ(deep.RFlags & RF_SUSPICION, 0u);  // only the top of the archive is called a mail bomb
  CacheClose(h);
}

// While a stop is requested the action for a file is not asked: the find is only reported.
TEST_F(FileScanTest, NoQuestionWhileStopping) {
  AddDemoRecord();
  SetEngineEventFunction([](int code, void* arg) {
    if (code == EV_INFECTED) SetStopFlag(1);
    return EventLog::Handler(code, arg);
  });
  log.answers[EV_ASK_ACTION] = ANSWER_DELETE;
  ScanObject o = Scan(dir.Write("stop.com", Infected()), FILE_SELECT_ALL);
  SetEngineEventFunction(EventLog::Handler);
  EXPECT_EQ(lastResult, 1);
  EXPECT_EQ(o.RFlags, RF_INFECTED);
  EXPECT_EQ(log.Count(EV_ASK_ACTION), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("stop.com")));
}

// Damaged and unusual files end with a clear result.
TEST_F(FileScanTest, BadInputEndsCleanly) {
  AddDemoRecord();
  // A record whose procedure follows a jump that always leads to itself.
  static int jumps;
  jumps = 0;
  TheEngine->procs.GetNextEntry = [] {
    ++jumps;
    return 1;  // a jump chain that never ends
  };
  ScanObject loop = Scan(dir.Write("loop.com", std::string("\xEB\xFE", 2) + std::string(100, '\0')),
                         FILE_SELECT_ALL | MODE_ACTION_REPORT);
  EXPECT_EQ(loop.RFlags, 0u);
  EXPECT_GT(jumps, 0);
  EXPECT_LT(jumps, 100000);
  TestKernel::Install();

  // An MZ header whose entry lies past the end of the file, and a 1-byte file.
  std::string mz(64, '\0');
  mz.replace(0, 2, "MZ");
  mz[0x16] = '\x00';
  mz[0x17] = '\x70';  // CS far beyond the end
  TestKernel::Entries() = {0, 0x70000};
  ScanObject farEntry = Scan(dir.Write("far.exe", mz), FILE_SELECT_ALL | MODE_ACTION_REPORT | MODE_REDUNDANT);
  EXPECT_EQ(farEntry.RFlags, 0u);
  TestKernel::Entries() = {0};
  ScanObject tiny = Scan(dir.Write("one.com", "\xE9"), FILE_SELECT_ALL | MODE_REDUNDANT | MODE_SFX);
  EXPECT_EQ(tiny.RFlags, 0u);

  // A file that shrinks while its entries are presented.
  static std::string shrinkPath;
  shrinkPath = dir.File("shrink.com");
  dir.Write("shrink.com", Infected(200000));
  TheEngine->procs.GetNextEntry = [] {
    static int calls = 0;
    if (++calls == 1) {
      EXPECT_EQ(truncate(shrinkPath.c_str(), 10), 0);
      return 1;
    }
    return 0;
  };
  TestKernel::Entries() = {0};
  base->base()->recordCounts[zorbase::kTypeFile] = 0;  // no find: the redundant scan reads to the end
  ScanObject shrunk = Scan(dir.Dos("shrink.com"), FILE_SELECT_ALL | MODE_REDUNDANT);
  EXPECT_EQ(shrunk.RFlags & ~RF_IO_ERROR, 0u);
  EXPECT_EQ(log.Count(EV_OBJECT_DONE), 4);
  TestKernel::Install();

  // A sparse file of 4 GB: the stream holds its first 4 GB less two bytes, and it is scanned.
  dir.Write("huge.bin", "");
  std::error_code ec;
  std::filesystem::resize_file(dir.File("huge.bin"), 4ull << 30, ec);
  if (!ec) {
    log.Clear();
    ScanObject huge = Scan(dir.Dos("huge.bin"), FILE_SELECT_ALL);
    EXPECT_EQ(huge.RFlags & (RF_CANT_OPEN | RF_IO_ERROR | RF_NOT_SCANNED), 0u);
    EXPECT_EQ(log.Count(EV_OBJECT_DONE), 1);
  }
}

}  // namespace
