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

class TestFolder {
 public:
  TestFolder() {
    PlatformStartup("");  // drive map and current folder; safe to repeat
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("zor_engine_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Host path of a file in the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  // The same file as the programs name it (DOS form).
  std::string Dos(const std::string& name) const {
    std::string dos;
    return HostToDos(File(name).c_str(), dos) ? dos : File(name);
  }

  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream out(File(name), std::ios::binary);
    out << content;
    return Dos(name);
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(path_ / name);
    return Dos(name);
  }

 private:
  std::filesystem::path path_;
};
