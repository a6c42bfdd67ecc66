// VerifyFileSignature on files on disk, opened through the platform's file layer by DOS path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "platform/signature.h"
#include "tests/common/scratch_folder.h"
#include "tools/signing/signing_keys.h"

namespace fs = std::filesystem;

namespace {

// A file that another process replaces after it was first opened: the open call of the platform
// swaps in other bytes from the second open of that host path on.
struct SwapAfterFirstOpen {
  // The members are static because the host call table takes a plain function pointer, so Open has
  // no object to read from. A test must set hostPath and replacement and put opens back to 0
  // before it installs Open.
  static std::string hostPath;
  static std::vector<uint8_t> replacement;
  static int opens;
  static int Open(const char* path, int flags, mode_t mode) {
    // The counter moves on only when the path matches, since && skips opens++ for other files. The
    // first matching open sees 0 and goes straight through, the second sees 1 and swaps the bytes,
    // and a third sees 2 and leaves the replacement in place.
    if (hostPath == path && opens++ == 1) {
      // The unnamed stream is destroyed at the end of this statement, so the new bytes are flushed
      // and closed before the real open below.
      std::ofstream(hostPath, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(replacement.data()), replacement.size());
    }
    // Forwards to the default open and not to the installed one, which would lead back into this
    // function.
    return HostCallDefaults().open(path, flags, mode);
  }
};
std::string SwapAfterFirstOpen::hostPath;
std::vector<uint8_t> SwapAfterFirstOpen::replacement;
int SwapAfterFirstOpen::opens = 0;

class SignedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.path();
    // The generator is shared by pointer because copying random_ copies the lambda. A generator
    // held by value would be duplicated too, and the copies would hand out the same bytes. The
    // fixed seed makes keys and signatures repeatable.
    auto rng = std::make_shared<std::mt19937_64>(99);
    random_ = [rng](uint8_t* out, size_t n) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((*rng)());
    };
    std::string error;
    ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-file-test-key used by the file tests", random_, &key_, &error));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a file and returns its DOS path (drive C: is the host root by default).
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A host path /tmp/x/GOOD.QBC becomes C:\tmp\x\GOOD.QBC once the loop has turned the slashes
    // round.
    std::string dos = "C:" + p.string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    return dos;
  }
  // Fills n bytes with a fixed pattern and signs them in place with key_. The shifted index makes
  // neighbouring 256-byte blocks differ, so a block read twice or out of order would change the
  // content. A signing failure is reported with EXPECT because ASSERT can't be used in a function
  // that returns a value.
  std::vector<uint8_t> SignedContent(size_t n) {
    std::vector<uint8_t> image(n);
    for (size_t i = 0; i < n; ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 7));
    std::string error;
    EXPECT_TRUE(zorsign::SignImage(image, key_, random_, &error)) << error;
    return image;
  }
  // Checks against the fixture's public key alone, so a file signed with another key finds no
  // match here.
  int Verify(const std::string& path) {
    const uint8_t* keys[] = {key_.publicRecord.data()};
    return VerifyFileSignature(path.c_str(), 0, keys, 1, 0);
  }

  ScratchFolder scratch_{"zor-sigfile"};  // removed with the fixture
  fs::path dir_;
  zorsign::RandomSource random_;
  zorsign::KeyPair key_;
};

TEST_F(SignedFiles, EachKindOfFileGetsItsCode) {
  std::vector<uint8_t> good = SignedContent(2 * zorsig::kChunkSize + 100);
  // Two full chunks and 100 bytes more, so the check has to carry its state over several reads and
  // finish with a short one.
  std::vector<uint8_t> changed = good;
  changed[2 * zorsig::kChunkSize + 99] ^= 1;  // the last content byte, in the third read
  std::vector<uint8_t> unsigned_(5000, 'x');
  EXPECT_EQ(Verify(Write("GOOD.QBC", good)), SIG_OK);
  EXPECT_EQ(Verify(Write("CHANGED.QBC", changed)), SIG_BAD_SIGNATURE);
  EXPECT_EQ(Verify(Write("PLAIN.QBC", unsigned_)), SIG_NO_RECORD);
  EXPECT_EQ(Verify(Write("EMPTY.QBC", {})), SIG_NO_RECORD);
  // This path bypasses Write, so no file is created and the forward slashes after C: stay.
  EXPECT_EQ(Verify("C:" + (dir_ / "MISSING.QBC").string()), SIG_CANT_OPEN);
  EXPECT_EQ(VerifyFileSignature(nullptr, 0, nullptr, 0, 0), SIG_BAD_PATH);
}

TEST_F(SignedFiles, VendorKeyFilesGiveTheirKeysOnlyWhenTrusted) {
  zorsign::KeyPair vendor;
  std::string error;
  ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-vendor-key-one for the vendor file test", random_, &vendor, &error));
  std::vector<uint8_t> container = zorsign::BuildVendorKeyFile({vendor.publicRecord, key_.publicRecord});
  // SignImage changes the buffer it is given, so each signer gets its own copy of the same
  // container.
  std::vector<uint8_t> signedByUs = container, signedByVendor = container;
  ASSERT_TRUE(zorsign::SignImage(signedByUs, key_, random_, &error));
  ASSERT_TRUE(zorsign::SignImage(signedByVendor, vendor, random_, &error));
  std::vector<std::vector<uint8_t>> keys;
  ASSERT_EQ(ReadVendorKeyFile(Write("QEB.VND", signedByUs).c_str(), key_.publicRecord.data(), &keys), SIG_OK);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], vendor.publicRecord);
  EXPECT_EQ(keys[1], key_.publicRecord);
  // A vendor key then verifies a base signed with it.
  std::vector<uint8_t> base(700, 'b');
  ASSERT_TRUE(zorsign::SignImage(base, vendor, random_, &error));
  std::string basePath = Write("VENDOR.QBC", base);
  // The key just read from the container is the sole key passed, so SIG_OK can't come from key_.
  const uint8_t* extra[] = {keys[0].data()};
  EXPECT_EQ(VerifyFileSignature(basePath.c_str(), 0, extra, 1, 0), SIG_OK);

  // keys still holds the two entries of the successful call, so finding it empty afterwards shows
  // that a refused file clears the caller's list.
  EXPECT_EQ(ReadVendorKeyFile(Write("OTHER.VND", signedByVendor).c_str(), key_.publicRecord.data(), &keys),
            SIG_NO_RECORD);
  EXPECT_TRUE(keys.empty());
  // The container is cut before it is signed, so its signature is valid and the refusal has to
  // come from parsing the contents.
  std::vector<uint8_t> truncated(container.begin(), container.end() - 10);  // count says 2, one is cut short
  ASSERT_TRUE(zorsign::SignImage(truncated, key_, random_, &error));
  EXPECT_EQ(ReadVendorKeyFile(Write("SHORT.VND", truncated).c_str(), key_.publicRecord.data(), &keys), SIG_BAD_KEY);
  EXPECT_TRUE(keys.empty());
}

// The keys come from the bytes that were verified, not from a file put in place after the check.
TEST_F(SignedFiles, VendorKeysComeFromTheBytesThatWereVerified) {
  zorsign::KeyPair vendor, intruder;
  std::string error;
  ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-vendor-key-two for the swapped file test", random_, &vendor, &error));
  ASSERT_TRUE(zorsign::GenerateKeyPair("ZOR-intruder-key that nobody has signed", random_, &intruder, &error));
  std::vector<uint8_t> genuine = zorsign::BuildVendorKeyFile({vendor.publicRecord});
  ASSERT_TRUE(zorsign::SignImage(genuine, key_, random_, &error));
  std::string path = Write("SWAP.VND", genuine);
  // Open compares whole strings, so this must be the host form of the path, while
  // ReadVendorKeyFile gets the DOS form.
  SwapAfterFirstOpen::hostPath = (dir_ / "SWAP.VND").string();
  // The replacement is well formed but unsigned. A reader that verified one open and parsed
  // another would return the intruder's key.
  SwapAfterFirstOpen::replacement = zorsign::BuildVendorKeyFile({intruder.publicRecord});
  SwapAfterFirstOpen::opens = 0;
  std::vector<std::vector<uint8_t>> keys;
  int rc;
  {
    // The hook is installed for this block alone, and rc is declared outside so that the checks
    // run after it is gone.
    ScopedHostCall<decltype(HostCalls::open)> swap(&HostCalls::open, &SwapAfterFirstOpen::Open);
    rc = ReadVendorKeyFile(path.c_str(), key_.publicRecord.data(), &keys);
  }
  EXPECT_EQ(rc, SIG_OK);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], vendor.publicRecord);
}

}  // namespace
