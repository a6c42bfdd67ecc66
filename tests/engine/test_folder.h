// A temporary folder per test, removed again afterwards, with helpers to make and read its files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "tests/common/scratch_folder.h"

class TestFolder {
 public:
  TestFolder() {
    PlatformStartup("");  // drive map and current folder; safe to repeat
  }

  // Host path of a file in the folder.
  std::string File(const std::string& name) const { return scratch_.Host(name); }

  // The same file as the programs name it (DOS form).
  std::string Dos(const std::string& name) const {
    std::string dos;
    return HostToDos(File(name).c_str(), dos) ? dos : File(name);
  }

  std::string Write(const std::string& name, const std::string& content) const {
    scratch_.Write(name, content);
    return Dos(name);
  }

  std::string Read(const std::string& name) const { return scratch_.Read(name); }

  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(scratch_.path() / name);
    return Dos(name);
  }

 private:
  ScratchFolder scratch_{"zor-engine"};
};
