// Signing and checking whole images: what verifies, and which code each kind of damage gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/signature.h"
#include "platform/signature_bignum.h"
#include "tools/signing/signing_keys.h"

using namespace zorsig;
using zorsign::KeyPair;

namespace {

zorsign::RandomSource Seeded(uint64_t seed) {
  auto rng = std::make_shared<std::mt19937_64>(seed);
  return [rng](uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((*rng)());
  };
}

class SignedImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-test-key-alpha signing test key", Seeded(1), &alpha_, &error)) << error;
    ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-test-key-beta  signing test key", Seeded(2), &beta_, &error)) << error;
  }
  static std::vector<uint8_t> Content(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    return v;
  }
  static std::vector<uint8_t> Signed(std::vector<uint8_t> image, const KeyPair& key) {
    std::string error;
    EXPECT_TRUE(zorsign::SignImage(image, key, Seeded(image.size()), &error)) << error;
    return image;
  }
  static int Verify(const std::vector<uint8_t>& image, std::vector<const uint8_t*> keys) {
    return VerifySignedBuffer(image.data(), image.size(), 0, keys.data(), static_cast<int>(keys.size()), 0);
  }
  static KeyPair alpha_, beta_;
};
KeyPair SignedImages::alpha_, SignedImages::beta_;

TEST_F(SignedImages, SignedImagesVerifyAtEverySizeAroundTheChunkBoundary) {
  // A chunk - 64 .. a chunk + 1 puts the record across, before and after the first chunk boundary.
  for (size_t n : {size_t(0), size_t(1), size_t(100), kChunkSize - 64, kChunkSize - 30, kChunkSize - 1, kChunkSize,
                   kChunkSize + 1, 3 * kChunkSize + 17}) {
    std::vector<uint8_t> image = Signed(Content(n), alpha_);
    ASSERT_EQ(image.size(), n + kRecordSize);
    EXPECT_EQ(Verify(image, {alpha_.publicRecord.data()}), SIG_OK) << n;
    EXPECT_EQ(SignedContentLength(image.data(), image.size()), n);
  }
}

TEST_F(SignedImages, OneChangedByteGivesTheMatchingCode) {
  const size_t n = 2 * kChunkSize + 500;
  const std::vector<uint8_t> good = Signed(Content(n), alpha_);
  struct Case {
    size_t offset;
    int expected;
    const char* what;
  } cases[] = {
      {0, SIG_BAD_SIGNATURE, "first content byte"},
      {kChunkSize, SIG_BAD_SIGNATURE, "first byte of the second chunk"},
      {n - 1, SIG_BAD_SIGNATURE, "last content byte"},
      {n + 4, SIG_NO_RECORD, "key identifier"},
      {n + 4 + kKeyIdSize, SIG_BAD_SIGNATURE, "first signature character"},
      {n + 4 + kKeyIdSize + kSignatureChars - 1, SIG_BAD_SIGNATURE, "last signature character"},
      {n + 1, SIG_NO_RECORD, "start tag"},
      {n + kRecordSize - 1, SIG_NO_RECORD, "end tag"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    uint8_t& b = image[c.offset];
    // Inside the signature text stay inside the alphabet, so the record is still found.
    if (c.offset >= n + 4 + kKeyIdSize && c.offset < n + 4 + kKeyIdSize + kSignatureChars)
      b = static_cast<uint8_t>(b == '0' ? '1' : '0');
    else
      b = static_cast<uint8_t>(b == 'A' ? 'B' : (c.offset >= n + 4 && c.offset < n + 4 + kKeyIdSize) ? 'A' : b ^ 0x5A);
    EXPECT_EQ(Verify(image, {alpha_.publicRecord.data()}), c.expected) << c.what;
  }
}

TEST_F(SignedImages, BytesAddedBehindTheRecordsAreRejected) {
  // Two records of two keys, then something added behind them: the digest never sees it, so the
  // image must not pass for either key, at any length and across the chunk boundary.
  const std::vector<uint8_t> good = Signed(Signed(Content(kChunkSize - 100), alpha_), beta_);
  ASSERT_EQ(Verify(good, {alpha_.publicRecord.data()}), SIG_OK);
  for (size_t extra : {size_t(1), size_t(63), size_t(64), size_t(200)}) {
    std::vector<uint8_t> image = good;
    image.insert(image.end(), extra, 'V');
    EXPECT_EQ(Verify(image, {alpha_.publicRecord.data()}), SIG_BAD_SIGNATURE) << extra;
    EXPECT_EQ(Verify(image, {beta_.publicRecord.data()}), SIG_BAD_SIGNATURE) << extra;
  }
  // Bytes slipped in between the two records are refused too.
  std::vector<uint8_t> between = good;
  between.insert(between.begin() + static_cast<long>(kChunkSize - 100 + kRecordSize), 3, 'V');
  EXPECT_EQ(Verify(between, {beta_.publicRecord.data()}), SIG_BAD_SIGNATURE);
}

TEST_F(SignedImages, UnsignedAndForeignSignedImagesAreRejected) {
  EXPECT_EQ(Verify(Content(5000), {alpha_.publicRecord.data()}), SIG_NO_RECORD);
  EXPECT_EQ(Verify(Signed(Content(5000), beta_), {alpha_.publicRecord.data()}), SIG_NO_RECORD);
  EXPECT_EQ(Verify(Signed(Content(5000), beta_), {}), SIG_NO_RECORD);
}

TEST_F(SignedImages, AnyTrustedKeyAcceptsAndRecordsOfSeveralKeysCoexist) {
  std::vector<uint8_t> both = Signed(Signed(Content(3000), alpha_), beta_);
  EXPECT_EQ(both.size(), 3000 + 2 * kRecordSize);
  EXPECT_EQ(Verify(both, {alpha_.publicRecord.data()}), SIG_OK);
  EXPECT_EQ(Verify(both, {beta_.publicRecord.data()}), SIG_OK);
  EXPECT_EQ(Verify(Signed(Content(3000), beta_), {alpha_.publicRecord.data(), beta_.publicRecord.data()}), SIG_OK);
  // Signing again with the same key replaces its record instead of piling records up.
  std::vector<uint8_t> again = Signed(both, alpha_);
  EXPECT_EQ(again.size(), both.size());
  EXPECT_EQ(Verify(again, {alpha_.publicRecord.data()}), SIG_OK);
  EXPECT_EQ(Verify(again, {beta_.publicRecord.data()}), SIG_OK);
}

TEST_F(SignedImages, DamagedKeyRecordsAreReportedAsSuch) {
  std::vector<uint8_t> image = Signed(Content(1000), alpha_);
  auto resum = [](std::vector<uint8_t>& k) {
    uint32_t sum = KeyChecksum(k.data() + 4, k.size() - 4);
    for (int i = 0; i < 4; ++i) k[i] = static_cast<uint8_t>(sum >> (8 * i));
  };
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    bool fixChecksum;
    int expected;
  } cases[] = {
      {"checksum", [](std::vector<uint8_t>& k) { k[0] ^= 1; }, false, SIG_BAD_KEY},
      {"a byte of p", [](std::vector<uint8_t>& k) { k[k.size() - 100] ^= 1; }, false, SIG_BAD_KEY},
      {"total length too small", [](std::vector<uint8_t>& k) { k[4] = 34; k[5] = 0; }, false, SIG_BAD_KEY},
      {"total length too big", [](std::vector<uint8_t>& k) { k[4] = 0x8D; k[5] = 1; }, false, SIG_BAD_KEY},
      {"version 2", [](std::vector<uint8_t>& k) { k[6] = 2; }, true, SIG_KEY_VERSION},
      {"name length 22", [](std::vector<uint8_t>& k) { k[7] = 22; }, true, SIG_BAD_KEY},
      {"number longer than 64 bytes", [](std::vector<uint8_t>& k) { k[8 + k[7]] = 65; }, true, SIG_BAD_KEY},
      {"numbers overrun the record", [](std::vector<uint8_t>& k) { k[8 + k[7]] = 63; }, true, SIG_BAD_KEY},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key = alpha_.publicRecord;
    key.resize(kKeyRecordMax + 8, 0);  // room for lengths that point past the real record
    std::vector<uint8_t> real(key.begin(), key.begin() + alpha_.publicRecord.size());
    c.damage(real);
    if (c.fixChecksum) resum(real);
    std::copy(real.begin(), real.end(), key.begin());
    EXPECT_EQ(Verify(image, {key.data()}), c.expected) << c.what;
  }
  // A bad key further down the list does not spoil a key that already verified.
  std::vector<uint8_t> broken = alpha_.publicRecord;
  broken[0] ^= 1;
  EXPECT_EQ(Verify(image, {alpha_.publicRecord.data(), broken.data()}), SIG_OK);
}

// Keys are made ready once and kept: a key that shares the signer name (and so the key identifier) and
// the length of a trusted one but differs in a bit of y must still be checked as itself, before and after
// the trusted one, also when more keys pass by than are kept.
TEST_F(SignedImages, AKeyDifferingInAnyByteIsCheckedAsItself) {
  PublicKeyView view;
  ASSERT_EQ(ParseKeyRecord(alpha_.publicRecord.data(), &view), SIG_OK);
  BigNum p, q, g, y;
  BigFromBytes(p, view.number[0], view.numberLength[0]);
  BigFromBytes(q, view.number[1], view.numberLength[1]);
  BigFromBytes(g, view.number[2], view.numberLength[2]);
  BigFromBytes(y, view.number[3], view.numberLength[3]);
  const std::string name(reinterpret_cast<const char*>(view.name), view.nameLength);
  std::vector<std::vector<uint8_t>> lookalikes;
  for (uint32_t bit = 0; bit < 6; ++bit) {
    BigNum other = y;
    other.limb[0] ^= 1u << (3 * bit);
    lookalikes.push_back(zorsign::BuildKeyRecord(name, p, q, g, other));
    ASSERT_EQ(lookalikes.back().size(), alpha_.publicRecord.size());
  }
  const std::vector<uint8_t> image = Signed(Content(700), alpha_);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Verify(image, {alpha_.publicRecord.data()}), SIG_OK) << round;
    for (const auto& key : lookalikes) EXPECT_EQ(Verify(image, {key.data()}), SIG_BAD_SIGNATURE) << round;
    EXPECT_EQ(Verify(image, {beta_.publicRecord.data()}), SIG_NO_RECORD) << round;
  }
}

TEST_F(SignedImages, MissingKeysAndBuiltInKeyAbsence) {
  std::vector<uint8_t> image = Signed(Content(100), alpha_);
  EXPECT_EQ(Verify(image, {nullptr}), SIG_KEY_MISSING);
  EXPECT_EQ(VerifySignedBuffer(image.data(), image.size(), 0, nullptr, 1, 0), SIG_KEY_MISSING);
  // This test program is linked without a built-in key.
  ASSERT_EQ(BuiltInKeyRecord(), nullptr);
  EXPECT_EQ(VerifySignedBuffer(image.data(), image.size(), 1, nullptr, 0, 0), SIG_KEY_MISSING);
}

struct ScriptedReader {
  const std::vector<uint8_t>* data;
  size_t pos;
  size_t failAt;  // a read starting at or after this offset fails
};

int ScriptedRead(void* context, uint8_t* buffer, uint32_t length, uint32_t* got) {
  auto* r = static_cast<ScriptedReader*>(context);
  if (r->pos >= r->failAt) return 0;
  // Short reads of varying size exercise the carry between reads.
  size_t n = std::min<size_t>({length, r->data->size() - r->pos, 1 + (r->pos * 7) % 97});
  std::memcpy(buffer, r->data->data() + r->pos, n);
  r->pos += n;
  *got = static_cast<uint32_t>(n);
  return 1;
}

TEST_F(SignedImages, ShortReadsStillFindTheRecordAndReadFailuresAreReported) {
  std::vector<uint8_t> image = Signed(Content(20000), alpha_);
  const uint8_t* keys[] = {alpha_.publicRecord.data()};
  ScriptedReader whole{&image, 0, SIZE_MAX};
  EXPECT_EQ(VerifySignedStream(ScriptedRead, &whole, 0, keys, 1, 0), SIG_OK);
  ScriptedReader failing{&image, 0, 9000};
  EXPECT_EQ(VerifySignedStream(ScriptedRead, &failing, 0, keys, 1, 0), SIG_READ_ERROR);
}

TEST_F(SignedImages, SigningRefusesImagesWhoseTailWouldBeLost) {
  std::vector<uint8_t> image = Signed(Content(300), alpha_);
  image.push_back('x');  // bytes after the record that are not a record
  std::vector<uint8_t> before = image;
  std::string error;
  EXPECT_FALSE(zorsign::SignImage(image, beta_, Seeded(9), &error));
  EXPECT_EQ(image, before);
  EXPECT_FALSE(error.empty());
}

TEST_F(SignedImages, KeyFilesRoundTripAndMismatchedHalvesAreRefused) {
  KeyPair back;
  std::string error;
  ASSERT_TRUE(zorsign::ParseKeyFile(zorsign::FormatKeyFile(alpha_), &back, &error)) << error;
  EXPECT_EQ(back.publicRecord, alpha_.publicRecord);
  EXPECT_EQ(Verify(Signed(Content(77), back), {alpha_.publicRecord.data()}), SIG_OK);
  KeyPair mixed = alpha_;
  mixed.x = beta_.x;
  EXPECT_FALSE(zorsign::ParseKeyFile(zorsign::FormatKeyFile(mixed), &back, &error));
  EXPECT_FALSE(zorsign::ParseKeyFile("not a key\n", &back, &error));
}

}  // namespace
