// Page-aligned memory for the sections of linked base code: read+write while the linker fills and
// relocates it, then read+execute for code (never writable and executable at the same time).
#pragma once
#include <cstddef>

// Returns read+write pages holding at least size bytes (size 0 counts as 1), or null.
void* CodeMemoryAlloc(size_t size);
// Switches the pages of a block from CodeMemoryAlloc to read+execute (executable != 0) or read+write.
// Returns 1, or 0 when the host refused.
int CodeMemoryProtect(void* block, size_t size, int executable);
// Returns the pages to the host; null is ignored. size is the size given to CodeMemoryAlloc.
void CodeMemoryFree(void* block, size_t size);
// The page size the blocks are rounded to.
size_t CodeMemoryPageSize();
