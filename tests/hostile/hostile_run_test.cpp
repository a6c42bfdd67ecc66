// The run with each hostile base of cases.txt: the base's code costs one object (victim.com), and the run
// ends with its report, statistics and exit code; no file of the user's is changed or left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/package_fixture.h"

namespace {

struct HostileCase {
  std::string name, site, victim, code;
  int exitCode = 0;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The rows of the table, as the build read them.
std::vector<HostileCase> ReadCases() {
  std::vector<HostileCase> cases;
  std::ifstream in(ZOR_HOSTILE_TABLE);
  std::string line;
  while (std::getline(in, line)) {
    if (Trim(line).empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      size_t bar = line.find('|', at);
      if (bar == std::string::npos) break;
      fields.push_back(Trim(line.substr(at, bar - at)));
      at = bar + 1;
    }
    if (fields.size() != 4) continue;
    HostileCase c;
    c.name = fields[0];
    c.site = fields[1];
    c.exitCode = std::atoi(fields[2].c_str());
    c.victim = fields[3];
    c.code = Trim(line.substr(at));
    cases.push_back(c);
  }
  return cases;
}

const std::string kVictim = std::string("HOSTILE-VICTIM!!") + std::string(2000, 'v');
const std::string kClean = std::string("\xB8\x00\x4C\xCD\x21", 5) + std::string(1000, 'c');
const std::string kEicar = std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileRun : public PackageFixture, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // The set: the kernel, the test-file base (so the scan is seen to go on) and the hostile base; signed.
  void UseHostileBase(const std::string& name) {
    fs::copy_file(fs::path(ZOR_HOSTILE_BASES) / ("hostile_" + name + ".qbc"), folder_ / ("hostile_" + name + ".qbc"),
                  fs::copy_options::overwrite_existing);
    Write("QEB.SET", "kernel.qbc\r\neicar.qbc\r\nhostile_" + name + ".qbc\r\n");
    const fs::path build = ZOR_BUILD_DIR;
    const char* keyFromEnv = std::getenv("ZOR_SIGNING_KEY");
    const fs::path key = keyFromEnv != nullptr && *keyFromEnv ? fs::path(keyFromEnv) : build / "keys" / "zor_signing.key";
    const std::string sign = (build / "basesrc" / "zorsign").string() + " --key " + key.string() + " " +
                             (folder_ / "QEB.SET").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(sign.c_str()), 0) << sign;
    // A call that does not end costs a second, not the default five.
    WriteIni("[Configuration]\r\nBaseCallSeconds=1\r\n");
  }
  std::vector<std::string> FilesOf(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_ / relative)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(HostileRun, CostsOneObjectAndTheRunEndsWithItsReport) {
  const HostileCase& c = GetParam();
  SCOPED_TRACE(c.name + ": " + c.code);
  UseHostileBase(c.name);
  if (HasFatalFailure()) return;
  Write("t/a_clean.com", kClean);
  Write("t/victim.com", kVictim);
  Write("t/z_eicar.com", kEicar);
  std::vector<std::string> args{"/Y", "/*", "/WT=C:\\scan.rep", "C:\\t"};
  if (c.site == "cure") args.insert(args.begin(), "/-");
  const int code = Run(args);
  const std::string report = Read("scan.rep");
  EXPECT_EQ(code, c.exitCode) << Output() << report;
  // The scan went on after the victim and wrote its final block.
  if (c.exitCode == 4) {
    EXPECT_NE(report.find("C:\\t\\z_eicar.com\tinfected: EICAR-Test-File"), std::string::npos) << report;
  }
  EXPECT_NE(report.find("I/O Errors"), std::string::npos) << "no statistics block\n" << report;
  const std::string victimLine = "C:\\t\\victim.com\t";
  if (c.victim == "-") {
    EXPECT_EQ(report.find(victimLine), std::string::npos) << report;
  } else {
    EXPECT_NE(report.find(victimLine + c.victim), std::string::npos) << report;
  }
  if (c.victim == "kernel fault.") {
    EXPECT_NE(Output().find("switched off for this run."), std::string::npos) << Output();
  }
  // Nothing of the user's is changed, deleted or left beside it (the test file goes when the run cures:
  // it cannot be cured, and /Y deletes it).
  EXPECT_EQ(Read("t/victim.com"), kVictim);
  std::vector<std::string> files = FilesOf("t");
  files.erase(std::remove(files.begin(), files.end(), "z_eicar.com"), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a_clean.com", "victim.com"}));
}

// A stop while base code runs without end and without a budget (BaseCallSeconds=0): SIGTERM ends the call
// through the guard, and the run ends as a cancelled one, with its report.
TEST_F(HostileRun, StopEndsBaseCodeThatRunsWithoutEnd) {
  UseHostileBase("endless_loop");
  if (HasFatalFailure()) return;
  WriteIni("[Configuration]\r\nBaseCallSeconds=0\r\n");
  Write("t/victim.com", kVictim);
  const pid_t pid = Start({"/Y", "/*", "/WT=C:\\scan.rep", "C:\\t"});
  ASSERT_GT(pid, 0);
  // Once the run has reached the victim, its base code is looping.
  for (int i = 0; i < 600 && Output().find("victim.com") == std::string::npos; ++i) usleep(50000);
  usleep(200000);
  kill(pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && ended == 0; ++i) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(50000);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the run did not end after SIGTERM\n" << Output();
  }
  ASSERT_TRUE(WIFEXITED(status)) << Output();
  EXPECT_EQ(WEXITSTATUS(status), 1) << Output();
  EXPECT_NE(Read("scan.rep").find("I/O Errors"), std::string::npos) << Read("scan.rep");
  EXPECT_EQ(Read("t/victim.com"), kVictim);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileRun, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
