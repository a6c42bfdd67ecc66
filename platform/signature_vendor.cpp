// The vendor key file: a signed container of further public key records that the scanner trusts for
// set and base files once the container itself verifies with the built-in key.
#include <cstring>

#include "platform/file_access.h"
#include "platform/signature.h"

namespace {

constexpr uint8_t kVendorMagic[8] = {'Z', 'O', 'R', 'V', 'N', 'D', '1', 0x1A};
constexpr uint32_t kMaxVendorFile = 64 * 1024;  // far above 20 keys of 396 bytes; bounds the read

// Reads the whole file (at most kMaxVendorFile bytes). Returns 0, SIG_CANT_OPEN, SIG_READ_ERROR.
int ReadAll(const char* path, std::vector<uint8_t>* out) {
  FileHandle* file = FileCreate(path, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (file == INVALID_FILE_HANDLE || !file) return SIG_CANT_OPEN;
  int rc = 0;
  uint8_t chunk[4096];
  for (;;) {
    uint32_t got = 0;
    if (!FileRead(file, chunk, sizeof chunk, &got, nullptr)) {
      rc = SIG_READ_ERROR;
      break;
    }
    if (got == 0) break;
    if (out->size() + got > kMaxVendorFile) {
      rc = SIG_BAD_KEY;
      break;
    }
    out->insert(out->end(), chunk, chunk + got);
  }
  FileClose(file);
  return rc;
}

}  // namespace

int ReadVendorKeyFile(const char* path, const uint8_t* trustedKey, std::vector<std::vector<uint8_t>>* keys) {
  keys->clear();
  if (!path || !*path) return SIG_BAD_PATH;
  // The file is read once and the keys are taken from the very bytes that were verified: checking
  // the file and then reading it again would accept whatever replaced it in between.
  std::vector<uint8_t> image;
  int rc = ReadAll(path, &image);
  if (rc != 0) return rc;
  rc = trustedKey ? zorsig::VerifySignedBuffer(image.data(), image.size(), 0, &trustedKey, 1, 0)
                  : zorsig::VerifySignedBuffer(image.data(), image.size(), 1, nullptr, 0, 0);
  if (rc != SIG_OK) return rc;
  size_t content = zorsig::SignedContentLength(image.data(), image.size());
  if (content < sizeof kVendorMagic + 2 || std::memcmp(image.data(), kVendorMagic, sizeof kVendorMagic) != 0)
    return SIG_BAD_KEY;
  size_t count = image[8] | (image[9] << 8), pos = 10;
  std::vector<std::vector<uint8_t>> found;
  for (size_t i = 0; i < count; ++i) {
    // The length word is read only when it lies in the content; the record only when it fits too.
    if (content - pos < 6) return SIG_BAD_KEY;
    size_t length = image[pos + 4] | (image[pos + 5] << 8);
    if (length < zorsig::kKeyRecordMin || length > content - pos) return SIG_BAD_KEY;
    zorsig::PublicKeyView view;
    if ((rc = zorsig::ParseKeyRecord(image.data() + pos, &view)) != SIG_OK) return rc;
    found.emplace_back(image.begin() + pos, image.begin() + pos + length);
    pos += length;
  }
  if (pos != content) return SIG_BAD_KEY;
  *keys = std::move(found);
  return SIG_OK;
}
