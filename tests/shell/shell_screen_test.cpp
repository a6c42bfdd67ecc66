// ZorShell as a person uses it, on an 80 x 25 tmux screen: the first page, the menus, every page
// with its controls, saving the default profile, and the question when quitting with changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "tests/shell/screen_session.h"

namespace {

const char* const kProfile =
    "[Options]\r\nScanSubDirAtEnd=No\r\nScanRemovable=Yes\r\nUseMemoryFiles=No\r\nLimitForMemFiles=-1\r\n"
    "[Report]\r\nReport=Yes\r\nReportFileName=zordos32.rep\r\n[Customize]\r\nSound=No\r\n";

using ShellScreen = ScreenTest;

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

// Keys after leaving the menu bar and a dialog reach the pages and the menus: F10 then Esc hands
// the next key on, a cancelled "Showing" dialog gives the focus back to its button (Enter opens it
// again), and the menus open after it.
TEST_F(ShellScreen, KeysAfterTheMenuBarAndTheShowingDialogAreNotLost) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"F10", "Escape", "M-r"}, {"[X] Report file"}},
      {{"F10", "Escape", "M-w"}, {"Copy with path"}},
      {{"F10", "Right", "Down", "Escape", "M-r"}, {"Report for each object"}},
      {{"Tab", "Tab", "Tab", "Tab", "Enter"}, {"Show clean object in the log"}},
      {{"Escape"}, {}, {"Show clean object in the log"}},
      {{"Enter"}, {"Show clean object in the log"}},
      {{"M-n"}, {}, {"Show clean object in the log"}},
      {{"Enter"}, {"Show clean object in the log"}},
      {{"M-n", "M-f"}, {"Load profile..."}},
      {{"Escape", "M-h"}, {"About QEB..."}},
  });
}

// Alt plus the current page's title letter is taken by its tab: the focus stays where it is (the
// second box toggles, not the first). Only the left button works: a right click on a tab changes
// nothing, a left click there shows the page.
TEST_F(ShellScreen, TabTitleLetterAndRightClicksChangeNothing) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"M-o", "Tab", "M-o", "Space"}, {"[ ] Scan subdirectories at end", "[X] Use memory files"}},
  });
  s.Click(45, 4, true);  // the "Report" tab
  s.Run({{{}, {"Temp path:"}, {"Report for each object"}}});
  s.Click(45, 4);
  s.Run({{{}, {"Report for each object"}, {"Temp path:"}}});
  s.Click(8, 4, true);  // the "Location" tab
  s.Run({{{}, {"Report for each object"}, {"Floppy drives"}}});
}

// F1 asks for help: the help window lists the shell's keys, Esc closes it, and the menus work after it.
TEST_F(ShellScreen, HelpWindowOpensWithF1AndCloses) {
  ScreenSession s(kProfile);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Location"}},
      {{"F1"}, {"Help", "No help file is installed", "F10             the menu bar", "Alt+X           quit"}},
      {{"Escape"}, {"Floppy drives"}, {"No help file is installed"}},
      {{"M-o", "F1"}, {"No help file is installed"}},
      {{"Enter"}, {"Temp path:"}, {"No help file is installed"}},
      {{"M-f"}, {"Load profile..."}},
  });
}

// /D gives the shell's own executable today's date and keeps its time of day; without /D the
// stamp stays.
TEST_F(ShellScreen, DateOptionStampsTheProgramWithToday) {
  for (const bool option : {true, false}) {
    ScreenSession s(kProfile);
    const std::string program = (std::filesystem::path(s.folder()) / "ZorShell").string();
    std::tm old{};
    old.tm_year = 2001 - 1900, old.tm_mon = 1, old.tm_mday = 3, old.tm_hour = 4, old.tm_min = 5, old.tm_sec = 6;
    old.tm_isdst = -1;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&old), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
    ASSERT_TRUE(s.Start(option ? "/D" : ""));
    s.Run({{{}, {"Location"}}});
    s.Keys({"M-x"});
    ASSERT_EQ(s.WaitForExit(), 0) << s.Screen();
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    std::tm stamp{}, today{};
    const time_t now = std::time(nullptr);
    localtime_r(&st.st_mtime, &stamp);
    localtime_r(&now, &today);
    if (option) {
      EXPECT_EQ(stamp.tm_year, today.tm_year);
      EXPECT_EQ(stamp.tm_yday, today.tm_yday);
    } else {
      EXPECT_EQ(stamp.tm_year, old.tm_year);
      EXPECT_EQ(stamp.tm_yday, 33);
    }
    EXPECT_EQ(stamp.tm_hour * 3600 + stamp.tm_min * 60 + stamp.tm_sec, 4 * 3600 + 5 * 60 + 6) << option;
  }
}

}  // namespace
