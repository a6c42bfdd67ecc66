// Small fixed-size multi-precision arithmetic for the signature check and the signing tools.
// Numbers are unsigned, little-endian arrays of 32-bit limbs; the capacity holds a product of two
// 512-bit numbers with room to spare, which is all a Schnorr signature over a 512-bit modulus needs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zorsig {

constexpr int kBigLimbs = 34;              // 1088 bits: a 1024-bit product plus carries
constexpr int kModulusMaxLimbs = 16;       // 512 bits: the largest modulus we reduce by

// One unsigned number; limb[0] is the least significant 32 bits.
struct BigNum {
  uint32_t limb[kBigLimbs];
};

void BigSetZero(BigNum& a);
void BigSetWord(BigNum& a, uint32_t value);
// Reads len bytes, least significant first. Bytes beyond the capacity are ignored (callers bound len).
void BigFromBytes(BigNum& a, const uint8_t* bytes, size_t len);
// Writes the low len bytes, least significant first.
void BigToBytes(const BigNum& a, uint8_t* bytes, size_t len);
bool BigIsZero(const BigNum& a);
// Number of significant bits (0 for zero).
int BigBitLength(const BigNum& a);
bool BigTestBit(const BigNum& a, int bit);
// Returns -1, 0 or 1.
int BigCompare(const BigNum& a, const BigNum& b);
// r = a + b; returns the carry out of the top limb. r may alias a or b.
uint32_t BigAdd(BigNum& r, const BigNum& a, const BigNum& b);
// r = a - b; returns the borrow (1 when a < b). r may alias a or b.
uint32_t BigSub(BigNum& r, const BigNum& a, const BigNum& b);
// r = a * b, truncated to the capacity (inputs of at most 17 limbs each never truncate).
void BigMul(BigNum& r, const BigNum& a, const BigNum& b);
// quotient = a / m, remainder = a mod m; either output may be null. m must not be zero.
void BigDivMod(BigNum* quotient, BigNum* remainder, const BigNum& a, const BigNum& m);
// r = (a * b) mod m, for a, b < m and m of at most 512 bits, m != 0.
void BigMulMod(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m);

// Montgomery arithmetic for one odd modulus of at most 512 bits: the fast path of modular powers.
struct Montgomery {
  BigNum modulus;
  BigNum rSquared;   // R^2 mod modulus, R = 2^(32 * limbs)
  uint32_t inverse;  // -modulus^-1 mod 2^32
  int limbs;         // significant limbs of the modulus
};

// Returns false when the modulus is even, zero or wider than 512 bits.
bool MontgomeryInit(Montgomery& ctx, const BigNum& modulus);
// r = base^exponent mod modulus; base is reduced first, so any base is accepted.
void BigModExp(BigNum& r, const BigNum& base, const BigNum& exponent, const Montgomery& ctx);

// The powers base^0 .. base^15 in Montgomery form: exponents are then taken four bits at a time.
constexpr int kPowerTableSize = 16;
struct PowerTable {
  BigNum power[kPowerTableSize];
};
// Fills the table for base (reduced first, so any base is accepted).
void PowerTableInit(PowerTable& t, const BigNum& base, const Montgomery& ctx);
// The table of base^(2^bits) from the table of base: one squaring per bit.
void PowerTableOfPower(PowerTable& out, const PowerTable& in, int bits, const Montgomery& ctx);
// r = the product of tables[k]'s base to the power exponents[k] mod modulus, for count bases: the
// squarings are shared, so the product costs as many squarings as the longest exponent has bits.
// Splitting a long exponent over the tables of base, base^(2^b), base^(2^2b) ... shortens it.
void BigModExpProduct(BigNum& r, const PowerTable* const* tables, const BigNum* exponents, int count,
                      const Montgomery& ctx);
// r = the count bits of a from bit from on.
void BigBitRange(BigNum& r, const BigNum& a, int from, int count);

}  // namespace zorsig
