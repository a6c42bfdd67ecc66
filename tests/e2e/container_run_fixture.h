// The package with a folder C:\T of containers that real tools write in the test (zip, arj, mpack, ...):
// a shell command run there, a scan of it with a report, and the report's lines of its objects. Entries
// are extracted into temporary files on the package's own drive; none may be left behind.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/package_fixture.h"

// The anti-virus test file, built at run time so that no source is taken for it.
inline const std::string kEicar = TestVirusBytes();

class ContainerRun : public PackageFixture {
 protected:
  // The tools the test writes its files with; the test is skipped when one is missing.
  virtual std::vector<std::string> Tools() const = 0;
  // Options every scan of the test takes besides the report and the folder.
  virtual std::vector<std::string> ScanOptions() const { return {}; }

  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const std::string& tool : Tools())
      if (std::system(("command -v " + tool + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    fs::create_directories(folder_ / "t");
    fs::create_directories(folder_ / "tmp");
    setenv("TEMP", (folder_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (fs::exists(folder_ / "tmp")) {
      EXPECT_TRUE(fs::is_empty(folder_ / "tmp")) << "temporary files were left behind";
    }
    unsetenv("TEMP");
    PackageFixture::TearDown();
  }
  // Runs a shell command in C:\T. Returns: its exit status.
  int Sh(const std::string& command) const {
    const std::string line = "cd '" + (folder_ / "t").string() + "' && (" + command + ") >/dev/null 2>&1";
    return WEXITSTATUS(std::system(line.c_str()));
  }
  // Scans C:\T with the options. Returns: the exit code.
  int Scan(std::vector<std::string> options) const {
    for (const std::string& option : ScanOptions()) options.push_back(option);
    options.push_back("/WT=C:\\scan.rep");
    options.push_back("C:\\t");
    return Run(options);
  }
  // The report lines of C:\T's objects as "name<TAB>text", without the folder.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Read("scan.rep"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("C:\\t\\", 0) == 0) lines.push_back(line.substr(5));
    }
    return lines;
  }
  bool HasLine(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string Report() const { return Read("scan.rep"); }
};
