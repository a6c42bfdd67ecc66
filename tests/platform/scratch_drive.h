// Test fixture: a fresh temporary host folder mapped as drive C:, made current, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "platform/file_options.h"
#include "platform/host_calls.h"
#include "platform/memory_files.h"
#include "platform/messages.h"
#include "tests/common/scratch_folder.h"

class ScratchDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    root_ = scratch_.path().string();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    DrivesClear();
    ASSERT_TRUE(DrivesMap('C', root_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDrive('C'));
    SetPlatformFileOptions(PlatformFileOptions{});
    messages().clear();
    SetPlatformMessageSink([](const char* text) { messages() += text; });
  }
  void TearDown() override {
    HostCallsRestore();
    ClearMemoryFiles();
    SetPlatformFileOptions(PlatformFileOptions{});
    SetPlatformMessageSink(nullptr);
    DrivesReset();
    if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedCwd_;
  }

  // Host path of a name below the scratch folder.
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes a host file with the given content.
  void WriteHostFile(const std::string& relative, const std::string& content) const {
    ASSERT_TRUE(::WriteHostFile(Host(relative), content)) << relative;
  }
  std::string ReadHostFile(const std::string& relative) const {
    return HostExists(relative) ? ::ReadHostFile(Host(relative)) : "<missing>";
  }
  void MakeHostFolder(const std::string& relative) const { ASSERT_EQ(::mkdir(Host(relative).c_str(), 0777), 0); }
  bool HostExists(const std::string& relative) const {
    struct stat st {};
    return ::lstat(Host(relative).c_str(), &st) == 0;
  }
  // Everything the platform printed during the test.
  static std::string& messages() {
    static std::string text;
    return text;
  }

  ScratchFolder scratch_{"zorplat"};  // the folder behind drive C:, removed with the fixture
  std::string root_;
  std::string savedCwd_;
};
