// Archives and packed images through ProcessObject with procedures that are plain functions: entries of
// nested archives named and merged, the state an archive procedure keeps on the save stack across
// entries that are archives themselves, __CheckExt, the V file shared by packing levels, and the
// temporary files gone afterwards.
#include "engine/nested_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/container_step.h"
#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/page_cache.h"
#include "engine/public_symbols.h"
#include "platform/file_access.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_base.h"
#include "tests/engine/test_folder.h"

namespace {

const std::string kHead = "DEMOVIRUS-HEAD!!";
const std::string kTail = "DEMOVIRUS-TAIL!!";
std::string Infected() {
  std::string s(4096, '\x90');
  s.replace(0, kHead.size(), kHead);
  s.replace(1024, kTail.size(), kTail);
  return s;
}

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A toy archive: "TARC", then entries of a u32 length, a 12-byte name and the data.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string a = "TARC";
  for (const auto& [name, data] : entries) {
    std::string n = name;
    n.resize(12, '\0');
    a += U32(static_cast<uint32_t>(data.size())) + n + data;
  }
  return a;
}

// A published kernel entry state (first u32 its size), changed by every _GetFirstEntry: the archive
// procedure checks at each call that the container's own is back after the nested scans.
struct KernelState {
  uint32_t size = sizeof(KernelState);
  uint32_t object = 0;  // which object's entries were presented last
};
KernelState kernelState;
uint32_t objectsPresented = 0;
int FirstEntryWithState() {
  kernelState.object = ++objectsPresented;
  return TestKernel::First();
}
std::vector<bool> stateKept;

constexpr uint16_t kStateSaved = 1;
constexpr uint32_t kStateTag = 0x54415243;

// The toy archive's procedure. Its walk is kept on the save stack between calls, as archive
// procedures of the bases keep theirs.
int ToyArchive() {
  WorkArea* wa = TheWorkArea;
  Engine* e = TheEngine;
  char sig[4] = {};
  if (wa->P_N == 0) return SvcPRead(e, sig, 4) == 4 && std::memcmp(sig, "TARC", 4) == 0 ? 0 : 2;
  struct State {
    uint32_t tag, next, object;
  } s{};
  if (wa->AFlags & kStateSaved) {
    uint8_t block[64];
    if (SvcSLoad(e, block) != sizeof s) return 5;  // the block is gone: an answer the engine ends on
    std::memcpy(&s, block, sizeof s);
    if (s.tag != kStateTag) return 5;
    stateKept.push_back(kernelState.object == s.object);
  } else {
    s = {kStateTag, SvcPSeek(e, 0, 1) + 4, kernelState.object};
  }
  wa->AFlags &= ~kStateSaved;
  for (;;) {
    uint32_t size = 0;
    char name[13] = {};
    if (SvcPSeek(e, static_cast<int32_t>(s.next), 0) != s.next || SvcPRead(e, &size, 4) != 4 ||
        SvcPRead(e, name, 12) != 12)
      return 2;
    // Services take only buffers base code may hand them: its stack, _New blocks, the work area.
    uint8_t data[8192];
    if (size > sizeof data || (size && SvcPRead(e, data, static_cast<uint16_t>(size)) != size)) return 2;
    s.next += 16 + size;
    std::strcpy(wa->Zip_Name, name);
    if (!SvcCheckExt(e)) continue;
    SvcWrite(e, data, size);
    SvcSSave(e, &s, sizeof s);
    wa->AFlags |= kStateSaved;
    return 0;
  }
}

// A toy packer: "PAK1" and the image. It notes the V file it is given and what it held.
std::vector<CachedFile*> vFiles;
std::vector<uint32_t> vSizes;
int ToyPacker() {
  WorkArea* wa = TheWorkArea;
  Engine* e = TheEngine;
  char sig[4] = {};
  if (SvcPSeek(e, 0, 0) != 0 || SvcPRead(e, sig, 4) != 4 || std::memcmp(sig, "PAK1", 4) != 0) return 2;
  if (wa->P_N == 0) return 0;
  CachedFile* scratch = wa->V_File;  // a copy: the work area is packed
  vFiles.push_back(scratch);
  vSizes.push_back(CacheSize(wa->V_File));
  SvcVWrite(e, "scratch", 7);
  uint8_t image[8192];
  uint32_t size = wa->File_Length - 4;
  if (size > sizeof image || SvcPRead(e, image, static_cast<uint16_t>(size)) != size) return 3;
  SvcWrite(e, image, size);
  return 0;
}

class NestedScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Temporary files go into the test's own folder, which must be empty again after every scan.
    std::filesystem::create_directories(dir.File("tmp"));
    const char* old = std::getenv("TEMP");
    savedTemp = old ? old : "";
    setenv("TEMP", dir.File("tmp").c_str(), 1);
    ASSERT_EQ(EngineCreate(), 1);
    base = std::make_unique<TestBase>();
    TestKernel::Install();
    base->File("Demo.Append", 0x400, kHead, 0x800, kTail);
    base->Short(zorbase::kTypeArchive, "ToyArc", 0, "TARC", 0, "").procedure =
        base->Module(zorbase::kTypeArchive, ToyArchive);
    base->Short(zorbase::kTypePacker, "ToyPack", 0x400, "PAK1", 0, "").procedure =
        base->Module(zorbase::kTypePacker, ToyPacker);
    base->Commit();
    TheEngine->procs.GetFirstEntry = FirstEntryWithState;
    kernelState.object = objectsPresented = 0;
    AddPublic(*TheEngine, "_KernelEntryState", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&kernelState)),
              nullptr, 0);
    stateKept.clear();
  }
  void TearDown() override {
    EngineRelease();
    base.reset();
    if (savedTemp.empty())
      unsetenv("TEMP");
    else
      setenv("TEMP", savedTemp.c_str(), 1);
  }
  ScanObject Scan(const std::string& path, uint32_t mode) {
    ScanObject o{};
    std::snprintf(o.Object_Name, sizeof o.Object_Name, "%s", path.c_str());
    o.Object_Type = OBJECT_FILE;
    o.Mode = mode;
    ProcessObject(&o);
    return o;
  }
  std::vector<std::string> DoneNames() const {
    std::vector<std::string> names;
    for (const auto& n : doneNames) names.push_back(n);
    return names;
  }
  bool TempEmpty() const { return std::filesystem::is_empty(dir.File("tmp")); }

  EventLog log;
  TestFolder dir;
  std::unique_ptr<TestBase> base;
  std::string savedTemp;
  static std::vector<std::string> doneNames;
};
std::vector<std::string> NestedScanTest::doneNames;

// An archive whose middle entry is an archive: every entry is scanned under its composed name, the outer
// procedure's walk survives the inner archive's entries (its save stack is kept apart, and so is the
// kernel's published entry state), and the findings reach the container.
TEST_F(NestedScanTest, EntriesOfNestedArchivesKeepTheOuterWalk) {
  std::string inner = Archive({{"x.com", Infected()}, {"y.txt", "plain"}});
  std::string path = dir.Dos("outer.arc");
  dir.Write("outer.arc", Archive({{"a.com", "clean"}, {"inner.arc", inner}, {"z.com", Infected()}}));
  SetEngineEventFunction([](int code, void* arg) {
    if (code == EV_OBJECT_DONE) doneNames.push_back(static_cast<ScanObject*>(arg)->Object_Name);
    return EventLog::Handler(code, arg);
  });
  doneNames.clear();
  ScanObject o = Scan(path, FILE_SELECT_ALL | MODE_ARCHIVES | MODE_ACTION_REPORT);
  EXPECT_EQ(DoneNames(),
            (std::vector<std::string>{path + "/a.com", path + "/inner.arc/x.com", path + "/inner.arc/y.txt",
                                      path + "/inner.arc", path + "/z.com", path}));
  EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_ARCHIVE | RF_NOT_SCANNED), RF_INFECTED | RF_ARCHIVE);
  EXPECT_STREQ(o.Virus_Name, "Demo.Append");
  EXPECT_EQ(log.Count(EV_ARCHIVE), 2);
  EXPECT_EQ(log.Count(EV_INFECTED), 2);
  // At every later call of each archive, the kernel's entry state is that archive's own again.
  EXPECT_EQ(stateKept, std::vector<bool>(5, true));
  EXPECT_TRUE(TempEmpty());
  const SaveBlock* stack = TheWorkArea->Save_Stack;
  EXPECT_EQ(stack, nullptr);
}

// Archives nested past 32 levels are not opened: the file is a mail bomb.
TEST_F(NestedScanTest, NestingPastTheLimitIsAMailBomb) {
  for (int levels : {31, 33}) {
    std::string a = Infected();
    for (int i = 0; i < levels; ++i) a = Archive({{"e" + std::to_string(i), a}});
    ScanObject o = Scan(dir.Write("deep.arc", a), FILE_SELECT_ALL | MODE_ARCHIVES | MODE_ACTION_REPORT);
    if (levels <= NESTING_LIMIT) {
      EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_SUSPICION), RF_INFECTED) << levels;
    } else {
      EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_SUSPICION), RF_SUSPICION) << levels;
      EXPECT_STREQ(o.Suspicion_Name, "Mail Bomb");
    }
    EXPECT_TRUE(TempEmpty()) << levels;
  }
}

// __CheckExt: the exclusion and user masks by the entry's base name, 4 budget bytes per name character
// (an exact 0 is spent), and the front end's answer to the entry's name.
TEST_F(NestedScanTest, CheckExtAsksMasksBudgetAndFrontEnd) {
  ScanObject o{};
  std::strcpy(o.Object_Name, "C:\\A.ZIP");
  TheWorkArea->Current_Object = &o;
  SetExcludeMasks("*.TXT");
  SetUserMasks("*.COM");
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t budget, left;
    int answer, result;
  } cases[] = {
      {"dir/x.com", FILE_SELECT_ALL, 1000, 964, 0, 1},
      {"dir\\notes.txt", FILE_SELECT_ALL | MODE_EXCLUDE, 1000, 1000, 0, 0},
      {"dir/notes.txt", FILE_SELECT_ALL, 0, 0, 0, 1},
      {"x.exe", FILE_SELECT_MASKS, 1000, 1000, 0, 0},
      {"x.com", FILE_SELECT_MASKS, 20, -1, 0, 1},
      {"x.com", FILE_SELECT_ALL, 1000, 980, ANSWER_SKIP, 0},
  };
  for (const Case& c : cases) {
    o.Mode = c.mode;
    std::strcpy(TheWorkArea->Zip_Name, c.name);
    TheMatch->mailBombBudget = c.budget;
    log.answers[EV_OBJECT_NAME] = c.answer;
    log.Clear();
    EXPECT_EQ(SvcCheckExt(TheEngine), c.result) << c.name;
    EXPECT_EQ(TheMatch->mailBombBudget, c.left) << c.name;
    if (c.left != c.budget || c.budget == 0) {
      ASSERT_EQ(log.Count(EV_OBJECT_NAME), 1) << c.name;
      EXPECT_EQ(log.events.back().text, std::string("C:\\A.ZIP/") + c.name);
    }
  }
  SetExcludeMasks(nullptr);
  SetUserMasks(nullptr);
}

// Entry names: the container's name and the entry's; past 495 characters the container's is cut at
// 500 minus the entry name's length with " ... ", so the whole entry name is still shown.
TEST_F(NestedScanTest, EntryNamesAreCutInTheContainerName) {
  char out[OBJECT_NAME_SIZE];
  ComposeEntryName(out, "C:\\A.ZIP", "d/e.com");
  EXPECT_STREQ(out, "C:\\A.ZIP/d/e.com");
  std::string path = "C:\\" + std::string(97, 'p'), entry(450, 'e');
  ComposeEntryName(out, path.c_str(), entry.c_str());
  EXPECT_EQ(std::string(out), path.substr(0, 50) + " ... /" + entry);
  std::string longEntry(511, 'n');
  ComposeEntryName(out, path.c_str(), longEntry.c_str());
  EXPECT_EQ(std::strlen(out), OBJECT_NAME_SIZE - 1);
  EXPECT_EQ(std::string(out).substr(0, 6), " ... /");
}

// A packed image that is packed again: both levels are unpacked, the V file of the outer level is
// handed to the inner one truncated (not made anew), and every temporary file is gone afterwards.
TEST_F(NestedScanTest, PackedTwiceSharesTheVFile) {
  vFiles.clear();
  vSizes.clear();
  ScanObject o =
      Scan(dir.Write("twice.com", "PAK1PAK1" + Infected()), FILE_SELECT_ALL | MODE_PACKED | MODE_ACTION_REPORT);
  ASSERT_EQ(vFiles.size(), 2u);
  EXPECT_EQ(vFiles[0], vFiles[1]);
  EXPECT_EQ(vSizes, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(log.Count(EV_PACKED), 2);
  EXPECT_EQ(o.RFlags & RF_INFECTED, RF_INFECTED);
  EXPECT_EQ(o.Packed_Level, 0);
  const CachedFile* scratch = TheWorkArea->V_File;
  EXPECT_EQ(scratch, nullptr);
  EXPECT_TRUE(TempEmpty());
}

}  // namespace
