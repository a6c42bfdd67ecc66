// The engine checksum: known values, prefix tables and continuing a sum in pieces.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bases/check_sum.h"

using namespace zorbase;

namespace {

// Compares CheckSum with fixed results, then uses it as the reference for the prefix table and for
// sums continued across a split page.
const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(CheckSum, KnownValues) {
  // The first four bytes shift by eight, the later ones by one.
  struct Case {
    const char* text;
    uint32_t n;
    uint32_t expected;
  } cases[] = {
      {"", 0, 0},
      {"a", 1, 0x61},
      {"abc", 3, 0x616260},
      {"abcd", 4, 0x61030204},
      {"abcde", 5, 0xA3050669},
  };
  // The fifth byte of "abcde" shows the smaller shift: 0x61030204 ^ (0x61030204 << 1) ^ 0x65 =
  // 0xA3050669.
  for (const Case& c : cases) {
    EXPECT_EQ(CheckSum(Bytes(c.text), c.n), c.expected) << c.text;
  }
  std::vector<uint8_t> ramp(1024);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(CheckSum(ramp.data(), 1024), 0x33332200u);
}

TEST(CheckSum, PrefixTableAndPiecesAgreeWithWholeSums) {
  std::mt19937 rng(7);
  std::vector<uint8_t> page(256);
  for (auto& b : page) b = static_cast<uint8_t>(rng());
  uint32_t table[kPrefixEntries];
  BuildCheckSumPrefix(page.data(), table);
  for (uint32_t n = 0; n <= 256; ++n) {
    ASSERT_EQ(table[n], CheckSum(page.data(), n)) << n;
  }
  for (uint32_t split : {0u, 1u, 3u, 4u, 5u, 100u, 256u}) {
    // The count of bytes already summed is passed along because the shift changes after four;
    // splits 3, 4 and 5 lie around that change.
    uint32_t h = CheckSumContinue(0, 0, page.data(), split);
    h = CheckSumContinue(h, split, page.data() + split, 256 - split);
    EXPECT_EQ(h, CheckSum(page.data(), 256)) << split;
  }
}

}  // namespace
