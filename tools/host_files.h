// Whole-file reads and writes for the host tools, which work on host paths in the build tree
// (the scanner's DOS-path platform layer is not involved).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbase {

// Returns true and the file's bytes, or false with error "PATH: cannot read".
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes bytes to path through a temporary file renamed into place, so a failed build never
// leaves a half-written base behind. Returns true, or false with error.
bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zorbase
