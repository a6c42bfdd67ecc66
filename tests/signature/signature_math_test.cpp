// The building blocks of the signature check: SHA-1, the big-number arithmetic, the radix-64 text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/signature.h"
#include "platform/signature_bignum.h"
#include "platform/signature_sha1.h"
#include "tools/signing/signing_keys.h"

using namespace zorsig;

namespace {

// Hashes the text in updates of piece bytes, the last one shorter when the length doesn't divide
// evenly, and returns the digest as hex. With 56 characters and piece 64 there is one update of
// 56. An empty text makes no update at all. piece must not be 0, or the loop would not advance.
std::string Sha1Hex(const std::string& text, size_t piece) {
  Sha1 s;
  Sha1Init(s);
  for (size_t i = 0; i < text.size(); i += piece) Sha1Update(s, text.data() + i, std::min(piece, text.size() - i));
  uint8_t d[kSha1DigestSize];
  Sha1Final(s, d);
  return zorsign::ToHex(d, sizeof d);
}

TEST(Sha1, KnownDigestsWhateverThePieces) {
  // The 56-character text is a padding edge: with the marker byte and the 8-byte length it needs
  // 65 bytes, one more than a block, so the padding spills into a second block. The million
  // characters run through many blocks.
  struct Case {
    std::string text, hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // Runs the whole table under both settings. The return value is not looked at, so this test also
  // runs on a processor without the instructions.
  for (bool extensions : {true, false}) {
    Sha1UseProcessorExtensions(extensions);
    for (const Case& c : cases)
      for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1000)})
        EXPECT_EQ(Sha1Hex(c.text, piece), c.hex)
            << "length " << c.text.size() << " piece " << piece << " extensions " << extensions;
  }
  // The switch is shared by the whole process, so it is turned back on for the tests that follow.
  Sha1UseProcessorExtensions(true);
}

// The processor's SHA instructions (where there are any) and the portable rounds agree on every length
// around the block and padding boundaries, fed in pieces of every alignment.
TEST(Sha1, ProcessorInstructionsAgreeWithThePortableRounds) {
  std::mt19937_64 rng(3);
  std::string text(3 * 64 * 64 + 7, '\0');
  for (char& c : text) c = static_cast<char>(rng());
  // Lengths grow by one up to 8 and then by about an eighth, as in 8, 10, 12, 14, 16, 19. Short
  // texts are covered densely while the long ones stay few.
  for (size_t length = 0; length < text.size(); length += 1 + length / 8) {
    const size_t piece = 1 + rng() % 300;
    Sha1UseProcessorExtensions(false);
    const std::string portable = Sha1Hex(text.substr(0, length), piece);
    // The portable digest is taken first because this call changes the route for all later
    // hashing. It returns false where the processor lacks the instructions, and then there is
    // nothing to compare.
    if (!Sha1UseProcessorExtensions(true)) GTEST_SKIP() << "no SHA instructions on this processor";
    EXPECT_EQ(Sha1Hex(text.substr(0, length), piece), portable) << "length " << length << " piece " << piece;
  }
}

// Sets each of the low bits by a coin flip, giving a number below 2^bits whose top bit may be
// clear. Zero bits gives zero. Callers that need an exact length set the top bit themselves.
BigNum Random(std::mt19937_64& rng, int bits) {
  BigNum n;
  BigSetZero(n);
  for (int i = 0; i < bits; ++i)
    if (rng() & 1) n.limb[i / 32] |= 1u << (i % 32);
  return n;
}

// Montgomery powers and plain reduction are two independent routes to the same number.
TEST(BigNum, MontgomeryPowerAgreesWithRepeatedMultiplication) {
  std::mt19937_64 rng(7);
  // The sizes cover a single limb, whole limbs and the upper end, since MontgomeryInit refuses 513
  // bits.
  for (int bits : {17, 64, 160, 511, 512}) {
    for (int round = 0; round < 4; ++round) {
      BigNum m = Random(rng, bits);
      // Forces the exact bit length: for 17 bits this is bit 16 of limb 0, for 512 bits it is bit
      // 31 of limb 15. The next line makes the modulus odd, which Montgomery arithmetic requires.
      m.limb[(bits - 1) / 32] |= 1u << ((bits - 1) % 32);
      m.limb[0] |= 1;
      Montgomery mont;
      ASSERT_TRUE(MontgomeryInit(mont, m));
      // The base may be up to 40 bits longer than the modulus, so BigModExp has to reduce it
      // first. The exponent stays at 20 bits to keep the slow route short.
      BigNum base = Random(rng, bits + 40), exp = Random(rng, 20), viaMont, slow, b;
      BigModExp(viaMont, base, exp, mont);
      BigSetWord(slow, 1);
      BigDivMod(nullptr, &b, base, m);
      // Square and multiply from the top bit down. For exponent 5, binary 101, slow goes from 1 to
      // b, then b^2, then b^4 times b, which is b^5.
      for (int bit = BigBitLength(exp) - 1; bit >= 0; --bit) {
        BigMulMod(slow, slow, slow, m);
        if (BigTestBit(exp, bit)) BigMulMod(slow, slow, b, m);
      }
      EXPECT_EQ(BigCompare(viaMont, slow), 0) << bits << " bits, round " << round;
    }
  }
}

// The product of powers with shared squarings equals the product of the single powers: for one base, for
// two, and for exponents split into pieces against the tables of base^(2^b); also for zero exponents,
// exponents of different lengths and bases at or above the modulus.
TEST(BigNum, ProductOfPowersEqualsTheSinglePowersMultiplied) {
  std::mt19937_64 rng(5);
  for (int bits : {17, 33, 160, 480, 512}) {
    for (int round = 0; round < 6; ++round) {
      BigNum m = Random(rng, bits);
      m.limb[(bits - 1) / 32] |= 1u << ((bits - 1) % 32);
      m.limb[0] |= 1;
      Montgomery mont;
      ASSERT_TRUE(MontgomeryInit(mont, m));
      // In the last round g can exceed the modulus. In the other rounds both bases have at most
      // bits - 1 bits and so lie below it.
      BigNum g = Random(rng, round == 5 ? bits + 30 : bits - 1), y = Random(rng, bits - 1);
      // Round 0 makes a zero and round 1 makes b zero. Otherwise b has up to 4 + 17 * round bits,
      // 89 in round 5, against up to 144 for a.
      BigNum a = Random(rng, round == 0 ? 0 : 144), b = Random(rng, round == 1 ? 0 : 4 + 17 * round);
      BigNum ga, yb, expected;
      BigModExp(ga, g, a, mont);
      BigModExp(yb, y, b, mont);
      BigMulMod(expected, ga, yb, m);

      PowerTable tg[4], ty;
      PowerTableInit(tg[0], g, mont);
      // Each table is built from the one before by 36 more squarings, so tg[1], tg[2] and tg[3]
      // stand for g raised to 2^36, 2^72 and 2^108.
      for (int i = 1; i < 4; ++i) PowerTableOfPower(tg[i], tg[i - 1], 36, mont);
      PowerTableInit(ty, y, mont);
      const PowerTable* single[] = {&tg[0]};
      BigNum one;
      BigModExpProduct(one, single, &a, 1, mont);
      EXPECT_EQ(BigCompare(one, ga), 0) << bits << " bits, round " << round << ", one base";
      const PowerTable* pair[] = {&tg[0], &ty};
      const BigNum pairExponents[] = {a, b};
      BigNum paired;
      BigModExpProduct(paired, pair, pairExponents, 2, mont);
      EXPECT_EQ(BigCompare(paired, expected), 0) << bits << " bits, round " << round << ", two bases";
      const PowerTable* split[] = {&tg[0], &tg[1], &tg[2], &tg[3], &ty};
      BigNum pieces[5];
      // Cuts the 144 bits of a into four pieces of 36. Piece i goes with the table for
      // g^(2^(36i)), so the four powers multiply back to g^a. Piece width, table step and piece
      // count must change together.
      for (int i = 0; i < 4; ++i) BigBitRange(pieces[i], a, 36 * i, 36);
      pieces[4] = b;
      BigNum viaPieces;
      BigModExpProduct(viaPieces, split, pieces, 5, mont);
      EXPECT_EQ(BigCompare(viaPieces, expected), 0) << bits << " bits, round " << round << ", pieces";
    }
  }
}

TEST(BigNum, DivisionReassemblesTheDividend) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 20; ++round) {
    BigNum a = Random(rng, 1000), m = Random(rng, 1 + round * 25), q, r, back;
    // A random divisor can come out as zero, most easily in round 0 where it has one bit, and
    // division by zero has no result to check.
    if (BigIsZero(m)) BigSetWord(m, 3);
    BigDivMod(&q, &r, a, m);
    // The remainder must be below the divisor, since q * m + r = a alone would also hold for a
    // quotient that is too small.
    EXPECT_LT(BigCompare(r, m), 0);
    BigMul(back, q, m);
    BigAdd(back, back, r);
    EXPECT_EQ(BigCompare(back, a), 0) << "round " << round;
  }
}

TEST(BigNum, FermatHoldsForAKnownPrime) {
  // 2^127 - 1 is prime: a^(p-1) = 1 mod p.
  BigNum p, pm1, one, a, r;
  BigSetZero(p);
  // Four full limbs make 2^128 - 1, and clearing the top bit of the last one leaves 2^127 - 1.
  for (int i = 0; i < 4; ++i) p.limb[i] = 0xFFFFFFFFu;
  p.limb[3] = 0x7FFFFFFFu;
  BigSetWord(one, 1);
  BigSub(pm1, p, one);
  BigSetWord(a, 12345);
  Montgomery mont;
  ASSERT_TRUE(MontgomeryInit(mont, p));
  BigModExp(r, a, pm1, mont);
  EXPECT_EQ(BigCompare(r, one), 0);
}

TEST(BigNum, MontgomeryRefusesUnusableModuli) {
  BigNum even, zero, wide;
  BigSetWord(even, 10);
  BigSetZero(zero);
  BigSetZero(wide);
  // Limb 16 starts at bit 512, so the value is 2^512 + 1. It is odd, which leaves its width as the
  // reason for refusal.
  wide.limb[16] = 1;  // 513 bits
  wide.limb[0] = 1;
  Montgomery mont;
  EXPECT_FALSE(MontgomeryInit(mont, even));
  EXPECT_FALSE(MontgomeryInit(mont, zero));
  EXPECT_FALSE(MontgomeryInit(mont, wide));
}

TEST(Radix64, RoundTripsAndRejectsForeignCharacters) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 10; ++round) {
    uint8_t bytes[kSignatureBytes], back[kSignatureBytes];
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    char text[kSignatureChars];
    Radix64Encode(bytes, text);
    ASSERT_TRUE(Radix64Decode(text, back));
    EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);
    // The bad character moves one place further each round, so the first ten positions are each
    // tried.
    text[round] = '!';
    EXPECT_FALSE(Radix64Decode(text, back));
  }
  // Least significant bits first: byte 0x3F then zeros starts with the last alphabet character.
  uint8_t one[kSignatureBytes] = {0x3F};
  char text[kSignatureChars];
  Radix64Encode(one, text);
  EXPECT_EQ(text[0], kRadix64Alphabet[63]);
  EXPECT_EQ(text[1], kRadix64Alphabet[0]);
}

TEST(Primes, MillerRabinSeparatesPrimesFromComposites) {
  std::mt19937_64 rng(5);
  zorsign::RandomSource random = [&](uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(rng());
  };
  // 561 and 1105 are Carmichael numbers, which pass a plain Fermat test for every base coprime to
  // them. 3215031751 passes Miller-Rabin for the bases 2, 3, 5 and 7, so a test with just those
  // fixed bases would call it prime. 4294967297 is 641 * 6700417.
  struct Case {
    uint64_t n;
    bool prime;
  } cases[] = {{2, true},           {3, true},          {4, false},          {97, true},
               {561, false},        {1105, false},      {65537, true},       {4294967291ull, true},
               {4294967297ull, false}, {3215031751ull, false}, {1000000007ull, true}, {999999999989ull, true}};
  for (const Case& c : cases) {
    BigNum n;
    BigSetZero(n);
    // The value is split into two 32-bit limbs, low half first: 4294967297 becomes 1 and 1.
    n.limb[0] = static_cast<uint32_t>(c.n);
    n.limb[1] = static_cast<uint32_t>(c.n >> 32);
    EXPECT_EQ(zorsign::IsProbablePrime(n, 16, random), c.prime) << c.n;
  }
}

}  // namespace
