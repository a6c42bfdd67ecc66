// Tests of the front-end heap: size arithmetic, double free, big arenas, reuse, merging, exhaustion.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/host_calls.h"
#include "platform/messages.h"

namespace {

// One row of the size table: the bytes asked for and the figure the heap must report for them,
// which counts the header too. On i386 a request of 9 gives 9 + 24 = 33, rounded up to 40, while
// 1000 + 24 = 1024 is already a multiple of 8.
struct SizeCase {
  uint32_t request;
  uint32_t usable;
};

#if defined(__i386__)
// 24-byte headers: usable = request + 24 rounded up to 8.
const SizeCase kSizes[] = {{1, 32}, {8, 32}, {9, 40}, {16, 40}, {17, 48}, {1000, 1024}};
constexpr uint32_t kBigRequest = 300000, kBigArena = 300064;  // 300024 usable + 40 of headers
#else
// The same fields at their natural size: a 48-byte block header, a 24-byte arena header.
const SizeCase kSizes[] = {{1, 56}, {8, 56}, {9, 64}, {16, 64}, {17, 72}, {1000, 1048}};
// 300000 + 48 = 300048 needs no rounding; one more block header and the arena header add 48 + 24 =
// 72, giving 300120.
constexpr uint32_t kBigRequest = 300000, kBigArena = 300120;
#endif

TEST(Heap, UsableSizesFollowTheHeaderArithmetic) {
  for (const SizeCase& c : kSizes) {
    void* p = MemAlloc(c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(HeapUsableSizeFor(c.request), c.usable) << c.request;
    EXPECT_EQ(HeapBlockUsableSize(p), c.usable) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
    MemFree(p);
  }
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_TRUE(HeapCheck());
}

TEST(Heap, SecondFreeOfABlockChangesNothing) {
  void* p = MemAlloc(100);
  MemFree(p);
  MemFree(p);
  MemFree(nullptr);
  ASSERT_TRUE(HeapCheck());
  // p was the first fit for 100 bytes, so once freed it is the first fit again. Had the second
  // free listed the block twice, r could come back equal to q.
  void* q = MemAlloc(100);
  void* r = MemAlloc(100);
  EXPECT_EQ(q, p);  // first fit takes the freed block again
  EXPECT_NE(r, q);  // and hands it out only once
  MemFree(q);
  MemFree(r);
  EXPECT_TRUE(HeapCheck());
}

TEST(Heap, BigRequestGetsAnArenaOfItsOwnSizePlusHeaders) {
  // Arenas outlive the test that caused them, so only the difference from this count means
  // anything.
  uint32_t before = HeapArenaCount();
  void* p = MemAlloc(kBigRequest);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapArenaCount(), before + 1);
  EXPECT_EQ(HeapLastArenaSize(), kBigArena);
  std::memset(p, 0xAB, kBigRequest);  // the whole block is usable
  MemFree(p);
  EXPECT_TRUE(HeapCheck());
}

TEST(Heap, AllocateFreeLoopDoesNotGrowArenas) {
  std::vector<void*> blocks;
  auto round = [&] {
    // Seven sizes a round: 1, 4, 13, 40, 121, 364 and 1093; the next, 3280, is past the limit.
    for (uint32_t n = 1; n <= 2048; n = n * 3 + 1) blocks.push_back(MemAlloc(n));
    for (void* p : blocks) MemFree(p);
    blocks.clear();
  };
  // The first round may still need a new arena, so the count to hold is taken after it.
  round();
  uint32_t arenas = HeapArenaCount();
  for (int i = 0; i < 500; ++i) round();
  EXPECT_EQ(HeapArenaCount(), arenas);
  EXPECT_TRUE(HeapCheck());
}

TEST(Heap, FreedNeighbourMergesIntoTheBlockBeforeIt) {
  // Fill the holes earlier tests left until three blocks in a row sit side by side.
  const uint32_t step = HeapUsableSizeFor(64) + HEAP_BLOCK_HEADER_SIZE;
  std::vector<char*> blocks;
  size_t first = 0;
  for (;;) {
    blocks.push_back(static_cast<char*>(MemAlloc(64)));
    ASSERT_LT(blocks.size(), 100000u);
    size_t n = blocks.size();
    // The third block stays allocated, so the free space made below ends where b ends.
    if (n >= 3 && blocks[n - 2] == blocks[n - 3] + step && blocks[n - 1] == blocks[n - 2] + step) {
      first = n - 3;
      break;
    }
  }
  char* a = blocks[first];
  char* b = blocks[first + 1];
  MemFree(b);
  MemFree(a);  // a merges with the free b that follows it
  ASSERT_TRUE(HeapCheck());
  // On i386 this is 88 * 2 + 24 = 200: b's header becomes part of the space. Asking for 200 - 24 =
  // 176 bytes then needs all of it, which neither block could supply alone.
  uint32_t merged = HeapUsableSizeFor(64) * 2 + HEAP_BLOCK_HEADER_SIZE;
  void* d = MemAlloc(merged - HEAP_BLOCK_HEADER_SIZE);
  EXPECT_EQ(d, a);
  EXPECT_EQ(HeapBlockUsableSize(d), merged);
  MemFree(d);
  // a and b were already released, and b's old address now lies inside the merged block.
  for (size_t i = 0; i < blocks.size(); ++i)
    if (i != first && i != first + 1) MemFree(blocks[i]);
  EXPECT_TRUE(HeapCheck());
}

TEST(Heap, RandomTrafficKeepsBlocksApartAndListsSound) {
  // The fixed seed makes a failing sequence repeat exactly.
  std::mt19937 random(1234);
  struct Live { unsigned char* p; uint32_t n; unsigned char fill; };
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    // About two steps in three allocate, so the live set keeps growing while holes open up among
    // its blocks.
    if (live.empty() || random() % 3 != 0) {
      uint32_t n = 1 + random() % 3000;
      auto* p = static_cast<unsigned char*>(MemAlloc(n));
      ASSERT_NE(p, nullptr);
      unsigned char fill = static_cast<unsigned char>(step);
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      size_t i = random() % live.size();
      for (uint32_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].fill) << "block overwritten";
      MemFree(live[i].p);
      live.erase(live.begin() + static_cast<long>(i));
    }
  }
  EXPECT_TRUE(HeapCheck());
  for (const Live& l : live) MemFree(l.p);
  EXPECT_TRUE(HeapCheck());
}

std::string gHeapMessages;

TEST(Heap, HostRefusingMemoryGivesNullAndTheMessage) {
  gHeapMessages.clear();
  PlatformMessageSink saved = SetPlatformMessageSink([](const char* text) { gHeapMessages += text; });
  {
    ScopedHostCall<void* (*)(size_t)> noMemory(&HostCalls::mmap, [](size_t) { return MAP_FAILED; });
    // The request has to exceed any free block earlier tests left, or the heap could serve it
    // without asking the host.
    EXPECT_EQ(MemAlloc(1u << 20), nullptr);
  }
  SetPlatformMessageSink(saved);
  EXPECT_EQ(gHeapMessages, "Malloc(DPMIAllocMem) Error\n");
  EXPECT_TRUE(HeapCheck());
}

}  // namespace
