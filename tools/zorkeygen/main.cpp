// zorkeygen: makes a signing key pair for the package, or exports the public half of an existing one
// as a key record or as the C++ source of the programs' built-in key.
//
//   zorkeygen --out KEYFILE [--name NAME]          new key pair (private key file, keep it secret)
//   zorkeygen --key KEYFILE --public-record FILE   the 35..396-byte public key record
//   zorkeygen --key KEYFILE --builtin-source FILE  a .cpp defining zor_builtin_key_record
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/signing/signing_keys.h"
#include "tools/signing/tool_io.h"

using namespace zorsign;

static int Usage() {
  std::fprintf(stderr,
               "usage: zorkeygen --out KEYFILE [--name NAME]\n"
               "       zorkeygen --key KEYFILE [--public-record FILE] [--builtin-source FILE]\n");
  return 2;
}

int main(int argc, char** argv) {
  std::string out, keyPath, name, publicRecord, builtinSource;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--out") out = value;
    else if (arg == "--key") keyPath = value;
    else if (arg == "--name") name = value;
    else if (arg == "--public-record") publicRecord = value;
    else if (arg == "--builtin-source") builtinSource = value;
    else return Usage();
  }
  KeyPair key;
  if (!out.empty()) {
    RandomSource random = SystemRandom();
    if (name.empty()) {
      uint8_t tag[8];
      random(tag, sizeof tag);
      name = "ZOR-" + ToHex(tag, sizeof tag) + " package signing key";
    }
    std::string error;
    if (!GenerateKeyPair(name, random, &key, &error)) {
      std::fprintf(stderr, "zorkeygen: %s\n", error.c_str());
      return 1;
    }
    std::string text = FormatKeyFile(key);
    if (!WriteSecretFile(out, std::vector<uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "zorkeygen: %s: cannot write the key file\n", out.c_str());
      return 1;
    }
  } else if (keyPath.empty() || !LoadKeyFile("zorkeygen", keyPath, &key)) {
    return keyPath.empty() ? Usage() : 1;
  }
  if (!publicRecord.empty() && !WriteWholeFile(publicRecord, key.publicRecord)) {
    std::fprintf(stderr, "zorkeygen: %s: cannot write the public key record\n", publicRecord.c_str());
    return 1;
  }
  if (!builtinSource.empty()) {
    std::string text = BuiltInKeySource(key.publicRecord);
    if (!WriteWholeFile(builtinSource, std::vector<uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "zorkeygen: %s: cannot write the source\n", builtinSource.c_str());
      return 1;
    }
  }
  return 0;
}
