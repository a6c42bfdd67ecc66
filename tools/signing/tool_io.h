// Whole-file reading and writing and the system randomness for the signing tools (host tools use
// the C++ library directly; they never run inside the scanner).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/signing/signing_keys.h"

namespace zorsign {

// Returns false when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
// Writes through a temporary file renamed over the target, so an interrupted run leaves the old file.
// Returns false when the file cannot be written.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data);
// The same for a private key: the file is readable and writable by its owner only, whatever the
// umask, and its bytes are written only after the permissions are narrowed.
bool WriteSecretFile(const std::string& path, const std::vector<uint8_t>& data);
// Reads and parses a private key file; on failure prints "TOOL: PATH: why" to standard error.
bool LoadKeyFile(const char* tool, const std::string& path, KeyPair* key);
// Randomness from the system's random device.
RandomSource SystemRandom();

}  // namespace zorsign
