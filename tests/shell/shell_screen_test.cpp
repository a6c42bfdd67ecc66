// ZorShell as a person uses it, on an 80 x 25 tmux screen: the first page, the menus, every page
// with its controls, saving the default profile, and the question when quitting with changes.
#include <gtest/gtest.h>

#include "tests/shell/screen_session.h"

namespace {

const char* const kProfile =
    "[Options]\r\nScanSubDirAtEnd=No\r\nScanRemovable=Yes\r\nUseMemoryFiles=No\r\nLimitForMemFiles=-1\r\n"
    "[Report]\r\nReport=Yes\r\nReportFileName=zordos32.rep\r\n[Customize]\r\nSound=No\r\n";

class ShellScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(ShellScreen, MenusAndPagesShowTheirTexts) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {" File  Settings  Help", "Location", "Options", "Report", "ActionWith", "[ ] Floppy drives",
            "[ ] Network drives", "[ ] Hard drives", "Property", "Add folder"}, {"Scan now", "Start scanner"}},
      {{"M-o"}, {"[ ] Scan subdirectories at end", "[X] Scan removable", "[ ] Use memory files",
                 "Limit for mem. files:  -1", "Mem. files max. size:  -1", "Temp path:"}},
      {{"M-r"}, {"[X] Report file", "zordos32.rep", "[ ] Append", "Extended report", "Limit size of report file",
                 "kb", "Report for each object", "Use long strings", "Showing"}},
      {{"M-w"}, {"Action with infected files:", "Copy to infected folder", "Copy with path", "Change extension to:",
                 "Action with suspicious files:", "Copy to suspicious folder"}},
      {{"M-c"}, {"Customize", "[ ] Sound effect", "Check updates via:", "90", "days", "Other messages",
                 "Redundant message", "Delete all message", "Exit on bad bases", "Use extended exit code"}},
      {{"M-b"}, {"About ZOR", "ZOR for DOS32", "Copyright (C) Zor Software Laboratory", "Version 3.0 build 135"}},
      {{"Enter"}, {"Use extended exit code"}, {"About ZOR"}},
      {{"M-f"}, {"Save profile as default", "Load profile...", "Save profile As...", "View log...", "DOS Shell",
                 "Exit              Alt-X"}},
      {{"Escape", "M-e"}, {"Next page", "Previous page", "Customize"}},
      {{"Escape", "M-h"}, {"About QEB..."}},
      // A menu closed with Esc hands the keys back to the pages.
      {{"Escape", "M-t"}, {"[ ] Floppy drives"}},
      {{"M-n", "M-n"}, {"Report for each object"}},
      {{"M-g"}, {"Use memory files"}},
  });
  // The clock at the right end of the menu row.
  const std::string top = s.Screen().substr(0, s.Screen().find('\n'));
  ASSERT_GE(top.size(), 79u) << top;
  EXPECT_EQ(top[73], ':') << top;
  EXPECT_EQ(top[76], ':') << top;
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST_F(ShellScreen, ShowingDialogAcceptsAndCancels) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"M-r"}, {"Showing"}},
  });
  // Tab goes from the report boxes through the two lines and the second boxes to the button.
  s.Run({
      {{"Tab", "Tab", "Tab", "Tab", "Enter"}, {"Show clean object in the log", "[X] Show pack info in the log", "Show passworded in the log",
            "Show suspicion in the log", "Show warning in the log", "Show corrupted in the log",
            "Show unknown in the log", "Accept", "Cancel"}},
      {{"M-o"}, {"[X] Show clean object in the log"}},
      {{"Escape"}, {}, {"Show clean object in the log"}},
      // The dialog again, "Show unknown" toggled (its command shares Accept's number, yet the
      // dialog stays), then Accept with Enter.
      {{"M-r", "Tab", "Tab", "Tab", "Tab", "Enter"}, {"[X] Show unknown in the log", "[ ] Show clean object in the log"}},
      {{"M-k"}, {"[ ] Show unknown in the log", "Accept"}},
      {{"Enter"}, {}, {"Show unknown in the log"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0) << s.Screen();
  // The cancelled change is not in the saved profile, the accepted one is.
  const std::string profile = s.ReadFile("defdos32.prf");
  EXPECT_NE(profile.find("ShowOK=No"), std::string::npos) << profile;
  EXPECT_NE(profile.find("ShowUnknown=No"), std::string::npos) << profile;
}

TEST_F(ShellScreen, SavedDefaultProfileHoldsTheChange) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"M-o", "M-i"}, {"[X] Use memory files"}},
      {{"M-s"}, {}},
  });
  // The save asks nothing; the profile on disk holds the change, and quitting asks nothing either.
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0) << s.Screen();
  EXPECT_NE(s.ReadFile("defdos32.prf").find("UseMemoryFiles=Yes"), std::string::npos) << s.ReadFile("defdos32.prf");
}

TEST_F(ShellScreen, QuitWithUnsavedChangesAsks) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"M-c", "M-d"}, {"[X] Sound effect"}},
      {{"M-x"}, {"Quit program without saving?"}},
  });
  // Cancel stays; Yes quits without writing.
  s.Keys({"Escape"});
  s.Run({{{}, {"[X] Sound effect"}, {"Quit program without saving?"}}});
  s.Keys({"M-x"});
  ASSERT_TRUE(s.WaitFor("Quit program without saving?"));
  s.Keys({"Enter"});  // the first button, Yes
  EXPECT_EQ(s.WaitForExit(), 0) << s.Screen();
  EXPECT_EQ(s.ReadFile("defdos32.prf").find("Sound=Yes"), std::string::npos);
}

TEST_F(ShellScreen, SmallTerminalGetsAClearMessage) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start("", 60, 20));
  EXPECT_TRUE(s.WaitFor("needs a terminal of at least 80 columns and 25 rows")) << s.Screen();
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST_F(ShellScreen, ScanRequestOffersTheScanMenuAndButton) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start("/SS=SCAN.PRF"));
  s.Run({
      {{}, {" File  Scan  Settings  Help", "Start scanner"}},
      {{"M-s"}, {"Scan now"}},
      {{"Enter"}, {}},
  });
  EXPECT_EQ(s.WaitForExit(), 1) << s.Screen();
  EXPECT_NE(s.ReadFile("SCAN.PRF").find("[Options]"), std::string::npos);
}

}  // namespace
