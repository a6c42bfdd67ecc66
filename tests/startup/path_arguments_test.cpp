// Path arguments: the command line replaces the profile's selection; "*" selects the drive entries
// of the profile, "." stands for the start folder, bare drives find their drive entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/path_arguments.h"
#include "scanner/run_state.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"
#include "startup_fixture.h"

namespace {

uint32_t FakeDrives(char letter) {
  switch (letter) {
    case 'A': return DRIVE_FLOPPY;
    case 'C':
    case 'D': return DRIVE_LOCAL;
    case 'E': return DRIVE_REMOVABLE;
    case 'N': return DRIVE_REMOTE;
    default: return DRIVE_NONE;
  }
}

class PathArguments : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    SettingsHost().DriveCode = FakeDrives;
    ScanLocation* second = ResetLocation(nullptr);
    ASSERT_NE(second, nullptr);
    AppendLocation(second);
  }
  // The drive entries a profile reader leaves for the drives present, one selected, and a
  // selected folder in the second location.
  void ProfileEntries() {
    for (const char* drive : {"a:\\", "c:\\", "d:\\", "e:\\", "n:\\"}) AddEntry(gSettings.Locations, drive, 0);
    FindEntry("d:\\", DRIVE_LOCAL)->Kind = ENTRY_SELECTED;
    AddEntry(gSettings.Locations->Next, "C:\\PROFILE\\DIR", ENTRY_SELECTED | ENTRY_EXCLUDED);
  }
  // "path=kind" for every entry of the chain, in chain order.
  static std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (const ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next)
      for (const LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next)
        out.push_back(e->Path + "=" + std::to_string(e->Kind));
    return out;
  }
};

TEST_F(PathArguments, NoPathsKeepTheProfilesSelection) {
  ProfileEntries();
  const std::vector<std::string> before = Entries();
  ApplyPathText("", "C:\\START");
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(gRun.options.AllLocalDisks, 0);
}

struct PathCase {
  const char* pathText;
  uint8_t scanRemovable;
  std::vector<std::string> entries;
  uint8_t allLocalDisks;
};

TEST_F(PathArguments, PathsReplaceTheSelection) {
  const PathCase cases[] = {
      {"*;", 0, {"a:\\=0", "c:\\=1", "d:\\=1", "e:\\=0", "n:\\=0", "C:\\PROFILE\\DIR=0"}, 1},
      {"*:;", 1, {"a:\\=1", "c:\\=1", "d:\\=1", "e:\\=0", "n:\\=1", "C:\\PROFILE\\DIR=0"}, 1},
      {"*:\\;", 0, {"a:\\=0", "c:\\=1", "d:\\=1", "e:\\=0", "n:\\=0", "C:\\PROFILE\\DIR=0"}, 1},
      // Bare drives find the existing drive entry, with or without "\" and in either case.
      {"C:;", 0, {"a:\\=0", "c:\\=1", "d:\\=0", "e:\\=0", "n:\\=0", "C:\\PROFILE\\DIR=0"}, 0},
      {"c:\\;E:;", 0, {"a:\\=0", "c:\\=1", "d:\\=0", "e:\\=1", "n:\\=0", "C:\\PROFILE\\DIR=0"}, 0},
      // Folders: a trailing "\" is removed; an existing folder entry anywhere is selected again;
      // a path that names nothing existing is still added.
      {"C:\\WORK\\;c:\\profile\\dir;NOSUCH.COM;", 0,
       {"a:\\=0", "c:\\=0", "d:\\=0", "e:\\=0", "n:\\=0", "C:\\WORK=1", "NOSUCH.COM=1", "C:\\PROFILE\\DIR=1"}, 0},
      // "." and ".\" are the start folder.
      {".;", 0, {"a:\\=0", "c:\\=0", "d:\\=0", "e:\\=0", "n:\\=0", "C:\\START=1", "C:\\PROFILE\\DIR=0"}, 0},
      {".\\;", 0, {"a:\\=0", "c:\\=0", "d:\\=0", "e:\\=0", "n:\\=0", "C:\\START=1", "C:\\PROFILE\\DIR=0"}, 0},
      {"\\;", 0, {"a:\\=0", "c:\\=0", "d:\\=0", "e:\\=0", "n:\\=0", "\\=1", "C:\\PROFILE\\DIR=0"}, 0},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string("paths: ") + c.pathText);
    gRun = RunState();
    ASSERT_EQ(SetDefaults(), 0);
    ScanLocation* second = ResetLocation(nullptr);
    ASSERT_NE(second, nullptr);
    AppendLocation(second);
    ProfileEntries();
    gSettings.ScanRemovable = c.scanRemovable;
    ApplyPathText(c.pathText, "C:\\START");
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(gRun.options.AllLocalDisks, c.allLocalDisks);
  }
}

TEST_F(PathArguments, AllDisksSelectNothingWithoutAProfile) {
  // No profile read ("/F=None"): the default location has no drive entries.
  ApplyPathText("*;", "C:\\");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(gRun.options.AllLocalDisks, 1);
}

TEST(PathArgument, Normalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:", "C:"},         {"c:\\", "c:\\"},     {".", "D:\\HERE"},     {".\\", "D:\\HERE"},
      {"A:\\X\\", "A:\\X"}, {"\\", "\\"},         {"X\\", "X"},          {"1:\\", "1:"},
      {"..\\", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisePathArgument(c.first, "D:\\HERE"), c.second) << c.first;
}

}  // namespace
