// End-to-end runs of ZorDos32 in a temporary package folder: the usage screen, a run without input,
// the daily stamp on the same and on the next day.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/package_fixture.h"

namespace fs = std::filesystem;

namespace {

// The usage screen as the console writes it (every line feed after a carriage return).
const char kUsageScreen[] =
    "\r\nUsage: ZorDos32.exe [options] path[\\name][...]\r\n"
    "        Path - any DOS path, * or *: - all local disks\r\n"
    "        Name - wildcards * or ?  Default is executable files\r\n"
    "Valid options are:\r\n"
    "    /-  disinfect                       /D daily\r\n"
    "    /E  delete infected files           /F=filename load alternate profile\r\n"
    "    /XF=masks exclude files             /@=filename check files by list\r\n"
    "    /XD=masks exclude directories        /@! delete list after scanning\r\n"
    "    /1  check only one floppy disk      /*[-]  check all files\r\n"
    "    /M[-]  skip memory test             /S[-]  sound off\r\n"
    "    /P[-]  skip Master Boot Record test /R[-]  do not scan subdirectories\r\n"
    "    /B[-]  skip DOS Boot Sector test    /W[T|A][+|-][=filename] save report\r\n"
    "    /U[-]  disable unpack                 T truncate existing report\r\n"
    "    /A[-]  disable extract                A appends to existing report\r\n"
    "    /H[-]  disable heuristic analysis     - or + extended/normal report\r\n"
    "    /V[-]  enable redundant scanning    /MD[-] check mail databases\r\n"
    "    /K[-]  disable pack info            /MP[-] check plain mail\r\n"
    "    /O[-]  write OK messages            /Y[-]  skip all dialogs\r\n"
    "    /Z[-]  disable aborting             /?  help screen\r\n"
    "    /VL[=filename] display virus list\r\n"
    "For all options '-' inverts the default meaning.\r\n"
    "Press Enter to finish...\r\n";

struct RunResult {
  int exitCode;        // -1 when the program did not end normally
  std::string output;  // standard output and standard error
};

// The package with a program that carries no signature, as the build links it.
class ScannerRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    UseUnsignedProgram();
    fs::remove(folder_ / "qebdos32.ini");  // each test writes the INI it needs
  }

  // Runs the program in the package folder: own session (no terminal), input from /dev/null.
  RunResult Run(const std::vector<std::string>& arguments) const {
    const int code = PackageFixture::Run(arguments);
    return {code, Output()};
  }

  // Sets the program's modification time to a local date and time.
  void StampProgram(const std::tm& local) const {
    std::tm copy = local;
    copy.tm_isdst = -1;
    const time_t when = mktime(&copy);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, program_.c_str(), times, 0), 0);
  }
  std::tm ProgramStamp() const {
    struct stat st {};
    EXPECT_EQ(stat(program_.c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    return local;
  }
};

TEST_F(ScannerRun, UsageScreenIsExactAndDoesNotWaitWithoutInput) {
  WriteIni();
  for (const char* option : {"/?", "/M/?"}) {
    SCOPED_TRACE(option);
    RunResult r = Run({option});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, kUsageScreen);
  }
}

TEST_F(ScannerRun, RunWithoutInputEndsAndTellsWhatWasMissing) {
  WriteIni();
  RunResult r = Run({"/F=absent.prf", "."});
  EXPECT_EQ(r.exitCode, 7);  // an unsigned program and nobody to answer the question: no scan
  // The frame stands one column in; a file gets no carriage return that would overwrite a line.
  EXPECT_EQ(r.output.rfind(" \u2554", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("3.0 build 135"), std::string::npos);
  EXPECT_NE(r.output.find("\nProfile isn't found.\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Ini-file isn't found."), std::string::npos) << r.output;
}

TEST_F(ScannerRun, MissingIniIsReportedAfterTheBanner) {
  // Without an INI drive C: is the host root; nothing is written there by a run without bases.
  RunResult r = Run({"/F=None"});
  EXPECT_EQ(r.exitCode, 7);  // unsigned, nobody to answer the self-check question
  const size_t banner = r.output.find("3.0 build 135");
  const size_t message = r.output.find("\nIni-file isn't found.\n");
  ASSERT_NE(message, std::string::npos) << r.output;
  EXPECT_LT(banner, message);
  EXPECT_EQ(r.output.find("Profile isn't found."), std::string::npos) << r.output;
}

TEST_F(ScannerRun, DailyStampRunsOncePerCalendarDay) {
  WriteIni();
  // Stamped yesterday: the run takes place and the stamp moves to today, same time of day.
  time_t now = time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  std::tm yesterday = today;
  yesterday.tm_mday -= 1;
  yesterday.tm_hour = 10;
  yesterday.tm_min = 20;
  yesterday.tm_sec = 30;
  StampProgram(yesterday);
  RunResult first = Run({"/D", "/?"});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.output, kUsageScreen);
  std::tm stamp = ProgramStamp();
  EXPECT_EQ(stamp.tm_year, today.tm_year);
  EXPECT_EQ(stamp.tm_mon, today.tm_mon);
  EXPECT_EQ(stamp.tm_mday, today.tm_mday);
  EXPECT_EQ(stamp.tm_hour, 10);
  EXPECT_EQ(stamp.tm_min, 20);
  EXPECT_EQ(stamp.tm_sec, 30);

  // The same day again: only the notice, and no run.
  RunResult second = Run({"/D"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "ZorDos32 has been already started today.\r\n");
  // Asked for, the usage screen still follows the notice.
  RunResult withHelp = Run({"/D", "/?"});
  EXPECT_EQ(withHelp.exitCode, 1);
  EXPECT_EQ(withHelp.output, std::string("ZorDos32 has been already started today.\r\n") + kUsageScreen);

  // Without /D the stamp is not looked at.
  RunResult third = Run({"/?"});
  EXPECT_EQ(third.output, kUsageScreen);
}

}  // namespace
