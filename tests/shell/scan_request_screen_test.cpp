// The shell's file and system commands on an 80 x 25 tmux screen, with the package the build made:
// "Scan now" through the launcher ending in a real scan, the report of a real scan in the viewer,
// the DOS shell round trip, and saving and loading a profile under a chosen name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"
#include "tests/common/test_virus.h"
#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

const char* const kProfile =
    "[Options]\r\nScanSubDirAtEnd=No\r\nScanRemovable=Yes\r\n"
    "[Report]\r\nReport=Yes\r\nReportFileName=zordos32.rep\r\n[Customize]\r\nSound=No\r\n";

class ShellWithPackage : public ScreenTest {
 protected:
  // The package beside the session's shell; a folder with the test file to scan.
  static bool AddPackage(ScreenSession& s) {
    if (!s.AddPackage()) return false;
    fs::create_directory(fs::path(s.folder()) / "objs");
    std::ofstream(fs::path(s.folder()) / "objs" / "victim.com", std::ios::binary) << TestVirusBytes();
    return true;
  }
};

TEST_F(ShellWithPackage, ScanNowThroughTheLauncherRunsTheScannerOnTheChosenObjects) {
  ScreenSession s(kProfile);
  if (!AddPackage(s)) GTEST_SKIP() << "no package in " << ScreenSession::PackageFolder();
  ASSERT_TRUE(s.StartCommand("./zorshell-scan " + s.folder() + "/objs"));
  s.Run({
      {{}, {" File  Scan  Settings  Help", "Start scanner"}},
      {{"M-s"}, {"Scan now"}},
      {{"Enter"}, {"victim.com", "Actions - "}},
      {{"o"}, {"Apply to all infected objects"}},
      {{"n"}, {"Scan process completed."}},
  });
  EXPECT_GT(s.WaitForExit(10000), 0);  // the scanner's status: a virus was found
  const std::string profile = s.ReadFile("ZORSCAN.PRF");
  EXPECT_NE(profile.find("C:\\objs"), std::string::npos) << profile;
  const std::string report = s.ReadFile("zordos32.rep");
  EXPECT_NE(report.find("/F=ZORSCAN.PRF"), std::string::npos) << report;
  EXPECT_NE(report.find("victim.com"), std::string::npos) << report;
}

TEST_F(ShellWithPackage, ExitInScanModeRunsNoScan) {
  ScreenSession s(kProfile);
  if (!AddPackage(s)) GTEST_SKIP() << "no package in " << ScreenSession::PackageFolder();
  ASSERT_TRUE(s.StartCommand("./zorshell-scan"));
  s.Run({{{}, {"Start scanner"}}});
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_EQ(s.ReadFile("zordos32.rep"), "");
}

TEST_F(ShellWithPackage, TheViewerShowsTheReportOfARealScan) {
  ScreenSession s(kProfile);
  if (!AddPackage(s)) GTEST_SKIP() << "no package in " << ScreenSession::PackageFolder();
  ASSERT_TRUE(s.StartCommand("./ZorDos32 /F=defdos32.prf objs </dev/null >scan.out 2>&1; ./ZorShell"));
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-f", "v"}, {"Log file...", "Log file name", "zordos32.rep", "Open"}},
      {{"Enter"}, {"victim.com", "Scan process completed.", "1:1"}, {"Log file name"}},
      {{"C-End"}, {"Scan time"}},
      {{"Escape"}, {"Floppy drives"}, {"victim.com"}},
      // A name that is no file is refused.
      {{"M-f", "v", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace",
        "BSpace", "BSpace", "BSpace", "missing", "Enter"},
       {"Cannot find log file", "missing.rep"}},
      {{"Enter"}, {"Floppy drives"}, {"Cannot find log file"}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST_F(ShellWithPackage, DosShellRunsTheUsersShellAndComesBack) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.StartCommand("SHELL=/bin/sh ./ZorShell"));
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-o", "Space"}, {"[X] Scan subdirectories at end"}},
      {{"M-f", "Up", "Up", "Enter"}, {}, {"Floppy drives", "Scan subdirectories"}},
      {{"echo round-trip-$((40+2))", "Enter"}, {"round-trip-42"}},
      {{"exit", "Enter"}, {"[X] Scan subdirectories at end", " File  Settings  Help"}, {"round-trip-42"}},
      {{"M-t"}, {"[ ] Floppy drives"}},
  });
  // The change made before the shell is still there: the quit question.
  s.Run({{{"M-x"}, {"Quit program without saving?"}}});
}

TEST_F(ShellWithPackage, ProfilesAreSavedAndLoadedUnderAChosenName) {
  ScreenSession s(kProfile);
  std::ofstream(fs::path(s.folder()) / "other.prf", std::ios::binary)
      << "[Options]\r\nScanSubDirAtEnd=No\r\nScanRemovable=No\r\n";
  ASSERT_TRUE(s.Start());
  const std::vector<std::string> clear(6, "BSpace");
  std::vector<std::string> saveMine{"M-f", "a"};
  saveMine.insert(saveMine.end(), clear.begin(), clear.end());
  saveMine.insert(saveMine.end(), {"mine", "Enter"});
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-o", "Space"}, {"[X] Scan subdirectories at end", "[X] Scan removable"}},
      {saveMine, {"Scan removable"}, {"Save profile..."}},
  });
  EXPECT_NE(s.ReadFile("mine.prf").find("ScanSubDirAtEnd=Yes"), std::string::npos) << s.ReadFile("mine.prf");
  // Saving again under the same name asks first; No writes nothing.
  s.Run({
      {{"M-o", "Space"}, {"[ ] Scan subdirectories at end"}},
      {saveMine, {"Profile exist. Overwrite it?", "mine.prf"}},
      {{"Right", "Enter"}, {"Scan removable"}, {"Overwrite"}},
  });
  EXPECT_NE(s.ReadFile("mine.prf").find("ScanSubDirAtEnd=Yes"), std::string::npos);
  std::vector<std::string> loadOther{"M-f", "l"};
  loadOther.insert(loadOther.end(), clear.begin(), clear.end());
  loadOther.insert(loadOther.end(), {"other", "Enter"});
  s.Run({
      {loadOther, {"[ ] Scan subdirectories at end", "[ ] Scan removable"}, {"Load profile..."}},
  });
  // Loading cleared the modified mark: no question.
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
}

// What the scanner's profile reader takes from a profile the shell wrote into the session folder.
struct ReadBack {
  int status = -1;
  int scanSubDirAtEnd = -1, scanRemovable = -1;
};

ReadBack ReadWithTheScannersReader(const ScreenSession& s, const std::string& name) {
  ReadBack got;
  DrivesClear();
  if (!DrivesMap('C', s.folder().c_str(), nullptr) || !SetCurrentDrive('C')) return got;
  SettingsHost() = DefaultSettingsPlatform();
  SetProgramKind(ProgramKind::Scanner);
  FreeLocations();
  gSettings = Settings();
  SetDefaults();
  got.status = ReadProfile("C:\\" + name, nullptr);
  got.scanSubDirAtEnd = gSettings.ScanSubDirAtEnd;
  got.scanRemovable = gSettings.ScanRemovable;
  FreeLocations();
  gSettings = Settings();
  DrivesReset();
  return got;
}

// Alt-X with unsaved changes, No to "Quit program without saving?", then the shell's own save
// dialog: the profile lands under the name typed there and the scanner reads the change back.
TEST_F(ShellWithPackage, QuitSavesUnderAChosenNameInTheShellsOwnDialog) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  std::vector<std::string> typeName(6, "BSpace");
  typeName.insert(typeName.end(), {"quitprof", "Enter"});
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-o", "Space"}, {"[X] Scan subdirectories at end"}},
      {{"M-x"}, {"Quit program without saving?"}},
      {{"Right", "Enter"}, {"Save profile...", "Profile name", "*.prf", "Save", "Cancel"}},
  });
  s.Keys(typeName);
  ASSERT_EQ(s.WaitForExit(), 0) << s.Screen();
  const ReadBack got = ReadWithTheScannersReader(s, "QUITPROF.PRF");
  EXPECT_EQ(got.status, 0) << s.ReadFile("quitprof.prf");
  EXPECT_EQ(got.scanSubDirAtEnd, 1);
  EXPECT_EQ(got.scanRemovable, 1);
}

// Log windows are not modal: a second report opens over the first, the menus work over them, and
// Esc closes the front one, showing the one behind, then the pages.
TEST_F(ShellWithPackage, TwoLogWindowsAreOpenAtOnce) {
  ScreenSession s("[Report]\r\nReport=Yes\r\nReportFileName=first.rep\r\n");
  std::ofstream(fs::path(s.folder()) / "first.rep", std::ios::binary) << "FIRST REPORT LINE\r\nfirst end\r\n";
  std::ofstream(fs::path(s.folder()) / "second.rep", std::ios::binary) << "SECOND REPORT LINE\r\nsecond end\r\n";
  ASSERT_TRUE(s.Start());
  std::vector<std::string> second{"M-v"};
  second.insert(second.end(), 12, "BSpace");
  second.insert(second.end(), {"second.rep", "Enter"});
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-v"}, {"Log file...", "Log file name", "first.rep"}},
      {{"Enter"}, {"FIRST REPORT LINE", "first end"}, {"Floppy drives", "Log file..."}},
      {{"M-f"}, {"Load profile..."}},
      {{"Escape"}, {"FIRST REPORT LINE"}, {"Load profile..."}},
      {second, {"SECOND REPORT LINE", "second end"}, {"FIRST REPORT LINE", "Log file..."}},
      {{"Down", "Escape"}, {"FIRST REPORT LINE"}, {"SECOND REPORT LINE"}},
      {{"Escape"}, {"Floppy drives"}, {"FIRST REPORT LINE", "SECOND REPORT LINE"}},
      {{"M-o"}, {"Temp path:"}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0) << s.Screen();
}

}  // namespace
