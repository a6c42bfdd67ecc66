// File and randomness helpers shared by zorkeygen and zorsign.
#include "tools/signing/tool_io.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace zorsign {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::string temp = path + ".signing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  // The replacement keeps the old file's permissions: a signed executable must stay executable.
  std::error_code ec;
  auto old = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(old))
    std::filesystem::permissions(temp, old.permissions(), std::filesystem::perm_options::replace, ec);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

RandomSource SystemRandom() {
  return [](uint8_t* out, size_t n) {
    static std::random_device device;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(device());
  };
}

}  // namespace zorsign
