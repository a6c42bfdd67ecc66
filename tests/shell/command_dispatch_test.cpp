// The command dispatch with a stand-in for the screen: the quit question and its save dialog,
// saving the default profile, the page commands and the scan request.
#include <gtest/gtest.h>

#include <deque>

#include "settings/profile.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "shell/command_dispatch.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "tests/settings/settings_fixture.h"

namespace {

// Stands in for the shell's screen: it notes each question or dialog in order and returns the
// answer preset by the test. The tests pass a command to DispatchCommand and then look at the
// notes, the current page, the end flag, the shell state and the files on the temporary drive. The
// fixture below starts each test with default settings and a fresh shell state, so the modified
// mark is set only where a test sets it.
class FakeUi : public ShellUi {
 public:
  uint16_t AskQuitWithoutSaving() override {
    asked.push_back("quit");
    return quitAnswer;
  }
  std::string RunSaveOnQuitDialog() override {
    asked.push_back("save dialog");
    return saveName;
  }
  uint16_t AskOverwriteOnQuit(const std::string& name) override {
    asked.push_back("overwrite " + name);
    return overwriteAnswer;
  }
  void ShowAbout() override { asked.push_back("about"); }
  void ShowShowingDialog() override { asked.push_back("showing"); }
  int PageCount() const override { return 5; }
  int CurrentPage() const override { return page; }
  void ShowPage(int index) override { page = index; }
  void EndApplication() override { ended = true; }

  // The preset answers are the cautious ones: unless a test changes them, quitting is cancelled
  // and an existing file is not overwritten.
  uint16_t quitAnswer = cmCancel;
  std::string saveName;
  uint16_t overwriteAnswer = cmNo;
  std::vector<std::string> asked;
  int page = 0;
  bool ended = false;
};

class DispatchTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The base SetUp selects the scanner, and SetDefaults depends on the program kind, so the
    // shell has to be chosen between the two.
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    gShell = ShellState();
    gShell.StartDir = "C:\\";
  }
};

TEST_F(DispatchTest, QuitWithoutChangesAsksNothing) {
  FakeUi ui;
  EXPECT_TRUE(DispatchCommand(ui, cmQuit));
  EXPECT_TRUE(ui.ended);
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(DispatchTest, QuitQuestionAnswers) {
  // Yes quits without saving and No leads to the save dialog, where an empty name means cancelled.
  // The overwrite question comes only when the named file exists, and any answer tried here other
  // than Yes leaves the file alone while the shell still ends.
  struct Case {
    uint16_t answer;
    std::string saveName;
    bool existing;
    uint16_t overwrite;
    bool ended;
    bool written;
    std::vector<std::string> asked;
  } cases[] = {
      {cmCancel, "", false, cmNo, false, false, {"quit"}},
      {cmYes, "", false, cmNo, true, false, {"quit"}},
      // No, then the save dialog cancelled: the shell still ends, nothing is written.
      {cmNo, "", false, cmNo, true, false, {"quit", "save dialog"}},
      {cmNo, "C:\\KEEP.PRF", false, cmNo, true, true, {"quit", "save dialog"}},
      {cmNo, "C:\\KEEP.PRF", true, cmNo, true, false, {"quit", "save dialog", "overwrite C:\\KEEP.PRF"}},
      {cmNo, "C:\\KEEP.PRF", true, cmCancel, true, false, {"quit", "save dialog", "overwrite C:\\KEEP.PRF"}},
      {cmNo, "C:\\KEEP.PRF", true, cmYes, true, true, {"quit", "save dialog", "overwrite C:\\KEEP.PRF"}},
  };
  for (const Case& c : cases) {
    // Some rows leave KEEP.PRF behind, and a later row would then get an overwrite question it
    // does not expect.
    std::remove(Host("KEEP.PRF").c_str());
    if (c.existing) WriteFile("KEEP.PRF", "[Old]\r\nKey=1\r\n");
    gShell.SettingsModified = 1;
    FakeUi ui;
    ui.quitAnswer = c.answer;
    ui.saveName = c.saveName;
    ui.overwriteAnswer = c.overwrite;
    DispatchCommand(ui, cmQuit);
    EXPECT_EQ(ui.ended, c.ended);
    EXPECT_EQ(ui.asked, c.asked);
    // Existence proves nothing where the row created the file itself. The old text has no
    // [Options] section, so finding one shows that the profile was written.
    const bool written = FileThere("KEEP.PRF") && ReadFile("KEEP.PRF").find("[Options]") != std::string::npos;
    EXPECT_EQ(written, c.written) << c.answer << " " << c.saveName;
    // Only a completed save clears the mark; ending the shell without saving leaves it at 1.
    EXPECT_EQ(gShell.SettingsModified, c.written ? 0 : 1);
  }
}

TEST_F(DispatchTest, SaveDefaultProfileWritesWhereItWasReadAndClearsTheMark) {
  MakeFolder("pkg");
  MakeFolder("start");
  gShell.StartDir = "C:\\start";
  // The profile's folder differs from the start folder, so a save that went by StartDir would land
  // in the wrong place and be noticed.
  gShell.DefaultProfilePath = "C:\\pkg\\defdos32.prf";
  gShell.SettingsModified = 1;
  gSettings.Sound = 1;
  FakeUi ui;
  EXPECT_TRUE(DispatchCommand(ui, cmSaveDefaultProfile));
  EXPECT_EQ(gShell.SettingsModified, 0);
  EXPECT_TRUE(ui.asked.empty());
  ASSERT_TRUE(FileThere("pkg/defdos32.prf"));
  EXPECT_FALSE(FileThere("start/defdos32.prf"));
  // The record is rebuilt before the profile is read, so Sound is checked after a round trip
  // through the file.
  SetDefaults();
  EXPECT_EQ(ReadProfile("C:\\pkg\\defdos32.prf", nullptr), 0);
  EXPECT_EQ(gSettings.Sound, 1);
}

TEST_F(DispatchTest, PageCommands) {
  FakeUi ui;
  // The steps share one screen, so each starts from the page the step before left. With five pages
  // numbered from 0, next on 4 wraps to 0 and previous on 0 wraps to 4.
  const std::pair<uint16_t, int> steps[] = {
      {cmPageCustomize, 4}, {cmNextPage, 0}, {cmPrevPage, 4}, {cmPageReport, 2}, {cmPageOption, 1},
      {cmPrevPage, 0},      {cmPrevPage, 4}, {cmPageActionWith, 3}, {cmPageLocation, 0}};
  for (const auto& [command, page] : steps) {
    EXPECT_TRUE(DispatchCommand(ui, command));
    EXPECT_EQ(ui.page, page) << command;
  }
  EXPECT_TRUE(DispatchCommand(ui, cmAbout));
  EXPECT_TRUE(DispatchCommand(ui, cmShowing));
  EXPECT_EQ(ui.asked, (std::vector<std::string>{"about", "showing"}));
  // False reports that the command was not handled, whereas the page and dialog commands above
  // return true.
  EXPECT_FALSE(DispatchCommand(ui, 4149));  // a page cluster's item command: nobody acts on it
}

TEST_F(DispatchTest, ScanRequestWritesTheProfileAfreshAndEnds) {
  WriteFile("SCAN.PRF", "[Stale]\r\nOld=1\r\n");
  gShell.ScanProfileName = "C:\\SCAN.PRF";
  // The settings are marked as modified, yet no question may follow: unlike quitting, a scan
  // request saves them to the scan profile and clears the mark.
  gShell.SettingsModified = 1;
  FakeUi ui;
  EXPECT_TRUE(DispatchCommand(ui, cmStartScanner));
  EXPECT_TRUE(ui.ended);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(gShell.ScanRequested, 1);
  EXPECT_EQ(gShell.SettingsModified, 0);
  const std::string text = ReadFile("SCAN.PRF");
  // The old section must be gone, which shows that the file is replaced and not merged with its
  // earlier content.
  EXPECT_EQ(text.find("[Stale]"), std::string::npos);
  EXPECT_NE(text.find("[Options]"), std::string::npos);
}

}  // namespace
