/* The heap of the zlib objects linked into this base (inflate's state and window): blocks of the engine's
   _New list, so whatever a procedure leaves allocated is freed with the top-level object at the latest.
   This module comes before the zlib module, which links against these two publics. */
#include "base_api.h"

typedef __SIZE_TYPE__ size_t;

void* malloc(size_t n) { return New((u32)n); }

void free(void* block) {
  if (block) Delete(block);
}
