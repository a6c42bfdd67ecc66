// The front-end heap: first fit over arenas of host memory, each carved into blocks with a header
// that links them in address order and, for free blocks, in a free list.
#include "platform/heap.h"

#include <sys/mman.h>

#include <cassert>
#include <cstring>

#include "platform/host_calls.h"
#include "platform/messages.h"

namespace {

// Header directly in front of every user area. Field order is fixed; in the i386 world it is 24 bytes.
struct BlockHeader {
  BlockHeader* prev;      // previous block in address order, null for the first block of an arena
  BlockHeader* next;      // next block in address order
  uint32_t size;          // usable bytes after the header
  BlockHeader* prevFree;  // free list links (the arena's first block heads the list, free or not)
  BlockHeader* nextFree;
  uint32_t inUse;         // 1 while the block is handed out
};

// Header at the start of every arena; the first block header follows it.
struct ArenaHeader {
  uint32_t handle;      // host block number (stands for the DPMI block handle)
  uint32_t arenaSize;   // bytes of the whole arena
  ArenaHeader* next;    // arena list in creation order
  BlockHeader* first;   // first block of this arena
};

#if defined(__i386__)
static_assert(sizeof(BlockHeader) == 24, "block header is six 32-bit fields");
static_assert(offsetof(BlockHeader, size) == 8 && offsetof(BlockHeader, inUse) == 20, "header layout");
static_assert(sizeof(ArenaHeader) == 16, "arena header is four 32-bit fields");
#endif
static_assert(sizeof(BlockHeader) % 8 == 0 && sizeof(ArenaHeader) % 8 == 0,
              "headers keep user areas 8-byte aligned");

constexpr uint32_t kBlockHeader = sizeof(BlockHeader);
constexpr uint32_t kArenaHeader = sizeof(ArenaHeader);

ArenaHeader* gArenaHead = nullptr;
ArenaHeader* gArenaTail = nullptr;
uint32_t gArenaCount = 0;

BlockHeader* HeaderOf(const void* p) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockHeader);
}
void* UserAreaOf(BlockHeader* b) { return reinterpret_cast<char*>(b) + kBlockHeader; }

// Takes a block that is free and at least s bytes: splits off the rest when it is larger than s plus a
// header, and unlinks the block from the free list unless it heads the list.
void* TakeBlock(BlockHeader* b, uint32_t s, bool isFirst) {
  assert(!b->inUse && b->size >= s);
  if (b->size > s + kBlockHeader) {
    BlockHeader* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) + kBlockHeader + s);
    rest->size = b->size - s - kBlockHeader;
    rest->inUse = 0;
    rest->prev = b;
    rest->next = b->next;
    if (b->next != nullptr) b->next->prev = rest;
    b->next = rest;
    rest->prevFree = b;
    rest->nextFree = b->nextFree;
    if (b->nextFree != nullptr) b->nextFree->prevFree = rest;
    b->nextFree = rest;
    b->size = s;
  }
  if (!isFirst) {
    if (b->prevFree != nullptr) b->prevFree->nextFree = b->nextFree;
    if (b->nextFree != nullptr) b->nextFree->prevFree = b->prevFree;
    b->prevFree = b->nextFree = nullptr;
  }
  b->inUse = 1;
  return UserAreaOf(b);
}

void* AllocateFromArena(ArenaHeader* arena, uint32_t s) {
  for (BlockHeader* b = arena->first; b != nullptr; b = b->nextFree) {
    if (b->inUse || b->size < s) continue;
    return TakeBlock(b, s, b == arena->first);
  }
  return nullptr;
}

// Obtains a new arena of the given size from the host and appends it to the arena list.
ArenaHeader* NewArena(uint32_t arenaSize) {
  void* memory = HostCallTable().mmap(arenaSize);
  if (memory == MAP_FAILED || memory == nullptr) return nullptr;
  ArenaHeader* arena = static_cast<ArenaHeader*>(memory);
  arena->handle = ++gArenaCount;
  arena->arenaSize = arenaSize;
  arena->next = nullptr;
  BlockHeader* first = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(arena) + kArenaHeader);
  first->prev = first->next = nullptr;
  first->prevFree = first->nextFree = nullptr;
  first->size = arenaSize - kArenaHeader - kBlockHeader;
  first->inUse = 0;
  arena->first = first;
  if (gArenaTail != nullptr) gArenaTail->next = arena; else gArenaHead = arena;
  gArenaTail = arena;
  return arena;
}

}  // namespace

const uint32_t HEAP_BLOCK_HEADER_SIZE = kBlockHeader;
const uint32_t HEAP_ARENA_HEADER_SIZE = kArenaHeader;

uint32_t HeapUsableSizeFor(uint32_t n) {
  uint64_t s = (static_cast<uint64_t>(n) + kBlockHeader + 7) & ~static_cast<uint64_t>(7);
  return s > 0xFFFFFFF0u ? 0 : static_cast<uint32_t>(s);
}

void* MemAlloc(uint32_t n) {
  if (n == 0) return nullptr;
  uint32_t s = HeapUsableSizeFor(n);
  // Too large to describe in one arena: no host could give it anyway.
  if (s == 0 || s > 0xFFFFFFFFu - kArenaHeader - kBlockHeader) {
    PlatformMessage("Malloc(DPMIAllocMem) Error\n");
    return nullptr;
  }
  for (ArenaHeader* a = gArenaHead; a != nullptr; a = a->next) {
    if (void* p = AllocateFromArena(a, s)) return p;
  }
  uint32_t arenaSize = s + kArenaHeader + kBlockHeader;
  if (arenaSize < HEAP_MIN_ARENA_SIZE) arenaSize = HEAP_MIN_ARENA_SIZE;
  ArenaHeader* arena = NewArena(arenaSize);
  if (arena == nullptr) {
    PlatformMessage("Malloc(DPMIAllocMem) Error\n");
    return nullptr;
  }
  void* p = AllocateFromArena(arena, s);
  if (p == nullptr) PlatformMessage("Malloc Error\n");
  return p;
}

void MemFree(void* p) {
  if (p == nullptr) return;
  BlockHeader* h = HeaderOf(p);
  if (!h->inUse) return;  // freed twice: the second time changes nothing
  h->inUse = 0;
  if (h->prev != nullptr) {
    // Insert after the nearest preceding free block, or after the first block, which is always listed.
    BlockHeader* q = h->prev;
    while (q->prev != nullptr && q->inUse) q = q->prev;
    h->prevFree = q;
    h->nextFree = q->nextFree;
    if (q->nextFree != nullptr) q->nextFree->prevFree = h;
    q->nextFree = h;
  }
  BlockHeader* n = h->next;
  if (n != nullptr && !n->inUse && h->nextFree == n) {
    h->size += n->size + kBlockHeader;
    h->next = n->next;
    if (n->next != nullptr) n->next->prev = h;
    h->nextFree = n->nextFree;
    if (n->nextFree != nullptr) n->nextFree->prevFree = h;
  }
}

char* MemStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  if (length >= 0xFFFF0000u) return nullptr;
  char* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(length + 1)));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

uint32_t HeapArenaCount() { return gArenaCount; }
uint32_t HeapLastArenaSize() { return gArenaTail != nullptr ? gArenaTail->arenaSize : 0; }

uint32_t HeapBlockUsableSize(const void* p) {
  if (p == nullptr) return 0;
  BlockHeader* h = HeaderOf(p);
  return h->inUse ? h->size : 0;
}

bool HeapCheck() {
  for (ArenaHeader* a = gArenaHead; a != nullptr; a = a->next) {
    char* end = reinterpret_cast<char*>(a) + a->arenaSize;
    if (a->first->prev != nullptr) return false;
    uint32_t freeBlocks = 0;
    for (BlockHeader* b = a->first; b != nullptr; b = b->next) {
      char* after = reinterpret_cast<char*>(b) + kBlockHeader + b->size;
      if (b->next != nullptr ? reinterpret_cast<char*>(b->next) != after : after != end) return false;
      if (b->next != nullptr && b->next->prev != b) return false;
      if (!b->inUse && b != a->first) ++freeBlocks;
    }
    uint32_t listed = 0;
    BlockHeader* last = a->first;
    for (BlockHeader* b = a->first->nextFree; b != nullptr; b = b->nextFree) {
      if (b->inUse || b->prevFree != last || b <= last) return false;
      last = b;
      ++listed;
    }
    if (listed != freeBlocks) return false;
  }
  return true;
}
