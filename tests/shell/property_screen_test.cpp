// The location property window on an 80 x 25 tmux screen: its three pages with their controls,
// Accept, Accept to all and Cancel, what the saved default profile then holds, and the scan the
// package's scanner makes with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/common/test_virus.h"
#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

using PropertyScreen = ScreenTest;

TEST_F(PropertyScreen, PagesShowTheLocationAndAcceptStoresTheEdits) {
  ScreenSession s("[Object]\r\nNames=*C:\\WORK\r\nArchives=No\r\nInfectedAction=3\r\nIfDisinfImpossible=2\r\n"
                  "RedundantScan=Yes\r\n");
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"  \u221A C:\\WORK"}},
      // The list focuses its first entry (the drive); the folder is the next one.
      {{"Down", "M-p"},
       {"Property for C:\\WORK", "Objects", "Actions", "Options", "[X] Memory", "[ ] Archives", "[X] Embedded",
        "(\u2022) Smart", "User defined", "[ ] Exclude files", "*.txt *.dbf", "Accept", "Accept to all",
        "Save as...", "Cancel"}},
      // Space on the focused box (Memory), the hot letter of "All files".
      {{"Space", "M-f"}, {"[ ] Memory", "(\u2022) All files"}},
      {{"M-t"},
       {"Infected action:", "If disinfection impossible:", "(\u2022) Delete object automatically",
        "( ) Display Disinfect dialog", "(\u2022) Rename", "[ ] Backup infected"}},
      // Report only under "If disinfection impossible" (its own hot letter).
      {{"M-y"}, {"(\u2022) Report only"}},
      {{"M-o"}, {"[X] Warning", "[X] Code analyser", "[X] Redundant scan", "[X] Scan subdirectories"}},
      {{"M-r"}, {"[ ] Redundant scan"}},
      // Enter presses Accept; the list is back.
      {{"Enter"}, {"Floppy drives"}, {"Property for"}},
      // Opened again, the window shows what was stored.
      {{"M-p"}, {"Property for C:\\WORK", "[ ] Memory", "(\u2022) All files"}},
      {{"M-o"}, {"[ ] Redundant scan"}},
      {{"Escape"}, {"Floppy drives"}, {"Property for"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
  const std::string saved = s.ReadFile("defdos32.prf");
  for (const char* line : {"Names=*C:\\WORK\r\n", "Memory=No\r\n", "FileMask=2\r\n", "InfectedAction=3\r\n",
                           "IfDisinfImpossible=0\r\n", "RedundantScan=No\r\n", "Archives=No\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " not in:\n" << saved;
}

TEST_F(PropertyScreen, AcceptToAllAndCancel) {
  ScreenSession s("[Object]\r\nNames=*C:\\WORK\r\n[Object]\r\nNames=.C:\\TMP\r\nFileMask=1\r\n");
  ASSERT_TRUE(s.Start());
  s.Run({
      // The shell gives every folder of a block a location of its own, appended to the chain:
      // C:\TMP (the second block) comes before C:\WORK.
      {{}, {"  - C:\\TMP", "  \u221A C:\\WORK"}},
      {{"Down", "M-p"}, {"Property for C:\\TMP", "(\u2022) Programs"}},
      // Cancel stores nothing, though a box was pressed.
      {{"Space", "M-n"}, {"Floppy drives"}, {"Property for"}},
      {{"M-p"}, {"Property for C:\\TMP", "[X] Memory"}},
      // Accept to all: both locations get "User defined" and the mask typed.
      {{"M-u", "Tab", "*.exe", "M-l"}, {"Floppy drives"}, {"Property for"}},
      // Alt+P left the focus on the Property button: back to the list, on to C:\WORK.
      {{"BTab", "BTab", "Down", "M-p"}, {"Property for C:\\WORK", "(\u2022) User defined", "*.exe"}},
      {{"Escape"}, {"Floppy drives"}, {"Property for"}},
      {{"M-p"}, {"Property for C:\\WORK"}},
  });
  // The mouse: a click on the Actions tab shows that page, one on Cancel closes the window.
  s.Click(26, 4);
  s.Run({{{}, {"Infected action:"}}});
  // A second press soon after the first is a double click to the framework.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  s.Click(60, 21);
  s.Run({
      {{}, {"Floppy drives"}, {"Property for"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
  // Equal settings now: one block for both folders.
  const std::string saved = s.ReadFile("defdos32.prf");
  EXPECT_NE(saved.find("Names=.C:\\TMP;*C:\\WORK\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("FileMask=3\r\nUserMask=*.exe\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Memory=Yes\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("[Object]", saved.find("[Object]") + 1), std::string::npos) << saved;
}

// Save as through the folder dialog (it opens at the start folder, C:\): a folder that does not
// exist, a new one, and one already listed, each with its message.
TEST_F(PropertyScreen, SaveAsMakesALocationForAnotherFolder) {
  ScreenSession s("[Object]\r\nNames=*C:\\WORK\r\nFileMask=1\r\n");
  fs::create_directories(fs::path(s.folder()) / "WORK");
  fs::create_directories(fs::path(s.folder()) / "NEW");
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"  \u221A C:\\WORK"}},
      {{"Down", "M-p"}, {"Property for C:\\WORK", "(\u2022) Programs"}},
      {{"M-s"}, {"Directory name"}},
      {{"NOPE", "Enter"}, {"Directory C:\\NOPE doun't exist"}},
      // The window has ended with the box; nothing was stored.
      {{"Enter"}, {"Floppy drives"}, {"Property for", "doun't exist"}},
      {{"M-p", "M-f", "M-s"}, {"Directory name"}},
      {{"NEW", "Enter"}, {"  \u221A C:\\NEW"}, {"Property for"}},
      // The new entry is focused: its location has the settings of the window.
      {{"M-p"}, {"Property for C:\\NEW", "(\u2022) All files"}},
      {{"M-s"}, {"Directory name"}},
      {{"Enter"}, {"Object C:\\ exists in the list"}},
      {{"Enter"}, {"Floppy drives"}, {"Property for", "exists in the list"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
  // C:\WORK got the edits before the new location copied them: one block for both folders.
  const std::string saved = s.ReadFile("defdos32.prf");
  EXPECT_NE(saved.find("Names=*C:\\WORK;*C:\\NEW\r\nMemory=Yes\r\nSectors=Yes\r\nFiles=Yes\r\nFileMask=2\r\n"),
            std::string::npos)
      << saved;
}

// A profile made in the property window and saved from the shell is the scan the scanner of the
// package then runs: the selected folder with its masks and exclusions, nothing else.
TEST_F(PropertyScreen, ASavedProfileScansExactlyWhatTheWindowShows) {
  ScreenSession s("[Object]\r\nNames=*C:\\objs;C:\\other\r\n"
                  "[Report]\r\nReport=Yes\r\nReportFileName=zordos32.rep\r\n[Customize]\r\nSound=No\r\n");
  if (!s.AddPackage()) GTEST_SKIP() << "no package in " << ScreenSession::PackageFolder();
  // Every file holds the test virus: the report names exactly the ones scanned.
  for (const char* file : {"objs/victim.com", "objs/data.dat", "objs/notes.txt", "objs/skip/inner.com",
                           "objs/sub/deep.com", "other/outside.com"}) {
    const fs::path path = fs::path(s.folder()) / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << TestVirusBytes();
  }
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"  \u221A C:\\objs", "    C:\\other"}},
      {{"Down", "M-p"}, {"Property for C:\\objs"}},
      // No memory, no sectors; all files; exclude the mask line's files and the folder typed.
      {{"Space", "Down", "Space", "M-f"}, {"[ ] Memory", "[ ] Sectors", "(\u2022) All files"}},
      {{"Tab", "Tab", "Space", "Down", "Space"}, {"[X] Exclude files", "[X] Exclude directories"}},
      {{"Tab", "Tab", "Tab", "C:\\objs\\skip"}, {"C:\\objs\\skip"}},
      {{"M-t", "M-r"}, {"(\u2022) Report only"}},
      // Enter in a line presses Accept as well.
      {{"M-b", "Tab", "Tab", "Enter"}, {"Floppy drives"}, {"Property for"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  ASSERT_EQ(s.WaitForExit(), 0);
  const std::string profile = s.ReadFile("defdos32.prf");
  EXPECT_NE(profile.find("ExcludeDir=C:\\objs\\skip\r\n"), std::string::npos) << profile;

  const std::string scan = "cd '" + s.folder() + "' && ./ZorDos32 /F=defdos32.prf </dev/null >scan.out 2>&1";
  EXPECT_NE(system(scan.c_str()), 0);  // viruses were found
  const std::string report = s.ReadFile("zordos32.rep");
  for (const char* scanned : {"victim.com", "data.dat", "deep.com"})
    EXPECT_NE(report.find(scanned), std::string::npos) << scanned << " not in:\n" << report;
  for (const char* skipped : {"notes.txt", "inner.com", "outside.com"})
    EXPECT_EQ(report.find(skipped), std::string::npos) << skipped << " in:\n" << report;
}

}  // namespace
