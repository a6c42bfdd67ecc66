// The front-end heap: a first-fit allocator that carves large host memory arenas into blocks.
// The scanning engine and the C++ runtime keep their own heap; blocks never move between the two.
#pragma once
#include <cstddef>
#include <cstdint>

// Size of the header in front of every block: 24 bytes in the i386 world (six 32-bit fields), the
// natural size of the same six fields (four pointers, two 32-bit words) in the native world.
extern const uint32_t HEAP_BLOCK_HEADER_SIZE;
// Size of the header at the start of every arena (16 bytes in the i386 world).
extern const uint32_t HEAP_ARENA_HEADER_SIZE;
// Smallest arena taken from the host: 256 KB.
constexpr uint32_t HEAP_MIN_ARENA_SIZE = 0x40000;

// Returns a block of at least n bytes, or null (n = 0, or the host gives no more memory: then
// "Malloc(DPMIAllocMem) Error\n" or "Malloc Error\n" is printed).
void* MemAlloc(uint32_t n);
// Frees a block from MemAlloc. Null and blocks already free are ignored.
void MemFree(void* p);
// Copies text into a new heap block. Returns null when text is null or memory is short.
char* MemStrDup(const char* text);

// Introspection, for tests and diagnostics.
// Usable size the allocator reserves for a request of n bytes (n + header, rounded up to 8).
uint32_t HeapUsableSizeFor(uint32_t n);
// Number of arenas taken from the host so far (arenas are never returned).
uint32_t HeapArenaCount();
// Size in bytes of the most recently created arena, 0 when there is none.
uint32_t HeapLastArenaSize();
// Usable size of a block in use, 0 for null or a block not in use.
uint32_t HeapBlockUsableSize(const void* p);
// Walks every arena and checks the links, sizes and free list; returns true when all hold.
bool HeapCheck();
