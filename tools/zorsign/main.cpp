// zorsign: signs package files (bases, the set file, the executable) by appending a signature record,
// checks them, and writes the vendor key file.
//
//   zorsign --key KEYFILE FILE...                         sign each file in place
//   zorsign --check PUBRECORD FILE...                     exit 0 when every file verifies with the key
//   zorsign --key KEYFILE --vendor OUT PUBRECORD...       write and sign a vendor key file (QEB.VND)
#include <cstdio>
#include <string>
#include <vector>

#include "platform/signature.h"
#include "tools/signing/signing_keys.h"
#include "tools/signing/tool_io.h"

using namespace zorsign;

static int Usage() {
  std::fprintf(stderr,
               "usage: zorsign --key KEYFILE FILE...\n"
               "       zorsign --check PUBRECORD FILE...\n"
               "       zorsign --key KEYFILE --vendor OUT PUBRECORD...\n");
  return 2;
}

static bool SignFile(const std::string& path, const KeyPair& key, const RandomSource& random) {
  std::vector<uint8_t> image;
  std::string error;
  if (!ReadWholeFile(path, &image)) {
    std::fprintf(stderr, "zorsign: %s: cannot read\n", path.c_str());
    return false;
  }
  if (!SignImage(image, key, random, &error)) {
    std::fprintf(stderr, "zorsign: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (!WriteWholeFile(path, image)) {
    std::fprintf(stderr, "zorsign: %s: cannot write\n", path.c_str());
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  std::string keyPath, checkRecord, vendorOut;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--key" || arg == "--check" || arg == "--vendor") {
      if (i + 1 >= argc) return Usage();
      (arg == "--key" ? keyPath : arg == "--check" ? checkRecord : vendorOut) = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return Usage();

  if (!checkRecord.empty()) {
    std::vector<uint8_t> record, image;
    // The record's own length word must lie inside what was read: the check reads that many bytes.
    if (!ReadWholeFile(checkRecord, &record) || record.size() < zorsig::kKeyRecordMin ||
        record.size() < size_t(record[4] | (record[5] << 8))) {
      std::fprintf(stderr, "zorsign: %s: cannot read the public key record\n", checkRecord.c_str());
      return 1;
    }
    const uint8_t* keys[] = {record.data()};
    int failed = 0;
    for (const std::string& f : files) {
      int rc = ReadWholeFile(f, &image) ? zorsig::VerifySignedBuffer(image.data(), image.size(), 0, keys, 1, 0)
                                        : SIG_CANT_OPEN;
      if (rc != SIG_OK) {
        std::fprintf(stderr, "zorsign: %s: signature check failed (%d)\n", f.c_str(), rc);
        failed = 1;
      }
    }
    return failed;
  }

  KeyPair key;
  if (keyPath.empty()) return Usage();
  if (!LoadKeyFile("zorsign", keyPath, &key)) return 1;
  RandomSource random = SystemRandom();
  if (!vendorOut.empty()) {
    std::vector<std::vector<uint8_t>> records;
    for (const std::string& f : files) {
      std::vector<uint8_t> r;
      zorsig::PublicKeyView view;
      if (!ReadWholeFile(f, &r) || r.size() < zorsig::kKeyRecordMin ||
          zorsig::ParseKeyRecord(r.data(), &view) != SIG_OK || view.totalLength != r.size()) {
        std::fprintf(stderr, "zorsign: %s: not a valid public key record\n", f.c_str());
        return 1;
      }
      records.push_back(r);
    }
    if (!WriteWholeFile(vendorOut, BuildVendorKeyFile(records))) {
      std::fprintf(stderr, "zorsign: %s: cannot write\n", vendorOut.c_str());
      return 1;
    }
    return SignFile(vendorOut, key, random) ? 0 : 1;
  }
  int failed = 0;
  for (const std::string& f : files)
    if (!SignFile(f, key, random)) failed = 1;
  return failed;
}
