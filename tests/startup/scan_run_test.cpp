// The run up to the hand-over to the bases: which texts it writes in which order, how the
// self-check question decides, and the exit code when no scan takes place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scanner/run_state.h"
#include "scanner/scan_run.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "startup_fixture.h"
#include "string_terminal.h"

namespace {

class ScanRunTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(gProgramIni.LocFile, "None");
    gRun.StartupStatus = SelfCheckPassed | IniLoaded | ProfileLoaded;
  }
  StringTerminal terminal_;
};

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST_F(ScanRunTest, UsageScreenRunShowsNoBanner) {
  gRun.options.ShowHelp = 1;
  EXPECT_EQ(PerformRun(), 1);
  const std::string out = terminal_.Written();
  EXPECT_EQ(out.rfind("\r\nUsage: ZorDos32.exe", 0), 0u) << out;
  EXPECT_FALSE(Contains(out, "3.0 build 135"));
  EXPECT_EQ(gRun.options.ShowHelp, 0);  // shown once, not again at the end of the start-up
}

TEST_F(ScanRunTest, UnusableLocalisationFileIsReportedFirst) {
  std::strcpy(gProgramIni.LocFile, "C:\\NOWHERE\\QEB_LOC.DLL");
  gRun.options.ShowHelp = 1;
  PerformRun();
  const std::string out = terminal_.Written();
  EXPECT_EQ(out.rfind("\nError loading localization file: C:\\NOWHERE\\QEB_LOC.DLL\n", 0), 0u) << out;
  EXPECT_TRUE(Contains(out, "Usage: ZorDos32.exe"));  // the built-in texts stay in force
}

struct MessageCase {
  uint32_t status;
  uint32_t messageMask;
  bool iniMessage;
  bool profileMessage;
};

TEST_F(ScanRunTest, StartupMessagesFollowTheBanner) {
  const MessageCase cases[] = {
      {SelfCheckPassed | IniNotFound | ProfileNotFound, OtherMessages, true, true},
      {SelfCheckPassed | IniNotFound, OtherMessages, true, false},
      {SelfCheckPassed | ProfileNotFound, OtherMessages | RedundantMessage, false, true},
      {SelfCheckPassed | IniNotFound | ProfileNotFound, RedundantMessage, false, false},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.status);
    StringTerminal terminal;  // a fresh stream per case
    gRun = RunState();
    gRun.StartupStatus = c.status;
    gSettings.MessageMask = c.messageMask;
    EXPECT_EQ(PerformRun(), 1);  // no bases: no scan
    const std::string out = terminal.Written();
    const size_t banner = out.find("3.0 build 135");
    ASSERT_NE(banner, std::string::npos);
    const size_t ini = out.find("\nIni-file isn't found.\n");
    const size_t profile = out.find("\nProfile isn't found.\n");
    EXPECT_EQ(ini != std::string::npos, c.iniMessage);
    EXPECT_EQ(profile != std::string::npos, c.profileMessage);
    if (c.iniMessage) {
      EXPECT_LT(banner, ini);
    }
    if (c.iniMessage && c.profileMessage) {
      EXPECT_LT(ini, profile);
    }
  }
}

struct SelfCheckCase {
  uint32_t messageMask;
  const char* keys;
  bool asked;
  size_t keysRead;
  int exitCode;
  const char* lineEnd;  // what follows the question on its line
};

TEST_F(ScanRunTest, FailedSelfCheckAsksWhetherToCancel) {
  const SelfCheckCase cases[] = {
      {OtherMessages, "y", true, 1, 1, "\r\n"},
      {OtherMessages, "Y", true, 1, 1, "\r\n"},
      {OtherMessages, "n", true, 1, 1, "\r\n"},  // the run goes on (and finds no bases here)
      // Nobody to answer: a damaged scanner does not scan on its own, and the line says what was taken.
      {OtherMessages, "", true, 0, 7, " (no answer: Yes)\r\n"},
      {0, "y", false, 0, 1, "\r\n"},             // messages off: the run ends without a question
  };
  for (const SelfCheckCase& c : cases) {
    SCOPED_TRACE(std::string("keys: ") + c.keys);
    StringTerminal terminal;
    terminal.SetInput(c.keys);
    gRun = RunState();
    gRun.StartupStatus = IniLoaded | ProfileLoaded;
    gSettings.MessageMask = c.messageMask;
    EXPECT_EQ(PerformRun(), c.exitCode);
    const std::string out = terminal.Written();
    EXPECT_EQ(Contains(out, std::string("\nZorDos32.exe has been damaged or infected by unknown virus!\n\nCancel scan process? (Yes/No)") +
                                c.lineEnd),
              c.asked)
        << out;
    EXPECT_EQ(terminal.InputRead(), c.keysRead);
  }
}

}  // namespace
