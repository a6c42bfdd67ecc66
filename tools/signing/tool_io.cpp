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

bool LoadKeyFile(const char* tool, const std::string& path, KeyPair* key) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(path, &bytes)) {
    std::fprintf(stderr, "%s: %s: cannot read the key file\n", tool, path.c_str());
    return false;
  }
  if (!ParseKeyFile(std::string(bytes.begin(), bytes.end()), key, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), error.c_str());
    return false;
  }
  return true;
}

namespace {

// Writes through a temporary file; a secret one is narrowed to its owner before any byte is written.
bool WriteThroughTemporary(const std::string& path, const std::vector<uint8_t>& data, bool secret) {
  namespace fs = std::filesystem;
  std::string temp = path + ".signing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::error_code narrowed;
    if (secret) fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, narrowed);
    if (narrowed) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  // The replacement keeps the old file's permissions: a signed executable must stay executable.
  // A private key never takes the looser permissions of a file it replaces.
  std::error_code ec;
  auto old = fs::status(path, ec);
  if (!secret && !ec && fs::exists(old)) fs::permissions(temp, old.permissions(), fs::perm_options::replace, ec);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
  return WriteThroughTemporary(path, data, false);
}

bool WriteSecretFile(const std::string& path, const std::vector<uint8_t>& data) {
  return WriteThroughTemporary(path, data, true);
}

RandomSource SystemRandom() {
  return [](uint8_t* out, size_t n) {
    static std::random_device device;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(device());
  };
}

}  // namespace zorsign
