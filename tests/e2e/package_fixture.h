// A complete package in a temporary folder for end-to-end runs: the packaged ZorDos32 signed with the
// build's key, the signed bases of the build, and a program INI that maps drive C: to the folder.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/scratch_folder.h"
#include "tests/common/test_virus.h"
#include "tests/e2e/detached_run.h"

namespace fs = std::filesystem;

class PackageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path build = ZOR_BUILD_DIR;
    ASSERT_TRUE(scratch_.Made());
    folder_ = scratch_.path();
    program_ = folder_ / "ZorDos32";
    fs::copy_file(build / "scanner" / "package" / "ZorDos32", program_);  // stripped, as the package has it
    fs::permissions(program_, fs::perms::owner_all);
    const char* keyFromEnv = std::getenv("ZOR_SIGNING_KEY");
    const fs::path key = keyFromEnv != nullptr && *keyFromEnv ? fs::path(keyFromEnv) : build / "keys" / "zor_signing.key";
    const std::string sign = (build / "basesrc" / "zorsign").string() + " --key " + key.string() + " " +
                             program_.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(sign.c_str()), 0) << sign;
    for (const auto& base : fs::directory_iterator(build / "basesrc" / "signed")) {
      fs::copy_file(base.path(), folder_ / base.path().filename());
    }
    WriteIni();
  }
  // A program without signature records, as the build links it (the self-check then fails).
  void UseUnsignedProgram() const {
    fs::copy_file(fs::path(ZOR_BUILD_DIR) / "scanner" / "ZorDos32", program_, fs::copy_options::overwrite_existing);
  }

  void WriteIni(const std::string& extraLines = "") const {
    std::ofstream ini(folder_ / "qebdos32.ini", std::ios::binary);
    ini << "[QEB32]\r\nLocFile=None\r\n" << extraLines << "[Drives]\r\nC=" << folder_.string() << "\r\n";
  }
  // Writes a file below the package folder, making its folders.
  void Write(const std::string& relative, const std::string& content) const { scratch_.Write(relative, content); }
  std::string Read(const std::string& relative) const { return scratch_.Read(relative); }
  std::vector<std::string> ProgramArgv(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{program_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  // Starts the program in the package folder in a session of its own (no terminal), input from
  // /dev/null, output into run.out. Returns its pid.
  pid_t Start(const std::vector<std::string>& arguments) const {
    return StartDetached(ProgramArgv(arguments), folder_, folder_ / "run.out");
  }
  // Waits for a started program. Returns its exit code, -1 when it did not end normally.
  static int Wait(pid_t pid) { return WaitForExit(pid); }
  int Run(const std::vector<std::string>& arguments) const { return Wait(Start(arguments)); }
  // The same with these bytes on standard input (a pipe's answers: keys and lines).
  int RunWithInput(const std::vector<std::string>& arguments, const std::string& input) const {
    std::ofstream(folder_ / "run.in", std::ios::binary) << input;
    return Wait(StartDetached(ProgramArgv(arguments), folder_, folder_ / "run.out", folder_ / "run.in"));
  }
  std::string Output() const { return Read("run.out"); }

  ScratchFolder scratch_{"zorpkg"};  // the package folder, removed after the test
  fs::path folder_;
  fs::path program_;
};
