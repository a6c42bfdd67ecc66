// SHA-1 as the standard defines it: 512-bit blocks, five 32-bit words of state, big-endian length.
// The self-check digests the whole executable at every start, so the block function matters: it uses
// the processor's SHA instructions where there are any, else an unrolled portable form.
#include "platform/signature_sha1.h"

#include <immintrin.h>

#include "platform/processor_features.h"

#include <cassert>
#include <cstring>

namespace zorsig {

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t BigEndianWord(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The 80 rounds over a 16-word window of the message schedule, unrolled in fives so that the roles of
// the five state words rotate by name instead of by copying.
#define ZOR_SHA1_EXPAND(i) \
  (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define ZOR_SHA1_ROUND(a, b, c, d, e, f, k, wi) \
  do {                                          \
    e += Rol(a, 5) + (f) + (k) + (wi);          \
    b = Rol(b, 30);                             \
  } while (0)
#define ZOR_SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define ZOR_SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define ZOR_SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define ZOR_SHA1_FIVE(F, k, i, W)                         \
  do {                                                    \
    ZOR_SHA1_ROUND(a, b, c, d, e, F(b, c, d), k, W(i));     \
    ZOR_SHA1_ROUND(e, a, b, c, d, F(a, b, c), k, W(i + 1)); \
    ZOR_SHA1_ROUND(d, e, a, b, c, F(e, a, b), k, W(i + 2)); \
    ZOR_SHA1_ROUND(c, d, e, a, b, F(d, e, a), k, W(i + 3)); \
    ZOR_SHA1_ROUND(b, c, d, e, a, F(c, d, e), k, W(i + 4)); \
  } while (0)
#define ZOR_SHA1_LOADED(i) (w[i])

void CompressPortable(uint32_t h[5], const uint8_t* p, size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = BigEndianWord(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    ZOR_SHA1_FIVE(ZOR_SHA1_F1, 0x5A827999u, 0, ZOR_SHA1_LOADED);
    ZOR_SHA1_FIVE(ZOR_SHA1_F1, 0x5A827999u, 5, ZOR_SHA1_LOADED);
    ZOR_SHA1_FIVE(ZOR_SHA1_F1, 0x5A827999u, 10, ZOR_SHA1_LOADED);
    ZOR_SHA1_ROUND(a, b, c, d, e, ZOR_SHA1_F1(b, c, d), 0x5A827999u, w[15]);
    ZOR_SHA1_ROUND(e, a, b, c, d, ZOR_SHA1_F1(a, b, c), 0x5A827999u, ZOR_SHA1_EXPAND(16));
    ZOR_SHA1_ROUND(d, e, a, b, c, ZOR_SHA1_F1(e, a, b), 0x5A827999u, ZOR_SHA1_EXPAND(17));
    ZOR_SHA1_ROUND(c, d, e, a, b, ZOR_SHA1_F1(d, e, a), 0x5A827999u, ZOR_SHA1_EXPAND(18));
    ZOR_SHA1_ROUND(b, c, d, e, a, ZOR_SHA1_F1(c, d, e), 0x5A827999u, ZOR_SHA1_EXPAND(19));
    for (int i = 20; i < 40; i += 5) ZOR_SHA1_FIVE(ZOR_SHA1_F2, 0x6ED9EBA1u, i, ZOR_SHA1_EXPAND);
    for (int i = 40; i < 60; i += 5) ZOR_SHA1_FIVE(ZOR_SHA1_F3, 0x8F1BBCDCu, i, ZOR_SHA1_EXPAND);
    for (int i = 60; i < 80; i += 5) ZOR_SHA1_FIVE(ZOR_SHA1_F2, 0xCA62C1D6u, i, ZOR_SHA1_EXPAND);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

#undef ZOR_SHA1_LOADED
#undef ZOR_SHA1_FIVE
#undef ZOR_SHA1_F3
#undef ZOR_SHA1_F2
#undef ZOR_SHA1_F1
#undef ZOR_SHA1_ROUND
#undef ZOR_SHA1_EXPAND

// The same rounds with the SHA instructions: four rounds per instruction, the schedule four words at a
// time. The state sits in one register with a in the top lane; e travels added to the next four words.
#define ZOR_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Rounds 4q .. 4q+3 of one block; m[] holds the schedule of the last four quads.
#define ZOR_SHA_QUAD(q, f)                                                                          \
  do {                                                                                              \
    if ((q) >= 4)                                                                                   \
      m[(q) & 3] = _mm_sha1msg2_epu32(                                                              \
          _mm_xor_si128(_mm_sha1msg1_epu32(m[(q) & 3], m[((q) + 1) & 3]), m[((q) + 2) & 3]), m[((q) + 3) & 3]); \
    const __m128i plusE = (q) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(before, m[(q) & 3]); \
    before = abcd;                                                                                  \
    abcd = _mm_sha1rnds4_epu32(abcd, plusE, f);                                                     \
  } while (0)

ZOR_SHA_TARGET void CompressInstructions(uint32_t h[5], const uint8_t* p, size_t blocks) {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abcdBefore = abcd, eBefore = e0;
    __m128i m[4], before = abcd;
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteOrder);
    ZOR_SHA_QUAD(0, 0);
    ZOR_SHA_QUAD(1, 0);
    ZOR_SHA_QUAD(2, 0);
    ZOR_SHA_QUAD(3, 0);
    ZOR_SHA_QUAD(4, 0);
    ZOR_SHA_QUAD(5, 1);
    ZOR_SHA_QUAD(6, 1);
    ZOR_SHA_QUAD(7, 1);
    ZOR_SHA_QUAD(8, 1);
    ZOR_SHA_QUAD(9, 1);
    ZOR_SHA_QUAD(10, 2);
    ZOR_SHA_QUAD(11, 2);
    ZOR_SHA_QUAD(12, 2);
    ZOR_SHA_QUAD(13, 2);
    ZOR_SHA_QUAD(14, 2);
    ZOR_SHA_QUAD(15, 3);
    ZOR_SHA_QUAD(16, 3);
    ZOR_SHA_QUAD(17, 3);
    ZOR_SHA_QUAD(18, 3);
    ZOR_SHA_QUAD(19, 3);
    e0 = _mm_sha1nexte_epu32(before, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef ZOR_SHA_QUAD
#undef ZOR_SHA_TARGET

bool HasShaInstructions() {
  return ProcessorHas(ProcessorFeature::Sha) && ProcessorHas(ProcessorFeature::Sse41) &&
         ProcessorHas(ProcessorFeature::Ssse3);
}

using CompressFunction = void (*)(uint32_t h[5], const uint8_t* p, size_t blocks);
CompressFunction gCompress = HasShaInstructions() ? CompressInstructions : CompressPortable;

}  // namespace

bool Sha1UseProcessorExtensions(bool on) {
  gCompress = on && HasShaInstructions() ? CompressInstructions : CompressPortable;
  return gCompress == CompressInstructions;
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
    gCompress(s.h, s.block, 1);
    s.blockUsed = 0;
  }
  if (len >= 64) {
    gCompress(s.h, p, len / 64);
    p += len & ~size_t(63);
    len &= 63;
  }
  if (len != 0) std::memcpy(s.block, p, len);
  s.blockUsed = static_cast<uint32_t>(len);
}

void Sha1Final(Sha1& s, uint8_t digest[kSha1DigestSize]) {
  uint64_t bits = s.totalBytes * 8;
  // The padding: a one bit, zeros up to 56 bytes into a block, then the length in bits.
  uint8_t tail[72] = {0x80};
  const size_t zeros = (s.blockUsed < 56 ? 56 : 120) - s.blockUsed - 1;
  for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Sha1Update(s, tail, 1 + zeros + 8);
  assert(s.blockUsed == 0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(s.h[i] >> (24 - 8 * j));
}

}  // namespace zorsig
