// The location property window on an 80 x 25 tmux screen: its three pages with their controls,
// Accept, Accept to all and Cancel, and what the saved default profile then holds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/shell/screen_session.h"

namespace {

bool HaveTmux() { return system("tmux -V >/dev/null 2>&1") == 0; }

TEST(PropertyScreen, PagesShowTheLocationAndAcceptStoresTheEdits) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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

TEST(PropertyScreen, AcceptToAllAndCancel) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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

}  // namespace
