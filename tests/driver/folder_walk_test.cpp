// The folder walk: both orders, folder counts, exclusions, and trees that must not stop or crash it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "engine/engine.h"
#include "platform/dir_search.h"
#include "platform/host_calls.h"
#include "platform/file_access.h"

#include "scanner/folder_walk.h"
#include "scanner/scan_driver.h"
#include "tests/driver/driver_fixture.h"

namespace {

using Names = std::vector<std::string>;

TEST(PathHasPrefix, Cases) {
  struct Case { const char* path; const char* prefix; int expected; };
  const Case cases[] = {
      {"C:\\ZOR\\INFECTED\\OLD", "C:\\ZOR\\Infected", 0},
      {"C:\\ZOR\\INFECTED2", "C:\\ZOR\\Infected", 0},  // a plain text prefix
      {"C:\\TEMP", "C:\\TEMP\\", 0},                    // one trailing "\" makes no difference
      {"C:\\TEMP\\", "c:\\temp", 0},
      {"C:\\TE", "C:\\TEMP", 1},
      {"C:\\TEXT", "C:\\TEMP", 2},
      {"D:\\TEMP", "C:\\TEMP", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(PathHasPrefix(c.path, c.prefix), c.expected) << c.path << " / " << c.prefix;
}

class WalkTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    Make("A/f1");
    Make("A/m/g1");
    Make("A/m/n/h1");
    Make("A/z1");
    Make("A/.hidden");
  }
};

TEST_F(WalkTest, DepthFirstInListingOrder) {
  gSettings.ScanSubDirAtEnd = 0;
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\m\\g1", "C:\\A\\m\\n\\h1", "C:\\A\\z1"}));
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 3u);
}

TEST_F(WalkTest, SubfoldersAfterTheFolderOwnFiles) {
  gSettings.ScanSubDirAtEnd = 1;
  WalkFolder("C:\\A\\", BuildMode());
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\z1", "C:\\A\\m\\g1", "C:\\A\\m\\n\\h1"}));
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 3u);
}

TEST_F(WalkTest, NoSubdirectoriesStaysInTheFolder) {
  gSettings.CurrentLocation->SubDirectories = 0;
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\z1"}));
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 1u);
}

TEST_F(WalkTest, DriveRootPathsHaveOneBackslash) {
  WalkFolder("C:\\", BuildMode());
  ASSERT_FALSE(ScannedNames().empty());
  EXPECT_EQ(ScannedNames().front(), "C:\\A\\.hidden");
}

TEST_F(WalkTest, CopyFoldersAndExcludedEntriesSkipTheirSubtrees) {
  gSettings.Infected.Folder = "C:\\A\\M";  // differs in case only
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\z1"}));
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 1u);

  gSettings.Infected.Folder.clear();
  ScannedNames().clear();
  AddEntry(gSettings.Locations, "C:\\A\\m\\n\\", ENTRY_EXCLUDED);
  gSettings.CurrentLocation->ExcludeFiles = 1;  // excluded entries apply only with 2 or 3
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames().size(), 5u);
  ScannedNames().clear();
  gSettings.CurrentLocation->ExcludeFiles = 2;
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\m\\g1", "C:\\A\\z1"}));
}

// Opens of a file whose name ends in "1", counted through the host call table.
int gOpensOfOnes = 0;
bool EndsInOne(const char* path) { size_t n = std::strlen(path); return n > 0 && path[n - 1] == '1'; }

TEST_F(WalkTest, FilesTheExclusionMasksLeaveOutAreNotOpened) {
  gSettings.CurrentLocation->ExcludeFiles = 1;
  SetExcludeMasks("*1");
  const HostCalls saved = HostCallTable();
  gOpensOfOnes = 0;
  HostCallTable().open = [](const char* p, int flags, mode_t mode) {
    return gOpensOfOnes += EndsInOne(p), ::open(p, flags, mode);
  };
  HostCallTable().openat = [](int dir, const char* p, int flags, mode_t mode) {
    return gOpensOfOnes += EndsInOne(p), ::openat(dir, p, flags, mode);
  };
  WalkFolder("C:\\A", BuildMode());
  HostCallTable() = saved;
  SetExcludeMasks(nullptr);
  EXPECT_EQ(gOpensOfOnes, 0);
  // Still handed to the engine, which leaves them out by the same masks; the hidden file is scanned.
  EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\m\\g1", "C:\\A\\m\\n\\h1", "C:\\A\\z1"}));
}

TEST_F(WalkTest, RelativeCopyFoldersAreTheOnesBelowTheProgramFolder) {
  // Without a profile the copy folders keep their relative defaults; the copies still go below the
  // program's folder, so that is the folder the walk must leave out.
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = "C:\\A\\";
  ActionWith* const copies[] = {&gSettings.Infected, &gSettings.Suspicious, &gSettings.Corrupted};
  for (ActionWith* copy : copies) {
    for (ActionWith* other : copies) other->Folder = "Elsewhere";
    copy->Folder = "m";
    ScannedNames().clear();
    WalkFolder("C:\\A", BuildMode());
    EXPECT_EQ(ScannedNames(), (Names{"C:\\A\\.hidden", "C:\\A\\f1", "C:\\A\\z1"}));
  }
  ProgramDir = "";  // no program folder: a relative folder names nothing on the drive
  ScannedNames().clear();
  WalkFolder("C:\\A", BuildMode());
  EXPECT_EQ(ScannedNames().size(), 5u);
  ProgramDir = savedProgramDir;
}

TEST_F(WalkTest, EmptyFolderCountsOnce) {
  MakeDir("E");
  WalkFolder("C:\\E", BuildMode());
  EXPECT_TRUE(ScannedNames().empty());
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 1u);
}

TEST_F(WalkTest, CancelStopsTheListing) {
  gRun.ScanActive = 0;
  WalkFolder("C:\\A", BuildMode());
  EXPECT_TRUE(ScannedNames().empty());
}

// What the engine is handed for each file of a walk: the size, attributes and date of the file as the
// host has them when the walk takes it up, also for a file changed or removed after its folder was listed.
struct Handed {
  std::string name;
  uint32_t size, attributes;
  uint16_t date;
  bool notOpened;
  bool operator==(const Handed& o) const {
    return name == o.name && size == o.size && attributes == o.attributes && date == o.date && notOpened == o.notOpened;
  }
};
std::vector<Handed>& HandedOver() {
  static std::vector<Handed> handed;
  return handed;
}
std::string gChangeAt;  // at the start of this object ...
std::function<void()> gChange;  // ... this runs

int RecordingHandOver(int code, void* arg) {
  auto* object = static_cast<ScanObject*>(arg);
  if (code == EV_OBJECT_BEGIN) {
    uint16_t date = 0, time = 0;
    GetFileDateStamp(object->Object_Name, date, time);
    HandedOver().push_back({object->Object_Name, object->Size, FileGetAttributes(object->Object_Name), date, false});
    if (gChange && gChangeAt == object->Object_Name) gChange();
  }
  if (code == EV_OBJECT_DONE && (object->RFlags & RF_CANT_OPEN) && !HandedOver().empty())
    HandedOver().back().notOpened = true;
  return 0;
}

TEST_F(DriverFixture, EachFileIsHandedOverWithItsSizeAttributesAndDateAsTheHostHasThem) {
  const uint16_t date = (41 << 9) | (6 << 5) | 15, time = (10 << 11) | (20 << 5) | 15;
  Make("W/a.com", "12345");
  Make("W/b.txt", "");
  Make("W/c.dat", "ccc");
  Make("W/d.txt", "dd");
  Make("W/.hidden", "h");
  Make("W/ro.exe", "read only");
  Make("W/target", "linked to");
  ASSERT_EQ(chmod((root_ + "/W/ro.exe").c_str(), 0444), 0);
  ASSERT_EQ(symlink("target", (root_ + "/W/link").c_str()), 0);
  for (const char* name : {"a.com", "b.txt", "c.dat", "d.txt", ".hidden", "ro.exe", "target"})
    ASSERT_TRUE(SetFileDateStamp(("C:\\W\\" + std::string(name)).c_str(), date, time)) << name;
  SetEngineEventFunction(RecordingHandOver);
  HandedOver().clear();
  // While the walk is at a.com, c.dat grows and d.txt goes: the folder was listed before either.
  gChangeAt = "C:\\W\\a.com";
  gChange = [this] {
    std::ofstream(root_ + "/W/c.dat", std::ios::binary) << "grown since";
    ::unlink((root_ + "/W/d.txt").c_str());
  };
  WalkFolder("C:\\W", BuildMode());
  gChange = nullptr;
  const std::vector<Handed> expected = {
      {"C:\\W\\.hidden", 1, ATTR_ARCHIVE | ATTR_HIDDEN, date, false},
      {"C:\\W\\a.com", 5, ATTR_ARCHIVE, date, false},
      {"C:\\W\\b.txt", 0, ATTR_ARCHIVE, date, false},
      {"C:\\W\\c.dat", 11, ATTR_ARCHIVE, 0, false},  // written anew: today's date
      {"C:\\W\\d.txt", 0, 0, 0, true},               // gone: named as not opened
      {"C:\\W\\link", 9, ATTR_ARCHIVE, date, false},
      {"C:\\W\\ro.exe", 9, ATTR_ARCHIVE | ATTR_READONLY, date, false},
      {"C:\\W\\target", 9, ATTR_ARCHIVE, date, false},
  };
  std::vector<Handed> seen = HandedOver();
  for (Handed& h : seen) {
    if (h.name == "C:\\W\\c.dat") {
      EXPECT_NE(h.date, date);
      h.date = 0;
    }
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], expected[i]) << seen[i].name << " size " << seen[i].size << " attributes " << seen[i].attributes
                                    << " date " << seen[i].date << " not opened " << seen[i].notOpened;
  SetEngineEventFunction(RecordingEvent);
}

TEST_F(DriverFixture, HostileTreesDoNotStopTheWalk) {
  Make("T/ok1");
  Make("T/locked/secret");
  chmod((root_ + "/T/locked").c_str(), 0);  // unreadable (except to root): the walk goes past it
  Make("T/loop/x");
  symlink("..", (root_ + "/T/loop/up").c_str());              // a link back up: never followed
  symlink((root_ + "/T/ok1").c_str(), (root_ + "/T/link1").c_str());  // a link to a file: scanned
  Make("T/odd $%name \xE9.bin");
  std::string deep = "T/deep";
  for (int i = 0; i < 120; ++i) deep += "/d";
  MakeDir(deep);
  Make(deep.substr(0, 40) + "/leaf");
  WalkFolder("C:\\T", BuildMode());
  const Names& names = ScannedNames();
  auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has("C:\\T\\ok1"));
  EXPECT_TRUE(has("C:\\T\\link1"));
  EXPECT_TRUE(has("C:\\T\\loop\\x"));
  EXPECT_TRUE(has("C:\\T\\odd $%name \xE9.bin"));
  for (const std::string& n : names) EXPECT_EQ(n.find("\\up\\"), std::string::npos) << n;
}

}  // namespace
