// Host file access of the tools, with the C++ standard library only.
#include "tools/host_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace zorbase {

// Reads a whole file into a byte vector, and writes one through a temporary file that is then
// renamed over the target. Both functions return false with the path in error.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = path + ": cannot open", false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return error = path + ": cannot read", false;
  return true;
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return error = temp + ": cannot create", false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing forces buffered bytes out, so that a write failure shows in the test below.
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return error = temp + ": cannot write", false;
    }
  }
  // The block above has closed the stream by now, so the complete file is renamed.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return error = path + ": cannot replace", false;
  }
  return true;
}

}  // namespace zorbase
