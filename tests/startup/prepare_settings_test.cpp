// The start-up steps up to the applied settings: what the command-line text records, which status
// bits are set, and that the command line wins over the INI and the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "scanner/daily_check.h"
#include "scanner/run_state.h"
#include "scanner/self_check.h"
#include "scanner/startup.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "startup_fixture.h"

namespace {

// Runs PrepareSettings on made-up argument lists over the fixture's temporary drive C: and
// compares what it leaves in gRun, gSettings and ProgramDir. Each test first installs one of the
// integrity-check stubs, then writes the INI, profile or program file it needs, and then calls
// Prepare. The stub's result decides the SelfCheckPassed bit, 0 meaning passed. The fixture renews
// the run state only between tests, so a test that calls Prepare twice has to reset gRun itself.
int Passes(const std::string&) { return 0; }
int Fails(const std::string&) { return -1014; }

std::string gCheckedPath;
int RecordPath(const std::string& path) {
  gCheckedPath = path;
  return 0;
}

class PrepareSettingsTest : public StartupTest {
 protected:
  void Prepare(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "zordos32");
    std::vector<const char*> argv;
    // The pointers refer to the strings inside arguments, so the program name has to be inserted
    // before this loop; a later insert could move the strings and leave argv dangling.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    PrepareSettings(static_cast<int>(argv.size()), argv.data(), "C:\\ZorDos32");
  }
  // Cuts the text from the first "Profile " to its end, so a test can ignore the command-line part
  // before it. The result is empty when no such line was written.
  std::string ProfileLine() const {
    const std::string& t = gRun.CommandLineText;
    const size_t at = t.find("Profile ");
    return at == std::string::npos ? std::string() : t.substr(at);
  }
};

TEST_F(PrepareSettingsTest, NothingFoundIsRecordedAndDefaultsStay) {
  SetIntegrityCheck(Passes);
  Prepare({});
  EXPECT_EQ(gRun.CommandLineText,
            "\r\n\r\nCommand line: None\r\nProfile defdos32.prf (profile is not loaded)\r\n");
  // Compares the whole status word, so a stray extra bit fails as well as a missing one.
  EXPECT_EQ(gRun.StartupStatus, IniNotFound | ProfileNotFound | SelfCheckPassed);
  EXPECT_EQ(gRun.StartDir, "C:\\");
  EXPECT_EQ(ProgramDir, "C:\\");
  EXPECT_EQ(gRun.ProgramFileName, "ZorDos32");
  EXPECT_EQ(gSettings.ReportFileName, "zordos32.rep");
}

TEST_F(PrepareSettingsTest, FailedSelfCheckIsWrittenBeforeTheProfileLine) {
  SetIntegrityCheck(Fails);
  Prepare({"/F=None"});
  EXPECT_EQ(gRun.CommandLineText,
            "\r\n\r\nCommand line: /F=None \r\n"
            "\r\nZorDos32.exe has been damaged or infected by unknown virus!\r\n\r\n"
            "Profile None (procedure disabled)\r\n");
  EXPECT_EQ(gRun.StartupStatus & SelfCheckPassed, 0u);
  // "/F=None" counts as a loaded profile although no file is read: ProfileLoaded is set and
  // ProfileNotFound stays clear.
  EXPECT_NE(gRun.StartupStatus & ProfileLoaded, 0u);
  EXPECT_EQ(gRun.StartupStatus & ProfileNotFound, 0u);
}

TEST_F(PrepareSettingsTest, ProgramPathIsTheExecutableWhenItExists) {
  SetIntegrityCheck(RecordPath);
  WriteFile("ZorDos32", "program");
  Prepare({"/F=None"});
  EXPECT_EQ(gRun.ProgramPath, "C:\\ZorDos32");
  EXPECT_EQ(gCheckedPath, "C:\\ZorDos32");
}

TEST_F(PrepareSettingsTest, IniProfileAndCommandLineInOrderOfPrecedence) {
  SetIntegrityCheck(Passes);
  WriteFile("qebdos32.ini", "[QEB32]\r\nDefaultProfile=work.prf\r\nLocFile=None\r\n");
  WriteFile("work.prf",
            "[Object]\r\nNames=*C:\\DATA\r\nMemory=Yes\r\nArchives=No\r\n"
            "[Report]\r\nReport=No\r\nReportFileName=work.rep\r\n");
  Prepare({"/M", "/W", "C:\\OTHER"});
  EXPECT_EQ(gRun.StartupStatus, IniLoaded | ProfileLoaded | SelfCheckPassed);
  // rfind with position 0 matches only at the very start, which makes this a prefix test; the rest
  // of the line is left open.
  EXPECT_EQ(ProfileLine().rfind("Profile work.prf (from ", 0), 0u) << ProfileLine();
  ScanLocation& first = *gSettings.Locations;
  EXPECT_EQ(first.Memory, 0);    // the command line over the profile
  EXPECT_EQ(first.Archives, 0);  // the profile over the defaults
  // "/W" turns the report on over the profile's Report=No, but carries no name, so work.rep from
  // the profile stays.
  EXPECT_EQ(gSettings.Report, 1);
  EXPECT_EQ(gSettings.ReportFileName, "work.rep");
  // The profile's selection is replaced by the path argument.
  std::vector<std::string> selected;
  for (const LocationEntry* e = first.EntryHead; e != nullptr; e = e->Next)
    if (e->Kind & ENTRY_SELECTED) selected.push_back(e->Path);
  EXPECT_EQ(selected, std::vector<std::string>{"C:\\OTHER"});
}

TEST_F(PrepareSettingsTest, CommandLineProfileOverridesTheIniDefault) {
  SetIntegrityCheck(Passes);
  WriteFile("qebdos32.ini", "[QEB32]\r\nDefaultProfile=work.prf\r\n");
  // work.prf is not created here either, so the name in the profile line is what shows that the
  // argument won over the INI.
  Prepare({"/F=missing.prf"});
  EXPECT_EQ(ProfileLine(), "Profile missing.prf (profile is not loaded)\r\n");
  EXPECT_EQ(gRun.StartupStatus, IniLoaded | ProfileNotFound | SelfCheckPassed);
}

LocalDateTime gToday{2030, 6, 1, 12, 0, 0, 6};
LocalDateTime Today() { return gToday; }

TEST_F(PrepareSettingsTest, DailyCheckRunsOnTheExecutableDuringCollection) {
  SetIntegrityCheck(Passes);
  SetDailyCheckClock(Today);
  WriteFile("ZorDos32", "program");
  // Gives the program file the date of the fixed clock, so the outcome does not depend on the real
  // day.
  ASSERT_TRUE(SetFileDateStamp("C:\\ZorDos32", DosDateOf(gToday), 0));
  Prepare({"/M/D"});  // inside another argument: no check
  EXPECT_EQ(gRun.options.StartedToday, 0);
  // Without a fresh state, the status and text checked below could still come from the first call.
  gRun = RunState();
  Prepare({"/D"});
  EXPECT_EQ(gRun.options.StartedToday, 1);
  // The INI and the profile are still read.
  EXPECT_NE(gRun.StartupStatus & IniNotFound, 0u);
  EXPECT_NE(gRun.CommandLineText.find("Profile defdos32.prf"), std::string::npos);
}

}  // namespace
