// The folder walk: both orders, folder counts, exclusions, and trees that must not stop or crash it.
#include <gtest/gtest.h>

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
