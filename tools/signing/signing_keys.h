// Signing key pairs of the package: generation of the Schnorr group and key, the public key record,
// the text form of the private key file, and the signing of one image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/signature_bignum.h"

namespace zorsign {

// Fills n bytes with randomness (std::random_device in the tools, a fixed generator in tests).
using RandomSource = std::function<void(uint8_t* out, size_t n)>;

// A key pair: the public key record and the private exponent x (y = g^x mod p).
struct KeyPair {
  std::vector<uint8_t> publicRecord;
  zorsig::BigNum x;
};

// Builds a checked public key record. Returns an empty vector when the name is not 23..128 printable
// characters or a number is wider than 64 bytes.
std::vector<uint8_t> BuildKeyRecord(const std::string& name, const zorsig::BigNum& p, const zorsig::BigNum& q,
                                    const zorsig::BigNum& g, const zorsig::BigNum& y);

// Miller-Rabin with the given number of random bases, after trial division by small primes.
bool IsProbablePrime(const zorsig::BigNum& n, int rounds, const RandomSource& random);

// Generates a fresh group (512-bit p, 144-bit q dividing p - 1, g of order q) and key for the signer
// name. Returns false (with a reason in *error) when the name is unusable.
bool GenerateKeyPair(const std::string& name, const RandomSource& random, KeyPair* out, std::string* error);

// Private key file text: "ZORKEY 1", "public <hex>", "private <hex>" lines.
std::string FormatKeyFile(const KeyPair& key);
// Returns false with a reason when the text is not a key file or its public record fails the check
// or does not belong to the private exponent.
bool ParseKeyFile(const std::string& text, KeyPair* out, std::string* error);

// The 64-byte signature record of the given content for the key.
std::vector<uint8_t> SignContent(const uint8_t* content, size_t size, const KeyPair& key, const RandomSource& random);

// Signs an image in place: keeps its content and the records of other keys, replaces any record of
// this key, appends the new record. Returns false (and leaves the image unchanged) when bytes that are
// not whole signature records follow the first record, which signing would otherwise lose.
bool SignImage(std::vector<uint8_t>& image, const KeyPair& key, const RandomSource& random, std::string* error);

// A C++ source that defines the built-in key record zor_builtin_key_record for the programs.
std::string BuiltInKeySource(const std::vector<uint8_t>& publicRecord);

// The vendor key file QEB.VND (signed afterwards): magic "ZORVND1\x1A", u16 count, the key records.
std::vector<uint8_t> BuildVendorKeyFile(const std::vector<std::vector<uint8_t>>& publicRecords);

std::string ToHex(const uint8_t* data, size_t n);
bool FromHex(const std::string& text, std::vector<uint8_t>* out);

}  // namespace zorsign
