// Key generation and signing for the package's signer: the private half of the scheme whose public
// half (the check) lives in platform/signature.cpp.
#include "tools/signing/signing_keys.h"

#include <cstring>
#include <sstream>

#include "platform/signature.h"
#include "platform/signature_sha1.h"

namespace zorsign {

using namespace zorsig;

namespace {

constexpr int kPBits = 512;
constexpr int kQBits = 144;  // s < q must fit the 18-byte second number of a signature

// The odd primes up to 283; IsProbablePrime handles 2 separately.
const uint32_t kSmallPrimes[] = {3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,
                                 59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127,
                                 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199,
                                 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283};

// Long division from the top limb down. The remainder stays below d, so shifted by 32 bits and
// joined with the next limb it still fits 64 bits.
uint32_t ModWord(const BigNum& n, uint32_t d) {
  uint64_t r = 0;
  for (int i = kBigLimbs - 1; i >= 0; --i) r = ((r << 32) | n.limb[i]) % d;
  return static_cast<uint32_t>(r);
}

// Gives a number below 2^bits; the top bit may be zero, so callers needing an exact width set it
// themselves. Bytes are least significant first, so the mask trims the last one: 511 bits take 64
// bytes, the last masked with 0x7F. bits must not exceed the buffer of kModulusMaxLimbs limbs.
void RandomBits(BigNum& out, int bits, const RandomSource& random) {
  uint8_t bytes[kModulusMaxLimbs * 4] = {};
  size_t n = static_cast<size_t>((bits + 7) / 8);
  random(bytes, n);
  if (bits % 8) bytes[n - 1] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
  BigFromBytes(out, bytes, n);
}

// A uniform-enough number in [1, q - 1]: 64 extra bits, then reduced.
void RandomBelow(BigNum& out, const BigNum& q, const RandomSource& random) {
  BigNum one;
  BigSetWord(one, 1);
  do {
    BigNum wide;
    RandomBits(wide, BigBitLength(q) + 64, random);
    BigDivMod(nullptr, &out, wide, q);
  } while (BigIsZero(out));
}

// Writes a length byte, then the number's bytes, lowest first, without leading zeros. The caller
// must have checked that the number fits kNumberMaxBytes.
void AppendNumber(std::vector<uint8_t>& rec, const BigNum& n) {
  size_t len = static_cast<size_t>((BigBitLength(n) + 7) / 8);
  rec.push_back(static_cast<uint8_t>(len));
  uint8_t bytes[kNumberMaxBytes];
  BigToBytes(n, bytes, len);
  rec.insert(rec.end(), bytes, bytes + len);
}

// The index follows the order BuildKeyRecord writes: 0 is p, 1 is q, 2 is g, 3 is y.
void BigFromView(BigNum& n, const PublicKeyView& v, int i) { BigFromBytes(n, v.number[i], v.numberLength[i]); }

}  // namespace

std::vector<uint8_t> BuildKeyRecord(const std::string& name, const BigNum& p, const BigNum& q, const BigNum& g,
                                    const BigNum& y) {
  if (name.size() < kNameMin || name.size() > kNameMax) return {};
  // Bytes from 0x80 up are refused whether char is signed or not: they are either negative or
  // above 0x7E.
  for (char c : name)
    if (c < 0x20 || c > 0x7E) return {};
  for (const BigNum* n : {&p, &q, &g, &y})
    if (BigBitLength(*n) > int(8 * kNumberMaxBytes)) return {};
  // The first eight bytes are filled in at the end: checksum in 0 to 3, total length in 4 and 5,
  // version in 6, name length in 7. The name starts at offset 8, which SignImage relies on.
  std::vector<uint8_t> rec(8, 0);
  rec.insert(rec.end(), name.begin(), name.end());
  for (const BigNum* n : {&p, &q, &g, &y}) AppendNumber(rec, *n);
  rec[4] = static_cast<uint8_t>(rec.size());
  rec[5] = static_cast<uint8_t>(rec.size() >> 8);
  rec[6] = kKeyVersion;
  rec[7] = static_cast<uint8_t>(name.size());
  // The checksum covers everything from byte 4 on, so it must be computed after the length,
  // version and name length are set.
  uint32_t sum = KeyChecksum(rec.data() + 4, rec.size() - 4);
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<uint8_t>(sum >> (8 * i));
  return rec;
}

bool IsProbablePrime(const BigNum& n, int rounds, const RandomSource& random) {
  BigNum two, one;
  BigSetWord(two, 2);
  BigSetWord(one, 1);
  if (BigCompare(n, two) < 0) return false;
  if (!(n.limb[0] & 1u)) return BigCompare(n, two) == 0;
  for (uint32_t p : kSmallPrimes) {
    // The table's primes fit in nine bits, so within that width the lowest limb is the whole
    // number. This test must precede the division, which would reject the prime itself as its own
    // multiple.
    if (BigBitLength(n) <= 9 && n.limb[0] == p) return true;
    if (ModWord(n, p) == 0) return false;
  }
  Montgomery mont;
  if (!MontgomeryInit(mont, n)) return false;
  BigNum nMinus1, d;
  BigSub(nMinus1, n, one);
  // Splits n - 1 into d * 2^s with d odd. For n = 293, 292 halves twice to 73, so d = 73 and s =
  // 2.
  d = nMinus1;
  int s = 0;
  while (!(d.limb[0] & 1u)) {
    BigNum half;
    BigDivMod(&half, nullptr, d, two);
    d = half;
    ++s;
  }
  for (int round = 0; round < rounds; ++round) {
    BigNum a, x;
    // One bit less than n keeps the base below n - 1; 0 and 1 would prove nothing and are replaced
    // by 2.
    RandomBits(a, BigBitLength(n) - 1, random);
    if (BigCompare(a, two) < 0) BigSetWord(a, 2);
    BigModExp(x, a, d, mont);
    if (BigCompare(x, one) == 0 || BigCompare(x, nMinus1) == 0) continue;
    bool composite = true;
    // Squares at most s - 1 times, looking for n - 1. If it never appears, n is certainly
    // composite; a prime passes every round.
    for (int r = 1; r < s && composite; ++r) {
      BigMulMod(x, x, x, n);
      if (BigCompare(x, nMinus1) == 0) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

bool GenerateKeyPair(const std::string& name, const RandomSource& random, KeyPair* out, std::string* error) {
  BigNum one, q, p, g, x, y;
  BigSetWord(one, 1);
  // A trial record with dummy numbers tests the name before the slow prime search begins.
  if (BuildKeyRecord(name, one, one, one, one).empty()) {
    *error = "signer name must be 23 to 128 printable characters";
    return false;
  }
  do {
    RandomBits(q, kQBits, random);
    // Setting bit 143 makes q exactly 144 bits wide, which SignContent needs for e to be below q.
    // The low bit makes it odd.
    q.limb[(kQBits - 1) / 32] |= 1u << ((kQBits - 1) % 32);
    q.limb[0] |= 1u;
  } while (!IsProbablePrime(q, 32, random));
  // p = q * m + 1 with an even m drawn from the range that gives p exactly kPBits bits,
  // [2^(kPBits-1) / q + 1, (2^kPBits - 1) / q]. Drawing m by its bit length alone left p a bit short
  // most of the time for a q near 2^(kQBits-1): the search could then take minutes.
  static_assert(kPBits % 32 == 0, "the limit below is whole limbs");
  BigNum limit, low, high, span;
  BigSetZero(limit);
  limit.limb[(kPBits - 1) / 32] = 1u << ((kPBits - 1) % 32);
  BigDivMod(&low, nullptr, limit, q);
  BigAdd(low, low, one);
  // Limbs above the 512 bits are still zero from BigSetZero, so limit is now 2^512 - 1.
  for (int i = 0; i < kPBits / 32; ++i) limit.limb[i] = 0xFFFFFFFFu;
  BigDivMod(&high, nullptr, limit, q);
  BigSub(span, high, low);
  for (;;) {
    BigNum m;
    RandomBelow(m, span, random);
    BigAdd(m, m, low);
    // RandomBelow gives at least 1, so m is at least low + 1 here and rounding down to even cannot
    // take it below low. With q odd, an even m makes p = q * m + 1 odd.
    m.limb[0] &= ~1u;
    BigMul(p, q, m);
    BigAdd(p, p, one);
    if (BigBitLength(p) != kPBits) continue;
    if (IsProbablePrime(p, 32, random)) break;
  }
  Montgomery mont;
  MontgomeryInit(mont, p);
  BigNum pMinus1, cofactor;
  BigSub(pMinus1, p, one);
  // The cofactor is (p - 1) / q. Raising h to it gives a number whose q-th power is 1 by Fermat's
  // theorem; as q is prime, a result other than 1 has order exactly q.
  BigDivMod(&cofactor, nullptr, pMinus1, q);
  for (uint32_t h = 2;; ++h) {
    BigNum base;
    BigSetWord(base, h);
    BigModExp(g, base, cofactor, mont);
    if (BigCompare(g, one) != 0) break;
  }
  RandomBelow(x, q, random);
  BigModExp(y, g, x, mont);
  out->publicRecord = BuildKeyRecord(name, p, q, g, y);
  out->x = x;
  return true;
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

// Takes both letter cases. Empty text succeeds with no bytes; an odd length or a foreign character
// fails, in the latter case with out partly filled.
bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// x is written at its full fixed width, lowest byte first, so small values keep their zero bytes.
// ParseKeyFile reads the same order.
std::string FormatKeyFile(const KeyPair& key) {
  uint8_t x[kSecondNumberBytes];
  BigToBytes(key.x, x, sizeof x);
  return "ZORKEY 1\npublic " + ToHex(key.publicRecord.data(), key.publicRecord.size()) + "\nprivate " +
         ToHex(x, sizeof x) + "\n";
}

bool ParseKeyFile(const std::string& text, KeyPair* out, std::string* error) {
  std::istringstream in(text);
  std::string magic, version, word, pubHex, privHex;
  in >> magic >> version;
  if (magic != "ZORKEY" || version != "1") {
    *error = "not a key file (first line must be \"ZORKEY 1\")";
    return false;
  }
  // Reads words rather than lines, so public and private may come in either order, unknown words
  // are skipped and a repeated entry replaces the earlier one.
  while (in >> word) {
    if (word == "public") in >> pubHex;
    else if (word == "private") in >> privHex;
  }
  std::vector<uint8_t> pub, priv;
  if (!FromHex(pubHex, &pub) || !FromHex(privHex, &priv) || pub.size() < kKeyRecordMin ||
      priv.size() > kSecondNumberBytes) {
    *error = "key file lacks a valid public or private line";
    return false;
  }
  PublicKeyView view;
  // The record's own total length must equal the decoded byte count, so a record with extra bytes
  // after it is refused.
  if (ParseKeyRecord(pub.data(), &view) != SIG_OK || view.totalLength != pub.size()) {
    *error = "public key record fails its checksum or lengths";
    return false;
  }
  BigNum x, p, g, y, check;
  BigFromBytes(x, priv.data(), priv.size());
  BigFromView(p, view, 0);
  BigFromView(g, view, 2);
  BigFromView(y, view, 3);
  Montgomery mont;
  if (!MontgomeryInit(mont, p)) {
    *error = "public key has an unusable modulus";
    return false;
  }
  // Recomputes y = g^x mod p, which ties the private line to the public one; a mismatched pair
  // would produce signatures that never verify.
  BigModExp(check, g, x, mont);
  if (BigCompare(check, y) != 0) {
    *error = "private exponent does not belong to the public key";
    return false;
  }
  out->publicRecord = pub;
  out->x = x;
  return true;
}

// Makes a Schnorr signature: r = g^k, e is a hash over the content, key and r, and s = k - x * e
// mod q. A checker can then get r back as g^s * y^e. The key must hold a valid record, since the
// parse result is not tested here.
std::vector<uint8_t> SignContent(const uint8_t* content, size_t size, const KeyPair& key, const RandomSource& random) {
  PublicKeyView view;
  ParseKeyRecord(key.publicRecord.data(), &view);
  BigNum p, q, g, k, r, e, xe, s;
  BigFromView(p, view, 0);
  BigFromView(q, view, 1);
  BigFromView(g, view, 2);
  Montgomery mont;
  MontgomeryInit(mont, p);
  Sha1 digest;
  Sha1Init(digest);
  Sha1Update(digest, content, size);

  // k must be fresh and secret for each signature: two signatures with the same k and different e
  // would let x be computed from their s values.
  RandomBelow(k, q, random);
  BigModExp(r, g, k, mont);
  uint8_t signature[kSignatureBytes] = {};
  // Writes e into the front of the signature buffer; s follows directly behind it below.
  SignatureHashValue(digest, view, r, signature);
  BigFromBytes(e, signature, kHashValueBytes);
  BigMulMod(xe, key.x, e, q);  // e < 2^72 < q, so x * e needs one reduction
  // The difference must not go below zero, so q is added first when k is smaller. With q = 11, k =
  // 3 and xe = 8, s = 3 + 11 - 8 = 6.
  if (BigCompare(k, xe) >= 0) {
    BigSub(s, k, xe);
  } else {
    BigAdd(s, k, q);
    BigSub(s, s, xe);
  }
  BigToBytes(s, signature + kHashValueBytes, kSecondNumberBytes);

  std::vector<uint8_t> record(kRecordSize);
  std::memcpy(record.data(), kStartTag, sizeof kStartTag);
  // The start of the signer's name serves as the key id that SignImage compares.
  std::memcpy(record.data() + sizeof kStartTag, view.name, kKeyIdSize);
  Radix64Encode(signature, reinterpret_cast<char*>(record.data() + sizeof kStartTag + kKeyIdSize));
  std::memcpy(record.data() + kRecordSize - sizeof kEndTag, kEndTag, sizeof kEndTag);
  return record;
}

// All checks come before the first change, so a failure leaves the image as it was. Other keys'
// records can stay because signatures cover just the content in front of the records.
bool SignImage(std::vector<uint8_t>& image, const KeyPair& key, const RandomSource& random, std::string* error) {
  size_t content = SignedContentLength(image.data(), image.size());
  std::vector<std::vector<uint8_t>> kept;
  for (size_t pos = content; pos < image.size(); pos += kRecordSize) {
    if (image.size() - pos < kRecordSize || !IsSignatureRecord(image.data() + pos)) {
      *error = "bytes after the first signature-shaped record are not signature records; signing would lose them";
      return false;
    }
    // Offset 8 of the public record is the name, so this compares key ids. Keys whose names share
    // the first kKeyIdSize characters count as the same key, and the older record is dropped.
    if (std::memcmp(image.data() + pos + sizeof kStartTag, key.publicRecord.data() + 8, kKeyIdSize) != 0)
      kept.emplace_back(image.begin() + pos, image.begin() + pos + kRecordSize);
  }
  // The one added is the new record; replacing this key's own record therefore does not raise the
  // total.
  if (kept.size() + 1 > kMaxRecords) {
    *error = "the file already carries the most signature records the check collects";
    return false;
  }
  std::vector<uint8_t> record = SignContent(image.data(), content, key, random);
  // Cuts off all old records; kept holds copies, so they survive and go back in their former
  // order, with the new record last.
  image.resize(content);
  for (auto& r : kept) image.insert(image.end(), r.begin(), r.end());
  image.insert(image.end(), record.begin(), record.end());
  return true;
}

std::string BuiltInKeySource(const std::vector<uint8_t>& publicRecord) {
  std::ostringstream out;
  out << "// The public key the programs trust by default, generated by the build from its signing key.\n"
         "#include <cstdint>\n"
         "extern \"C\" const uint8_t zor_builtin_key_record[] = {";
  // The int cast prints each byte as a decimal number instead of a character. Sixteen go on a
  // line, and C++ allows the comma after the last.
  for (size_t i = 0; i < publicRecord.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(publicRecord[i]) << ",";
  out << "\n};\n";
  return out.str();
}

// The count is stored low byte first, so two records give 2, 0. Records follow without separators;
// each carries its total length in its bytes 4 and 5, by which a reader can step to the next.
std::vector<uint8_t> BuildVendorKeyFile(const std::vector<std::vector<uint8_t>>& publicRecords) {
  std::vector<uint8_t> out = {'Z', 'O', 'R', 'V', 'N', 'D', '1', 0x1A};
  out.push_back(static_cast<uint8_t>(publicRecords.size()));
  out.push_back(static_cast<uint8_t>(publicRecords.size() >> 8));
  for (auto& r : publicRecords) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace zorsign
