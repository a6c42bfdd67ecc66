// SHA-1 message digest with a copyable state, so that one pass over a file can be continued
// separately for every key a signature is checked against.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zorsig {

constexpr size_t kSha1DigestSize = 20;

// Running SHA-1 state: copy it to branch the digest.
struct Sha1 {
  uint32_t h[5];
  uint64_t totalBytes;
  uint8_t block[64];
  uint32_t blockUsed;
};

void Sha1Init(Sha1& s);
void Sha1Update(Sha1& s, const void* data, size_t len);
// Writes the 20-byte digest; the state is consumed (initialise it again before reuse).
void Sha1Final(Sha1& s, uint8_t digest[kSha1DigestSize]);

// Chooses whether the digest uses the processor's SHA instructions where it has them (the default) or
// the portable block function. Both give the same digests; tests run both. Returns: whether the
// instructions are used.
bool Sha1UseProcessorExtensions(bool on);

}  // namespace zorsig
