// SHA-1 as the standard defines it: 512-bit blocks, five 32-bit words of state, big-endian length.
#include "platform/signature_sha1.h"

#include <cassert>
#include <cstring>

namespace zorsig {

static inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void Compress(uint32_t h[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
           (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void Sha1Init(Sha1& s) {
  s.h[0] = 0x67452301u;
  s.h[1] = 0xEFCDAB89u;
  s.h[2] = 0x98BADCFEu;
  s.h[3] = 0x10325476u;
  s.h[4] = 0xC3D2E1F0u;
  s.totalBytes = 0;
  s.blockUsed = 0;
}

void Sha1Update(Sha1& s, const void* data, size_t len) {
  if (len == 0) return;  // data may then be null, which memcpy must never see
  const uint8_t* p = static_cast<const uint8_t*>(data);
  s.totalBytes += len;
  if (s.blockUsed) {
    size_t take = 64 - s.blockUsed < len ? 64 - s.blockUsed : len;
    std::memcpy(s.block + s.blockUsed, p, take);
    s.blockUsed += static_cast<uint32_t>(take);
    p += take;
    len -= take;
    if (s.blockUsed < 64) return;
    Compress(s.h, s.block);
    s.blockUsed = 0;
  }
  for (; len >= 64; p += 64, len -= 64) Compress(s.h, p);
  std::memcpy(s.block, p, len);
  s.blockUsed = static_cast<uint32_t>(len);
}

void Sha1Final(Sha1& s, uint8_t digest[kSha1DigestSize]) {
  uint64_t bits = s.totalBytes * 8;
  static const uint8_t pad = 0x80, zero = 0;
  Sha1Update(s, &pad, 1);
  while (s.blockUsed != 56) Sha1Update(s, &zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Sha1Update(s, len, 8);
  assert(s.blockUsed == 0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(s.h[i] >> (24 - 8 * j));
}

}  // namespace zorsig
