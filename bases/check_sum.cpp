// Prefix tables of the engine checksum.
#include "bases/check_sum.h"

namespace zorbase {

void BuildCheckSumPrefix(const uint8_t* page, uint32_t table[kPrefixEntries]) {
  uint32_t h = 0;
  table[0] = 0;
  for (int i = 0; i < 4; ++i) {
    h = h ^ (h << 8) ^ page[i];
    table[i + 1] = h;
  }
  for (int i = 4; i < kPrefixEntries - 1; ++i) {
    h = h ^ (h << 1) ^ page[i];
    table[i + 1] = h;
  }
}

}  // namespace zorbase
