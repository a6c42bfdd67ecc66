// The signature check of the executable, the set file and the base files: a Schnorr signature over
// the SHA-1 digest of the signed content, stored in 64-byte records appended after that content.
//
// Signed file:  content | record | record ...  (the content is every byte before the first record)
// Record:       "\r\n; " | 22-byte key identifier | 36 radix-64 characters | "\r\n"
//               (in a text file such as QEB.SET the record reads as a comment line)
// Key record:   u32 CRC-32 of the bytes after it | u16 total length (35..396) | u8 version (<= 1) |
//               u8 name length (23..128) | signer name | p, q, g, y, each as u8 length + little-endian
//               bytes (at most 64). The key identifier is the first 22 bytes of the signer name.
// Signature:    27 bytes = 9-byte hash value e | 18-byte number s (s < q).
//               Verification: r = g^s * y^e mod p; e must equal the first 9 bytes of
//               SHA-1(content | signer label | signer name padded to 128 bytes | r as 64 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes of the check (0 means a valid signature for one of the keys).
constexpr int SIG_OK = 0;
constexpr int SIG_BAD_SIGNATURE = -1001;  // a record for the key was found but does not verify
constexpr int SIG_BAD_KEY = -1002;        // a key record is malformed (checksum, lengths, parameters)
constexpr int SIG_NO_MEMORY = -1003;      // the buffers of the check could not be allocated
constexpr int SIG_KEY_VERSION = -1004;    // a key record has an unsupported format version
constexpr int SIG_KEY_MISSING = -1006;    // a key that should be tried is not there
constexpr int SIG_CANT_OPEN = -1007;      // the file cannot be opened
constexpr int SIG_BAD_PATH = -1011;       // no path given
constexpr int SIG_NO_RECORD = -1014;      // no signature record matches any of the keys
constexpr int SIG_READ_ERROR = -1015;     // a read failed

namespace zorsig {

constexpr size_t kRecordSize = 64;
constexpr size_t kKeyIdSize = 22;
constexpr size_t kSignatureChars = 36;
constexpr size_t kSignatureBytes = 27;
constexpr size_t kHashValueBytes = 9;
constexpr size_t kSecondNumberBytes = 18;
constexpr size_t kMaxRecords = 20;
constexpr size_t kChunkSize = 65536;  // bytes asked for per read: the executable is read whole at each start
constexpr size_t kSignerNameField = 128;  // the signer name as hashed: zero-padded to 128 bytes
constexpr size_t kSignerLabelSize = 20;
constexpr size_t kKeyRecordMin = 35, kKeyRecordMax = 396;
constexpr size_t kNameMin = 23, kNameMax = 128;
constexpr size_t kNumberMaxBytes = 64;
constexpr uint8_t kKeyVersion = 1;

extern const uint8_t kStartTag[4];
extern const uint8_t kEndTag[2];
extern const char kRadix64Alphabet[65];
extern const uint8_t kSignerLabel[kSignerLabelSize];

// True when the 64 bytes at p have the shape of a signature record.
bool IsSignatureRecord(const uint8_t* p);
// Encodes 27 bytes into 36 characters (six bits each, least significant first) and back.
void Radix64Encode(const uint8_t bytes[kSignatureBytes], char text[kSignatureChars]);
// Returns false when a character is outside the alphabet.
bool Radix64Decode(const char text[kSignatureChars], uint8_t bytes[kSignatureBytes]);
// CRC-32 (IEEE polynomial) used as the key record checksum.
uint32_t KeyChecksum(const uint8_t* data, size_t len);

// A public key record taken apart; the pointers point into the record.
struct PublicKeyView {
  const uint8_t* record;
  uint16_t totalLength;
  const uint8_t* name;
  uint8_t nameLength;
  const uint8_t* number[4];  // p, q, g, y
  uint8_t numberLength[4];
};

// Checks a key record and takes it apart. Returns SIG_OK, SIG_BAD_KEY, SIG_KEY_VERSION.
int ParseKeyRecord(const uint8_t* record, PublicKeyView* view);

struct Sha1;
struct BigNum;
// The 9-byte hash value a signature commits to: the first 9 bytes of the digest of the content
// (contentDigest, not yet finished) continued over the signer label, the padded signer name and r.
void SignatureHashValue(const Sha1& contentDigest, const PublicKeyView& key, const BigNum& r,
                        uint8_t hashValue[kHashValueBytes]);
// Verifies a decoded 27-byte signature for one parsed key against the content digest.
// Returns SIG_OK, SIG_BAD_SIGNATURE, SIG_BAD_KEY (parameters that cannot form a key).
int CheckSignature(const Sha1& contentDigest, const PublicKeyView& key, const uint8_t signature[kSignatureBytes]);

// Reads the next bytes of the object being checked: returns 1 with *got bytes (0 at the end), 0 on a
// read failure.
using SignatureReadFn = int (*)(void* context, uint8_t* buffer, uint32_t length, uint32_t* got);

// Checks a stream against the keys: the built-in key first when useBuiltInKey is nonzero, then the
// extra keys in order. Mode 0 accepts as soon as one key verifies. Bytes other than records after the
// first record make the check fail (SIG_BAD_SIGNATURE): they would otherwise ride along unsigned.
// Returns SIG_OK, SIG_NO_MEMORY, SIG_READ_ERROR, SIG_NO_RECORD, SIG_BAD_SIGNATURE, SIG_BAD_KEY,
// SIG_KEY_VERSION, SIG_KEY_MISSING.
int VerifySignedStream(SignatureReadFn read, void* context, int useBuiltInKey, const uint8_t* const* extraKeys,
                       int extraKeyCount, int mode);
// The same over bytes in memory.
int VerifySignedBuffer(const uint8_t* data, size_t size, int useBuiltInKey, const uint8_t* const* extraKeys,
                       int extraKeyCount, int mode);

// Length of the signed content of an image: the offset of its first signature record, or size.
size_t SignedContentLength(const uint8_t* data, size_t size);

// The built-in key record, or null when the program was linked without one (its object is generated
// by the build from the signing key pair and linked into the scanner).
const uint8_t* BuiltInKeyRecord();

}  // namespace zorsig

// Checks the file at path (a DOS path, opened read-only through the file layer) against the built-in
// key (when useBuiltInKey is nonzero) and the extra key records; mode 0.
// Returns 0 or SIG_CANT_OPEN, SIG_BAD_PATH, SIG_NO_MEMORY, SIG_READ_ERROR, SIG_NO_RECORD,
// SIG_BAD_SIGNATURE, SIG_BAD_KEY, SIG_KEY_VERSION, SIG_KEY_MISSING.
int VerifyFileSignature(const char* path, int useBuiltInKey, const uint8_t* const* extraKeys, int extraKeyCount,
                        int mode);

// Reads the vendor key file (QEB.VND: "ZORVND1\x1A", u16 count, the key records, then signature
// records). It is accepted only when it verifies with trustedKey alone (null: the built-in key);
// *keys receives a copy of every key record in file order and stays empty on any failure.
// Returns 0, a code of VerifyFileSignature, SIG_READ_ERROR, or SIG_BAD_KEY (container or record malformed).
int ReadVendorKeyFile(const char* path, const uint8_t* trustedKey, std::vector<std::vector<uint8_t>>* keys);
