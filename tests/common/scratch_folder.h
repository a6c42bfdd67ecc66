// A temporary host folder for one test (or one fixture), removed with everything in it when the
// object goes; and whole-file reading and writing of host files. Every test that needs a folder of
// its own takes it from here.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Whole content of a host file; empty when it cannot be read.
inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a host file, making its folders. Returns false when it cannot be written.
inline bool WriteHostFile(const std::filesystem::path& path, const std::string& content) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out.flush());
}

class ScratchFolder {
 public:
  // A new folder /tmp/TAG-XXXXXX; path() is empty when none could be made (tests assert on Made()).
  explicit ScratchFolder(const std::string& tag = "zor") {
    std::string pattern = "/tmp/" + tag + "-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    // rm walks trees of any depth (a test may build one deeper than any path the C library takes) and
    // chmod first gives back the folders a test made read-only. The name is ours: /tmp/TAG-XXXXXX.
    const std::string quoted = "'" + path_.string() + "'";
    if (std::system(("chmod -R u+rwx " + quoted + " 2>/dev/null; rm -rf " + quoted).c_str()) != 0) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // Host path of a name below the folder.
  std::string Host(const std::string& relative) const { return (path_ / relative).string(); }
  // Writes a file below the folder, making its folders. Returns its host path.
  std::string Write(const std::string& relative, const std::string& content) const {
    WriteHostFile(path_ / relative, content);
    return Host(relative);
  }
  // Content of a file below the folder; empty when it is missing.
  std::string Read(const std::string& relative) const { return ReadHostFile(path_ / relative); }

 private:
  std::filesystem::path path_;
};
