// The block decoder against hand-made streams and against the builder's compressor.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bases/lz_decode.h"
#include "tools/lz_encode.h"

using namespace zorbase;

namespace {

std::vector<uint8_t> Decode(const std::vector<uint8_t>& in, uint32_t capacity, int32_t* result) {
  std::vector<uint8_t> out(capacity + 1);
  *result = LzDecode(in.data(), static_cast<uint32_t>(in.size()), out.data(), capacity);
  out.resize(*result > 0 ? *result : 0);
  return out;
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Streams written by hand, bit by bit, from the token rules alone.
TEST(LzDecode, HandMadeStreams) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    std::string expected;
  } cases[] = {
      // bits 1 | 0 0 1 1 | 0 1 | 0 1 | 1 | 0 1 = word 0x0B59:
      // literal A, short match back 1 of length 5 (overlapping), the n = 1 marker (no output),
      // long match back 1 of length 3, literal B, end (n = 0).
      {"overlap and marker",
       {0x59, 0x0B, 'A', 0xFF, 0xFF, 0xF8, 0x01, 0xFF, 0xF9, 'B', 0x00, 0x00, 0x00},
       "AAAAAAAAAB"},
      // 15 literals take bits 0..14; bit 15 (a 0) starts a long match, and the next control word
      // is read at once, between that bit and the match's own bytes.
      {"control word inside a token",
       {0xFF, 0x7F, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
        0x05, 0x00, 0xF1, 0xFA, 0x00, 0x00, 0x00},
       "ABCDEFGHIJKLMNOABCD"},
      // Long match with a length byte: n = 9 gives 10 bytes, back 2 ("XY" repeated).
      // bits 1 1 | 0 1 | 0 1 = 0b101011 = 0x2B.
      {"length byte", {0x2B, 0x00, 'X', 'Y', 0xFE, 0xF8, 0x09, 0x00, 0x00, 0x00}, "XYXYXYXYXYXY"},
      // Nothing but the end token.
      {"empty", {0x02, 0x00, 0x00, 0x00, 0x00}, ""},
  };
  for (const Case& c : cases) {
    int32_t n;
    std::vector<uint8_t> out = Decode(c.stream, 64, &n);
    EXPECT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.what;
    EXPECT_EQ(Text(out), c.expected) << c.what;
  }
}

TEST(LzDecode, MalformedStreamsFailWithoutOverrun) {
  const std::vector<uint8_t> good = {0x59, 0x0B, 'A', 0xFF, 0xFF, 0xF8, 0x01, 0xFF, 0xF9, 'B', 0x00, 0x00, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    uint32_t capacity;
  } cases[] = {
      {"no input", {}, 16},
      {"half a control word", {0x01}, 16},
      {"ends without end token", {0x01, 0x00, 'A'}, 16},
      {"match before the output start", {0x00, 0x00, 0xFF}, 16},
      {"long match before the start", {0x02, 0x00, 0xFF, 0xF9}, 16},
      {"output larger than the room", good, 5},
      {"cut inside the end token", std::vector<uint8_t>(good.begin(), good.end() - 1), 16},
  };
  for (const Case& c : cases) {
    int32_t n;
    Decode(c.stream, c.capacity, &n);
    EXPECT_EQ(n, -1) << c.what;
  }
}

enum class Kind { Random, Runs, ShortPeriod, FarRepeats };

std::vector<uint8_t> Sample(Kind kind, uint32_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size);
  switch (kind) {
    case Kind::Random:
      for (auto& b : v) b = static_cast<uint8_t>(rng());
      break;
    case Kind::Runs:
      for (uint32_t i = 0; i < size;) {
        uint8_t b = static_cast<uint8_t>(rng());
        uint32_t run = 1 + rng() % 600;
        for (uint32_t k = 0; k < run && i < size; ++k) v[i++] = b;
      }
      break;
    case Kind::ShortPeriod:
      for (uint32_t i = 0; i < size; ++i) v[i] = "ZOR antiviral "[i % 14];
      break;
    case Kind::FarRepeats:  // random bytes repeated from exactly the window edge, with a few changes
      for (uint32_t i = 0; i < size; ++i) {
        v[i] = i < 8192 || i % 97 == 0 ? static_cast<uint8_t>(rng()) : v[i - 8192];
      }
      break;
  }
  return v;
}

TEST(LzCodec, RoundTripsManySizesAndShapes) {
  const uint32_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 15, 16, 17, 31, 255, 256, 257, 1023, 4096, 8191, 8192, 8193, 20000, 70001};
  for (Kind kind : {Kind::Random, Kind::Runs, Kind::ShortPeriod, Kind::FarRepeats}) {
    for (uint32_t size : sizes) {
      std::vector<uint8_t> data = Sample(kind, size, size * 31 + static_cast<int>(kind));
      std::vector<uint8_t> packed = LzEncode(data.data(), size);
      int32_t n;
      std::vector<uint8_t> back = Decode(packed, size + 1, &n);
      ASSERT_EQ(n, static_cast<int32_t>(size)) << "kind " << static_cast<int>(kind) << " size " << size;
      ASSERT_TRUE(back == data) << "kind " << static_cast<int>(kind) << " size " << size;
      if (size >= 4096 && (kind == Kind::Runs || kind == Kind::ShortPeriod)) {
        EXPECT_LT(packed.size(), size / 4) << "repetitive data should shrink, kind " << static_cast<int>(kind);
      }
      if (size >= 70000 && kind == Kind::FarRepeats) {
        EXPECT_LT(packed.size(), size / 3) << "repeats 8192 bytes back should be found";
      }
    }
  }
}

TEST(LzCodec, MaskIsItsOwnInverseAndYieldIsCalledOnLongStreams) {
  std::vector<uint8_t> data = Sample(Kind::Random, 5000, 3);
  std::vector<uint8_t> masked = data;
  TogglePositionMask(masked.data(), 5000);
  EXPECT_EQ(masked[1], data[1] ^ 1);
  EXPECT_EQ(masked[300], data[300] ^ (300 & 0xFF));
  TogglePositionMask(masked.data(), 5000);
  EXPECT_TRUE(masked == data);

  std::vector<uint8_t> packed = LzEncode(data.data(), 5000);
  int yields = 0;
  std::vector<uint8_t> out(5001);
  auto count = [](void* c) { ++*static_cast<int*>(c); };
  ASSERT_EQ(LzDecode(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), 5001, count, &yields), 5000);
  // About 5000 literal bits make some 313 control words: one yield per six refills.
  EXPECT_GE(yields, 50);
  EXPECT_LE(yields, 60);
}

}  // namespace
