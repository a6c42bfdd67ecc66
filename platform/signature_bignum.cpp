// Multi-precision arithmetic of the signature check: schoolbook add, subtract, multiply and divide,
// and Montgomery multiplication for the modular powers that dominate a verification.
#include "platform/signature_bignum.h"

#include <cassert>
#include <cstring>

namespace zorsig {

void BigSetZero(BigNum& a) { std::memset(a.limb, 0, sizeof a.limb); }

void BigSetWord(BigNum& a, uint32_t value) {
  BigSetZero(a);
  a.limb[0] = value;
}

void BigFromBytes(BigNum& a, const uint8_t* bytes, size_t len) {
  BigSetZero(a);
  if (len > sizeof a.limb) len = sizeof a.limb;
  for (size_t i = 0; i < len; ++i) a.limb[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
}

void BigToBytes(const BigNum& a, uint8_t* bytes, size_t len) {
  for (size_t i = 0; i < len; ++i)
    bytes[i] = i < sizeof a.limb ? static_cast<uint8_t>(a.limb[i / 4] >> (8 * (i % 4))) : 0;
}

bool BigIsZero(const BigNum& a) {
  for (uint32_t w : a.limb)
    if (w) return false;
  return true;
}

int BigBitLength(const BigNum& a) {
  for (int i = kBigLimbs - 1; i >= 0; --i) {
    if (!a.limb[i]) continue;
    int bits = 32;
    while (!(a.limb[i] & (1u << (bits - 1)))) --bits;
    return i * 32 + bits;
  }
  return 0;
}

bool BigTestBit(const BigNum& a, int bit) {
  if (bit < 0 || bit >= kBigLimbs * 32) return false;
  return (a.limb[bit / 32] >> (bit % 32)) & 1u;
}

int BigCompare(const BigNum& a, const BigNum& b) {
  for (int i = kBigLimbs - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

uint32_t BigAdd(BigNum& r, const BigNum& a, const BigNum& b) {
  uint64_t carry = 0;
  for (int i = 0; i < kBigLimbs; ++i) {
    carry += static_cast<uint64_t>(a.limb[i]) + b.limb[i];
    r.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t BigSub(BigNum& r, const BigNum& a, const BigNum& b) {
  uint32_t borrow = 0;
  for (int i = 0; i < kBigLimbs; ++i) {
    uint64_t d = static_cast<uint64_t>(a.limb[i]) - b.limb[i] - borrow;
    r.limb[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

void BigMul(BigNum& r, const BigNum& a, const BigNum& b) {
  BigNum out;
  BigSetZero(out);
  for (int i = 0; i < kBigLimbs; ++i) {
    if (!a.limb[i]) continue;
    uint64_t carry = 0;
    for (int j = 0; i + j < kBigLimbs; ++j) {
      carry += static_cast<uint64_t>(a.limb[i]) * b.limb[j] + out.limb[i + j];
      out.limb[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
  r = out;
}

// Shifts a left by one bit in place; returns the bit shifted out of the top.
static uint32_t ShiftLeftOne(BigNum& a) {
  uint32_t carry = 0;
  for (int i = 0; i < kBigLimbs; ++i) {
    uint32_t next = a.limb[i] >> 31;
    a.limb[i] = (a.limb[i] << 1) | carry;
    carry = next;
  }
  return carry;
}

void BigDivMod(BigNum* quotient, BigNum* remainder, const BigNum& a, const BigNum& m) {
  assert(!BigIsZero(m) && BigBitLength(m) < kBigLimbs * 32);
  BigNum q, r;
  BigSetZero(q);
  BigSetZero(r);
  for (int bit = BigBitLength(a) - 1; bit >= 0; --bit) {
    // r < m before the shift, so 2r + 1 < 2m fits: m never exceeds half the capacity here.
    ShiftLeftOne(r);
    r.limb[0] |= BigTestBit(a, bit) ? 1u : 0u;
    if (BigCompare(r, m) >= 0) {
      BigSub(r, r, m);
      q.limb[bit / 32] |= 1u << (bit % 32);
    }
  }
  if (quotient) *quotient = q;
  if (remainder) *remainder = r;
}

void BigMulMod(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m) {
  BigNum product;
  BigMul(product, a, b);
  BigDivMod(nullptr, &r, product, m);
}

bool MontgomeryInit(Montgomery& ctx, const BigNum& modulus) {
  int bits = BigBitLength(modulus);
  if (bits == 0 || bits > kModulusMaxLimbs * 32 || !(modulus.limb[0] & 1u)) return false;
  ctx.modulus = modulus;
  ctx.limbs = (bits + 31) / 32;
  // Newton iteration for the inverse of the lowest limb modulo 2^32 (odd, so it exists).
  uint32_t m0 = modulus.limb[0], x = m0;
  for (int i = 0; i < 5; ++i) x *= 2u - m0 * x;
  ctx.inverse = 0u - x;
  BigNum rr;
  BigSetZero(rr);
  rr.limb[2 * ctx.limbs] = 1;  // R^2 = 2^(64 * limbs) <= 2^1024: inside the capacity
  BigDivMod(nullptr, &ctx.rSquared, rr, modulus);
  return true;
}

// r = a * b * R^-1 mod modulus, for a, b < modulus: one pass per limb of b that adds a * b[i] and the
// multiple of the modulus that clears the lowest limb, then shifts one limb down. The running value
// stays below twice the modulus, so one limb above the modulus's holds its overflow.
template <int N>
static void MontMulLimbs(BigNum& r, const BigNum& a, const BigNum& b, const Montgomery& ctx, int n) {
  if (N != 0) n = N;  // a fixed count lets the compiler lay the loops out
  const uint32_t* m = ctx.modulus.limb;
  const uint32_t* x = a.limb;
  uint32_t t[kModulusMaxLimbs + 1] = {};
  for (int i = 0; i < n; ++i) {
    const uint32_t bi = b.limb[i];
    uint64_t product = t[0] + static_cast<uint64_t>(x[0]) * bi;
    const uint32_t q = static_cast<uint32_t>(product) * ctx.inverse;
    uint64_t reduced = static_cast<uint32_t>(product) + static_cast<uint64_t>(q) * m[0];  // low limb 0
    product >>= 32;
    reduced >>= 32;
    for (int j = 1; j < n; ++j) {
      product += t[j] + static_cast<uint64_t>(x[j]) * bi;
      reduced += static_cast<uint32_t>(product) + static_cast<uint64_t>(q) * m[j];
      t[j - 1] = static_cast<uint32_t>(reduced);
      product >>= 32;
      reduced >>= 32;
    }
    product += t[n];
    reduced += static_cast<uint32_t>(product);
    t[n - 1] = static_cast<uint32_t>(reduced);
    t[n] = static_cast<uint32_t>(product >> 32) + static_cast<uint32_t>(reduced >> 32);
  }
  // t < 2 * modulus: subtract the modulus once when t is not below it.
  uint32_t less[kModulusMaxLimbs];
  uint32_t borrow = 0;
  for (int j = 0; j < n; ++j) {
    const uint64_t d = static_cast<uint64_t>(t[j]) - m[j] - borrow;
    less[j] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  const bool keep = t[n] < borrow;  // t - modulus would be negative
  const uint32_t* out = keep ? t : less;
  for (int j = 0; j < n; ++j) r.limb[j] = out[j];
  for (int j = n; j < kBigLimbs; ++j) r.limb[j] = 0;
  assert(BigCompare(r, ctx.modulus) < 0);
}

static void MontMul(BigNum& r, const BigNum& a, const BigNum& b, const Montgomery& ctx) {
  if (ctx.limbs == kModulusMaxLimbs)
    MontMulLimbs<kModulusMaxLimbs>(r, a, b, ctx, ctx.limbs);
  else
    MontMulLimbs<0>(r, a, b, ctx, ctx.limbs);
}

// base mod modulus: a base already below the modulus (as the parameters of a valid key are) needs no division.
static void Reduce(BigNum& r, const BigNum& base, const Montgomery& ctx) {
  if (BigCompare(base, ctx.modulus) < 0) {
    r = base;
    return;
  }
  BigDivMod(nullptr, &r, base, ctx.modulus);
}

void BigModExp(BigNum& r, const BigNum& base, const BigNum& exponent, const Montgomery& ctx) {
  BigNum reduced, one, x, b;
  Reduce(reduced, base, ctx);
  BigSetWord(one, 1);
  MontMul(b, reduced, ctx.rSquared, ctx);  // base in Montgomery form
  MontMul(x, one, ctx.rSquared, ctx);      // 1 in Montgomery form (R mod modulus)
  for (int bit = BigBitLength(exponent) - 1; bit >= 0; --bit) {
    MontMul(x, x, x, ctx);
    if (BigTestBit(exponent, bit)) MontMul(x, x, b, ctx);
  }
  MontMul(r, x, one, ctx);
}

void PowerTableInit(PowerTable& t, const BigNum& base, const Montgomery& ctx) {
  BigNum reduced, one;
  Reduce(reduced, base, ctx);
  BigSetWord(one, 1);
  MontMul(t.power[0], one, ctx.rSquared, ctx);
  MontMul(t.power[1], reduced, ctx.rSquared, ctx);
  for (int i = 2; i < kPowerTableSize; ++i) MontMul(t.power[i], t.power[i - 1], t.power[1], ctx);
}

void PowerTableOfPower(PowerTable& out, const PowerTable& in, int bits, const Montgomery& ctx) {
  BigNum x = in.power[1];
  for (int i = 0; i < bits; ++i) MontMul(x, x, x, ctx);
  out.power[0] = in.power[0];
  out.power[1] = x;
  for (int i = 2; i < kPowerTableSize; ++i) MontMul(out.power[i], out.power[i - 1], x, ctx);
}

void BigBitRange(BigNum& r, const BigNum& a, int from, int count) {
  BigSetZero(r);
  for (int i = 0; i < count; ++i)
    if (BigTestBit(a, from + i)) r.limb[i / 32] |= 1u << (i % 32);
}

// Four bits of an exponent, from bit 4 * digit up.
static unsigned Digit(const BigNum& exponent, int digit) {
  return (exponent.limb[digit / 8] >> (4 * (digit % 8))) & 15u;
}

void BigModExpProduct(BigNum& r, const PowerTable* const* tables, const BigNum* exponents, int count,
                      const Montgomery& ctx) {
  int bits = 0;
  for (int k = 0; k < count; ++k)
    if (BigBitLength(exponents[k]) > bits) bits = BigBitLength(exponents[k]);
  BigNum x, one;
  BigSetWord(one, 1);
  MontMul(x, one, ctx.rSquared, ctx);  // 1 in Montgomery form
  bool started = false;                // x is still 1: its squarings would change nothing
  for (int digit = (bits + 3) / 4 - 1; digit >= 0; --digit) {
    if (started)
      for (int i = 0; i < 4; ++i) MontMul(x, x, x, ctx);
    for (int k = 0; k < count; ++k) {
      const unsigned d = Digit(exponents[k], digit);
      if (d == 0) continue;
      MontMul(x, x, tables[k]->power[d], ctx);
      started = true;
    }
  }
  MontMul(r, x, one, ctx);
}

}  // namespace zorsig
