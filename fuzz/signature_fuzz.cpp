// Fuzz target of the signature records and key records: a key record taken apart never points outside
// itself, and any signed image checked against any key ends with a status, never a read outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorsig;
  if (size < 3) return 0;
  // The first two bytes give the length of the key record part; the rest is the image to verify.
  const size_t stated = static_cast<size_t>(data[0] | data[1] << 8);
  const size_t keyLength = stated < size - 2 ? stated : size - 2;
  // The record states its own length; a copy padded to the largest record keeps the parser inside it.
  std::vector<uint8_t> key(data + 2, data + 2 + keyLength);
  key.resize(kKeyRecordMax, 0);
  PublicKeyView view{};
  if (ParseKeyRecord(key.data(), &view) == SIG_OK) {
    for (int i = 0; i < 4; ++i) {
      if (view.number[i] < key.data() || view.number[i] + view.numberLength[i] > key.data() + view.totalLength)
        __builtin_trap();
    }
  }
  std::vector<uint8_t> image(data + 2 + keyLength, data + size);
  const uint8_t* keys[] = {key.data()};
  VerifySignedBuffer(image.data(), image.size(), 0, keys, 1, 0);
  if (SignedContentLength(image.data(), image.size()) > image.size()) __builtin_trap();
  char text[kSignatureChars];
  uint8_t bytes[kSignatureBytes];
  if (image.size() >= kSignatureChars) {
    for (size_t i = 0; i < kSignatureChars; ++i) text[i] = static_cast<char>(image[i]);
    if (Radix64Decode(text, bytes)) {
      char again[kSignatureChars];
      Radix64Encode(bytes, again);
    }
  }
  return 0;
}
