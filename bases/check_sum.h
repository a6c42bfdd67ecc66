// The engine checksum used by records, block checks and base code, and its prefix tables.
#pragma once
#include <cstdint>

namespace zorbase {

// Continues a checksum over n more bytes. `done` is the number of bytes already summed into h,
// because the first four bytes of a run mix differently from the rest.
inline uint32_t CheckSumContinue(uint32_t h, uint32_t done, const uint8_t* data, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && done + i < 4; ++i) h = h ^ (h << 8) ^ data[i];
  for (; i < n; ++i) h = h ^ (h << 1) ^ data[i];
  return h;
}

// CheckSum of n bytes: for the first four bytes h = h ^ (h << 8) ^ b, then h = h ^ (h << 1) ^ b.
// "abc" gives 0x616260.
inline uint32_t CheckSum(const uint8_t* data, uint32_t n) { return CheckSumContinue(0, 0, data, n); }

// Entries of a prefix table: entry k holds CheckSum of the first k bytes of a 256-byte run.
constexpr int kPrefixEntries = 257;

// Fills table[0..256] with the checksum of the first 0..256 bytes of page, so that a check of any
// length up to 256 at the start of the page is one lookup.
void BuildCheckSumPrefix(const uint8_t* page, uint32_t table[kPrefixEntries]);

}  // namespace zorbase
