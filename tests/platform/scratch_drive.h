// Test fixture: a fresh temporary host folder mapped as drive C:, made current, removed afterwards.
#pragma once
#include <ftw.h>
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

class ScratchDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorplatXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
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
    nftw(root_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
         16, FTW_DEPTH | FTW_PHYS);
  }

  // Host path of a name below the scratch folder.
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes a host file with the given content.
  void WriteHostFile(const std::string& relative, const std::string& content) const {
    FILE* f = std::fopen(Host(relative).c_str(), "wb");
    ASSERT_NE(f, nullptr) << relative;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  std::string ReadHostFile(const std::string& relative) const {
    std::string content;
    FILE* f = std::fopen(Host(relative).c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
    std::fclose(f);
    return content;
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

  std::string root_;
  std::string savedCwd_;
};
