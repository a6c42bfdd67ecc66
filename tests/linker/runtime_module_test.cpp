// The kernel base's runtime module, linked and called as base code calls it: the memory helpers and
// the 64-bit division helpers must agree with the host's own arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bases/linker.h"
#include "bases/engine_events.h"

namespace {

// A bare public table: the runtime module needs nothing from outside.
class TableHost : public LinkHost {
 public:
  // Only symbol and fixup errors are counted; the comparison adds 1 or 0.
  int Event(int code, void*) override {
    errors += code == EV_SYMBOL_ERROR || code == EV_FIXUP_ERROR;
    return 0;
  }
  uint32_t FindPublic(const char* name) override {
    for (auto& p : publics)
      if (p.first == name) return p.second;
    return 0;
  }
  // Ignores owner and size, so a common block would get no storage here. A name added twice stays
  // in the table twice, and FindPublic returns the first.
  uint32_t AddPublic(const char* name, uint32_t value, const void*, uint32_t) override {
    publics.emplace_back(name, value);
    return value;
  }
  // Empties the whole table whoever the owner is, which is enough because a single module is
  // linked to this host.
  void RemovePublicsOf(const void*) override { publics.clear(); }
  // Fn must match the helper's real signature, since nothing checks the cast. An unknown name
  // fails the test but still returns a null pointer.
  template <typename Fn>
  Fn Get(const char* name) {
    uint32_t v = FindPublic(name);
    EXPECT_NE(v, 0u) << name;
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(v));
  }
  std::vector<std::pair<std::string, uint32_t>> publics;
  int errors = 0;
};

// Links a fresh copy of the runtime module for each test. The tests fetch helpers from host_ by
// name and call them directly, which is valid only until TearDown frees the module.
class RuntimeModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(ZOR_LINKER_MODULE_DIR) + "/runtime.obj", std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(LinkModule(module_, image_.data(), image_.size(), host_), 1);
    ASSERT_EQ(host_.errors, 0);
  }
  void TearDown() override { FreeModule(module_); }
  std::vector<uint8_t> image_;
  TableHost host_;
  ObjectModule module_;
};

TEST_F(RuntimeModule, SixtyFourBitDivisionMatchesTheHost) {
  using U = uint64_t (*)(uint64_t, uint64_t);
  using S = int64_t (*)(int64_t, int64_t);
  // The C names already start with two underscores, and the object format adds a third.
  U udiv = host_.Get<U>("___udivdi3"), umod = host_.Get<U>("___umoddi3");
  S sdiv = host_.Get<S>("___divdi3"), smod = host_.Get<S>("___moddi3");
  auto divmod = host_.Get<int64_t (*)(int64_t, int64_t, int64_t*)>("___divmoddi4");
  // Covers the sign combinations, where division truncates toward zero: -7 / 2 is -3 with
  // remainder -1. INT64_MIN / -1 is left out because its result does not fit and the host's own
  // division would be undefined.
  struct Case {
    int64_t a, b;
  } cases[] = {{0, 1},          {7, 2},           {-7, 2},          {7, -2},     {-7, -2},
               {1LL << 62, 3},  {-(1LL << 62), 7}, {INT64_MAX, 10}, {INT64_MIN + 1, 1000003},
               {123456789012345LL, 98765}, {5, 123456789012345LL}, {0x7FFFFFFFFFFFLL, 0x100000001LL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    EXPECT_EQ(sdiv(c.a, c.b), c.a / c.b);
    EXPECT_EQ(smod(c.a, c.b), c.a % c.b);
    int64_t rem = 0;
    EXPECT_EQ(divmod(c.a, c.b, &rem), c.a / c.b);
    EXPECT_EQ(rem, c.a % c.b);
    // The same bits read as unsigned turn -7 into a value just below 2^64, so the unsigned helpers
    // also get dividends and divisors with the top bit set.
    uint64_t ua = static_cast<uint64_t>(c.a), ub = static_cast<uint64_t>(c.b);
    EXPECT_EQ(udiv(ua, ub), ua / ub);
    EXPECT_EQ(umod(ua, ub), ua % ub);
  }
  // Dividing by zero does not trap inside the scanner: all ones, the dividend left as remainder.
  EXPECT_EQ(udiv(5, 0), ~uint64_t(0));
  EXPECT_EQ(umod(5, 0), 5u);
}

TEST_F(RuntimeModule, MemoryHelpersBehaveAsTheStandardOnes) {
  using Copy = void* (*)(void*, const void*, size_t);
  Copy mcpy = host_.Get<Copy>("_memcpy"), mmove = host_.Get<Copy>("_memmove");
  auto mset = host_.Get<void* (*)(void*, int, size_t)>("_memset");
  auto mcmp = host_.Get<int (*)(const void*, const void*, size_t)>("_memcmp");
  char a[32] = "abcdefghijklmnopqrstuvwxyz", b[32] = {};
  // 27 bytes are the 26 letters and the terminator, which the string comparison below needs.
  EXPECT_EQ(mcpy(b, a, 27), b);
  EXPECT_STREQ(b, a);
  // A plain byte-by-byte copy from the front would read bytes it had just written and give
  // "abababababab".
  mmove(a + 2, a, 10);  // overlapping forwards
  EXPECT_EQ(std::string(a, 12), "ababcdefghij");
  mmove(a, a + 2, 10);  // overlapping backwards
  EXPECT_EQ(std::string(a, 10), "abcdefghij");
  mset(b, 'z', 5);
  // The sixth character is still f, so exactly five bytes were set.
  EXPECT_EQ(std::string(b, 6), "zzzzzf");
  // Stricter than the standard, which promises only the sign: this helper must return exactly -1,
  // 0 or 1.
  EXPECT_EQ(mcmp("abc", "abd", 3), -1);
  EXPECT_EQ(mcmp("abd", "abc", 3), 1);
  EXPECT_EQ(mcmp("abc", "abc", 3), 0);
  EXPECT_EQ(mcmp("\x80", "\x01", 1), 1) << "bytes compare unsigned";
}

// The helpers move words: every length, alignment and overlap near the word size and a page's length
// gives the standard result, and no byte outside the range is touched.
TEST_F(RuntimeModule, MemoryHelpersAtEveryAlignmentAndOverlap) {
  using Copy = void* (*)(void*, const void*, size_t);
  Copy mcpy = host_.Get<Copy>("_memcpy"), mmove = host_.Get<Copy>("_memmove");
  auto mset = host_.Get<void* (*)(void*, int, size_t)>("_memset");
  auto mcmp = host_.Get<int (*)(const void*, const void*, size_t)>("_memcmp");
  std::vector<uint8_t> start(1200);
  // The step of 7 repeats only after 256 bytes, so data copied from a slightly wrong place differs
  // from the expected bytes.
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i * 7 + 3);
  const size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 1023, 1024, 1025};
  for (size_t n : lengths)
    for (size_t at = 0; at < 4; ++at) {
      SCOPED_TRACE("length " + std::to_string(n) + " at " + std::to_string(at));
      // Whole buffers are compared, not just the target range, so a stray write before or after it
      // also fails.
      std::vector<uint8_t> got = start, want = start;
      mcpy(got.data() + 100 + at, start.data() + 40, n);
      std::memcpy(want.data() + 100 + at, start.data() + 40, n);
      EXPECT_EQ(got, want) << "memcpy";
      got = want = start;
      // Only the low byte of the fill value may count, so 0x1A5 has to fill with 0xA5.
      mset(got.data() + 60 + at, 0x1A5, n);
      std::memset(want.data() + 60 + at, 0x1A5, n);
      EXPECT_EQ(got, want) << "memset";
      // With at added, the destination lies 9 bytes before to 12 bytes after the source. The
      // furthest write ends at 80 + 12 + 1025 = 1117, inside the 1200 bytes.
      for (int shift = -9; shift <= 9; ++shift) {
        got = want = start;
        mmove(got.data() + 80 + shift + at, got.data() + 80, n);
        std::memmove(want.data() + 80 + shift + at, want.data() + 80, n);
        EXPECT_EQ(got, want) << "memmove by " << shift + static_cast<int>(at);
      }
      // Without a byte to change, n - 1 below would wrap around to a huge index.
      if (n == 0) continue;
      std::vector<uint8_t> other(start.begin() + 40, start.begin() + 40 + static_cast<long>(n));
      EXPECT_EQ(mcmp(other.data(), start.data() + 40, n), 0);
      for (size_t diff : {size_t(0), n / 2, n - 1}) {
        // Flipping the top bit reverses the order between signed and unsigned comparison, so a
        // helper that compares signed bytes is caught. The flip is undone after the check, so just
        // one byte differs at a time.
        other[diff] ^= 0x80;
        int want = std::memcmp(other.data(), start.data() + 40, n) < 0 ? -1 : 1;
        EXPECT_EQ(mcmp(other.data(), start.data() + 40, n), want) << "memcmp, byte " << diff;
        other[diff] ^= 0x80;
      }
    }
}

}  // namespace
