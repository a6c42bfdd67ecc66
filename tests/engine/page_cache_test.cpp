// The page cache: growth, reads at and past the end, truncation, LRU reuse with write-back in runs of
// pages, failed write-backs, bad handles.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/page_cache.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"
#include "tests/engine/test_folder.h"

namespace {

constexpr uint32_t PAGE = CACHE_PAGE_SIZE;

// Content whose every byte tells its position (and which page it is in), so misplaced pages show.
std::string Pattern(size_t n, char salt = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / PAGE + salt) & 0xFF);
  return s;
}

class PageCacheTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(CacheCheckInvariants(), 1);
    CacheRelease();
  }
  CachedFile* OpenRW(const std::string& dos) {
    return CacheOpen(dos.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ, OPEN_EXISTING_FILE);
  }
  std::string ReadAll(CachedFile* h) {
    std::string out(CacheSize(h), '\0');
    uint32_t got = 0;
    EXPECT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
    EXPECT_EQ(CacheRead(h, out.data(), static_cast<uint32_t>(out.size()), &got), 1);
    out.resize(got);
    return out;
  }
  TestFolder dir;
};

TEST_F(PageCacheTest, WritingAtTheEndGrowsTheFileAndCloseCutsItThere) {
  std::string path = dir.Write("grow.bin", Pattern(100));
  CachedFile* h = OpenRW(path);
  ASSERT_NE(h, CACHE_INVALID);
  EXPECT_EQ(CacheSize(h), 100u);
  EXPECT_EQ(CacheSeek(h, 0, SEEK_FROM_END), 100u);
  uint32_t done = 0;
  ASSERT_EQ(CacheWrite(h, "0123456789", 10, &done), 1);
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(CacheSize(h), 110u);
  EXPECT_EQ(h->sizeChanged, 1u);
  EXPECT_EQ(CacheClose(h), 1);
  EXPECT_EQ(dir.Read("grow.bin"), Pattern(100) + "0123456789");
}

TEST_F(PageCacheTest, WritesAcrossPagesReadBackThroughTheCacheAndFromDisk) {
  std::string path = dir.Write("span.bin", "");
  CachedFile* h = OpenRW(path);
  ASSERT_NE(h, CACHE_INVALID);
  std::string data = Pattern(3 * PAGE + 123, 5);
  uint32_t done = 0;
  // Pieces that start and end inside pages.
  for (size_t at = 0; at < data.size(); at += 1000) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, data.size() - at));
    ASSERT_EQ(CacheWrite(h, data.data() + at, n, &done), 1);
    ASSERT_EQ(done, n);
  }
  EXPECT_EQ(ReadAll(h), data);
  EXPECT_EQ(CacheClose(h), 1);
  EXPECT_EQ(dir.Read("span.bin"), data);
}

TEST_F(PageCacheTest, ReadsAreCutAtTheEnd) {
  std::string content = Pattern(PAGE + 10);
  std::string path = dir.Write("end.bin", content);
  CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  struct { int32_t at; uint32_t ask; uint32_t expect; } cases[] = {
      {0, 16, 16},                                                  // inside the first page
      {static_cast<int32_t>(PAGE) - 6, 12, 12},                     // across the page boundary
      {static_cast<int32_t>(PAGE), 100, 10},                        // cut at the end
      {static_cast<int32_t>(PAGE + 10), 5, 0},                      // exactly at the end
      {static_cast<int32_t>(PAGE + 5000), 5, 0},                    // past the end: nothing, success
  };
  for (const auto& c : cases) {
    std::string buf(c.ask, '\x77');
    uint32_t got = 99;
    ASSERT_EQ(CacheSeek(h, c.at, SEEK_FROM_BEGIN), static_cast<uint32_t>(c.at));
    EXPECT_EQ(CacheRead(h, buf.data(), c.ask, &got), 1) << c.at;
    EXPECT_EQ(got, c.expect) << c.at;
    if (got) {
      EXPECT_EQ(buf.substr(0, got), content.substr(static_cast<size_t>(c.at), got)) << c.at;
    }
  }
  EXPECT_EQ(CacheClose(h), 1);
}

TEST_F(PageCacheTest, EachPageIsOneHostReadOfWhatTheFileHoldsWithoutASeek) {
  static int reads, seeks;
  reads = seeks = 0;
  ScopedHostCall<decltype(HostCalls::pread)> countReads(&HostCalls::pread, [](int fd, void* b, size_t n, off_t at) {
    ++reads;
    return ::pread(fd, b, n, at);
  });
  ScopedHostCall<decltype(HostCalls::read)> plainReads(&HostCalls::read, [](int fd, void* b, size_t n) {
    ++reads;
    return ::read(fd, b, n);
  });
  ScopedHostCall<decltype(HostCalls::lseek)> countSeeks(&HostCalls::lseek, [](int fd, off_t at, int whence) {
    ++seeks;
    return ::lseek(fd, at, whence);
  });
  const std::string content = Pattern(PAGE + 10);
  CachedFile* h = CacheOpen(dir.Write("short.bin", content).c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  // The last page first, as the kernel reads the end of a file before its entry pages.
  std::string tail(10, '\0');
  uint32_t got = 0;
  ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(PAGE), SEEK_FROM_BEGIN), PAGE);
  EXPECT_EQ(CacheRead(h, tail.data(), 100, &got), 1);
  EXPECT_EQ(tail, content.substr(PAGE));
  EXPECT_EQ(ReadAll(h), content);
  EXPECT_EQ(reads, 2) << "one read per page, none that only finds the end";
  EXPECT_EQ(seeks, 0);
  EXPECT_EQ(CacheClose(h), 1);
}

TEST_F(PageCacheTest, ARunOfMissingPagesIsOneHostRead) {
  static int reads;
  reads = 0;
  ScopedHostCall<decltype(HostCalls::preadv)> countRuns(&HostCalls::preadv,
                                                        [](int fd, const struct iovec* v, int n, off_t at) {
                                                          ++reads;
                                                          return ::preadv(fd, v, n, at);
                                                        });
  ScopedHostCall<decltype(HostCalls::pread)> countPages(&HostCalls::pread, [](int fd, void* b, size_t n, off_t at) {
    ++reads;
    return ::pread(fd, b, n, at);
  });
  const std::string content = Pattern(5 * PAGE + 10);
  CachedFile* h = CacheOpen(dir.Write("run.bin", content).c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  std::string middle(PAGE, '\0');
  uint32_t got = 0;
  ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(2 * PAGE), SEEK_FROM_BEGIN), 2 * PAGE);
  ASSERT_EQ(CacheRead(h, middle.data(), PAGE, &got), 1);
  EXPECT_EQ(reads, 1);
  // Pages 0-1 and 3-5 are missing around the cached page 2: two runs, two host reads.
  EXPECT_EQ(ReadAll(h), content);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(CacheClose(h), 1);
}

TEST_F(PageCacheTest, SeekRejectsNegativeAndOverflowingTargets) {
  std::string path = dir.Write("seek.bin", Pattern(500));
  CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  struct { int32_t offset; uint32_t origin; uint32_t expect; } cases[] = {
      {10, SEEK_FROM_BEGIN, 10},   {5, SEEK_FROM_CURRENT, 15},   {-15, SEEK_FROM_CURRENT, 0},
      {-1, SEEK_FROM_CURRENT, CACHE_SEEK_ERROR}, {-1, SEEK_FROM_BEGIN, CACHE_SEEK_ERROR},
      {-500, SEEK_FROM_END, 0},    {-501, SEEK_FROM_END, CACHE_SEEK_ERROR}, {100, SEEK_FROM_END, 600},
      {0, 7, CACHE_SEEK_ERROR},
  };
  for (const auto& c : cases) {
    // A failed seek leaves the position where it was.
    uint32_t before = h->position;
    uint32_t got = CacheSeek(h, c.offset, c.origin);
    EXPECT_EQ(got, c.expect) << c.offset << "/" << c.origin;
    if (got == CACHE_SEEK_ERROR) {
      EXPECT_EQ(h->position, before);
    }
  }
  h->position = 0xFFFFFFF0u;
  EXPECT_EQ(CacheSeek(h, 0x7FFFFFFF, SEEK_FROM_CURRENT), CACHE_SEEK_ERROR);
  EXPECT_EQ(CacheSize(h), 500u);  // seeking past the end does not change the length
  EXPECT_EQ(CacheClose(h), 1);
}

TEST_F(PageCacheTest, TruncationReleasesPagesAtAndAfterTheNewLength) {
  std::string path = dir.Write("cut.bin", Pattern(4 * PAGE));
  CachedFile* h = OpenRW(path);
  ASSERT_NE(h, CACHE_INVALID);
  ReadAll(h);  // all four pages cached
  EXPECT_EQ(CachePagesOwnedBy(h), 4);
  uint32_t done = 0;
  ASSERT_EQ(CacheSeek(h, 2 * PAGE + 1, SEEK_FROM_BEGIN), 2 * PAGE + 1);
  ASSERT_EQ(CacheWrite(h, "dirty", 5, &done), 1);  // first write: flushed at once
  ASSERT_EQ(CacheWrite(h, "again", 5, &done), 1);  // stays dirty in page 2
  ASSERT_EQ(CacheSeek(h, PAGE, SEEK_FROM_BEGIN), PAGE);
  ASSERT_EQ(CacheTruncate(h), 1);
  EXPECT_EQ(CacheSize(h), PAGE);
  EXPECT_EQ(CachePagesOwnedBy(h), 1);
  EXPECT_EQ(dir.Read("cut.bin").size(), PAGE);  // cut on disk right away
  EXPECT_EQ(CacheClose(h), 1);
  EXPECT_EQ(dir.Read("cut.bin"), Pattern(PAGE));
}

TEST_F(PageCacheTest, GapAfterTruncationReadsAsZerosNotOldBytes) {
  std::string path = dir.Write("gap.bin", std::string(PAGE, 'X'));
  CachedFile* h = OpenRW(path);
  ASSERT_NE(h, CACHE_INVALID);
  ReadAll(h);
  ASSERT_EQ(CacheSeek(h, 100, SEEK_FROM_BEGIN), 100u);
  ASSERT_EQ(CacheTruncate(h), 1);
  uint32_t done = 0;
  ASSERT_EQ(CacheSeek(h, 200, SEEK_FROM_BEGIN), 200u);
  ASSERT_EQ(CacheWrite(h, "END", 3, &done), 1);
  EXPECT_EQ(CacheClose(h), 1);
  EXPECT_EQ(dir.Read("gap.bin"), std::string(100, 'X') + std::string(100, '\0') + "END");
}

TEST_F(PageCacheTest, FullCacheReusesTheLeastRecentlyUsedSlotAndWritesItBackFirst) {
  const int pages = CACHE_SLOT_COUNT + 8;
  std::string original = Pattern(pages * PAGE);
  std::string path = dir.Write("lru.bin", original);
  CachedFile* h = OpenRW(path);
  ASSERT_NE(h, CACHE_INVALID);
  uint32_t done = 0;
  char byte = 0;
  // The first write call is written back at once; the two after it stay dirty in pages 0 and 1.
  ASSERT_EQ(CacheSeek(h, 3 * PAGE, SEEK_FROM_BEGIN), 3 * PAGE);
  ASSERT_EQ(CacheWrite(h, "first", 5, &done), 1);
  ASSERT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
  ASSERT_EQ(CacheWrite(h, "PAGE0", 5, &done), 1);
  ASSERT_EQ(CacheSeek(h, PAGE, SEEK_FROM_BEGIN), PAGE);
  ASSERT_EQ(CacheWrite(h, "PAGE1", 5, &done), 1);
  // Fill every other slot, then touch page 0 so page 1 is the least recently used.
  for (int p = 2; p < CACHE_SLOT_COUNT; ++p) {
    ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(p * PAGE), SEEK_FROM_BEGIN), p * PAGE);
    ASSERT_EQ(CacheRead(h, &byte, 1, &done), 1);
  }
  EXPECT_EQ(CachePagesOwnedBy(h), CACHE_SLOT_COUNT);
  ASSERT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
  ASSERT_EQ(CacheRead(h, &byte, 1, &done), 1);
  EXPECT_EQ(byte, 'P');
  std::string disk = dir.Read("lru.bin");
  EXPECT_EQ(disk.substr(PAGE, 5), original.substr(PAGE, 5));  // still only in the cache
  // One more page: page 1's slot is taken, and its dirty bytes reach the file first.
  ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(CACHE_SLOT_COUNT * PAGE), SEEK_FROM_BEGIN), CACHE_SLOT_COUNT * PAGE);
  ASSERT_EQ(CacheRead(h, &byte, 1, &done), 1);
  EXPECT_EQ(byte, original[CACHE_SLOT_COUNT * PAGE]);
  EXPECT_EQ(CachePagesOwnedBy(h), CACHE_SLOT_COUNT);
  EXPECT_EQ(CacheCheckInvariants(), 1);
  disk = dir.Read("lru.bin");
  EXPECT_EQ(disk.substr(PAGE, 5), "PAGE1");
  EXPECT_EQ(disk.substr(0, 5), original.substr(0, 5));  // page 0 was used recently: still cached
  EXPECT_EQ(disk.size(), original.size());
  // Reading page 1 again brings back what was written.
  std::string back(5, '\0');
  ASSERT_EQ(CacheSeek(h, PAGE, SEEK_FROM_BEGIN), PAGE);
  ASSERT_EQ(CacheRead(h, back.data(), 5, &done), 1);
  EXPECT_EQ(back, "PAGE1");
  EXPECT_EQ(CacheClose(h), 1);
  disk = dir.Read("lru.bin");
  EXPECT_EQ(disk.substr(0, 5), "PAGE0");
  EXPECT_EQ(disk.substr(3 * PAGE, 5), "first");
}

TEST_F(PageCacheTest, TwoHandlesShareTheSlotsWithoutMixingPages) {
  std::string a = dir.Write("a.bin", Pattern(2 * PAGE, 1));
  std::string b = dir.Write("b.bin", Pattern(2 * PAGE, 2));
  CachedFile* ha = CacheOpen(a.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  CachedFile* hb = CacheOpen(b.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(ha, CACHE_INVALID);
  ASSERT_NE(hb, CACHE_INVALID);
  EXPECT_EQ(ReadAll(ha), Pattern(2 * PAGE, 1));
  EXPECT_EQ(ReadAll(hb), Pattern(2 * PAGE, 2));
  EXPECT_EQ(ReadAll(ha), Pattern(2 * PAGE, 1));
  EXPECT_EQ(CacheClose(ha), 1);
  EXPECT_EQ(CachePagesOwnedBy(hb), 2);
  EXPECT_EQ(CacheClose(hb), 1);
}

TEST_F(PageCacheTest, FailedWriteBackIsReportedAndSticks) {
  std::string path = dir.Write("ro.bin", Pattern(300));
  // Opened for reading only: the platform refuses every write of the write-back.
  CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  uint32_t done = 7;
  EXPECT_EQ(CacheWrite(h, "xyz", 3, &done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(h->writeError, 1u);
  EXPECT_EQ(CacheFlush(h), 0);
  EXPECT_EQ(CacheClose(h), 0);
  EXPECT_EQ(dir.Read("ro.bin"), Pattern(300));
}

TEST_F(PageCacheTest, BadHandlesAreRejected) {
  CachedFile fake{};  // no tag
  CachedFile* bad[] = {nullptr, CACHE_INVALID, &fake};
  char buf[4];
  for (CachedFile* h : bad) {
    uint32_t done = 5;
    EXPECT_EQ(CacheRead(h, buf, 4, &done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(CacheWrite(h, buf, 4, &done), 0);
    EXPECT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), CACHE_SEEK_ERROR);
    EXPECT_EQ(CacheSize(h), CACHE_SEEK_ERROR);
    EXPECT_EQ(CacheTruncate(h), 0);
    EXPECT_EQ(CacheFlush(h), 0);
    EXPECT_EQ(CacheClose(h), 0);
  }
  EXPECT_EQ(CacheOpen(dir.Dos("missing.bin").c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE), CACHE_INVALID);
}

TEST_F(PageCacheTest, RemoveDeletesTheFile) {
  std::string path = dir.Write("gone.bin", "x");
  EXPECT_EQ(CacheRemove(path.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone.bin")));
}

// Host write calls of both kinds, counted. With gShortBy set, the first vectored call takes only that
// many bytes and the second fails, as a disk that fills up and has room again right after.
int gWrites = 0, gVectored = 0;
uint32_t gShortBy = 0;
ssize_t CountedWrite(int fd, const void* b, size_t n) {
  ++gWrites;
  return HostCallDefaults().write(fd, b, n);
}
ssize_t CountedWritev(int fd, const struct iovec* v, int n) {
  ++gWrites;
  ++gVectored;
  if (gShortBy != 0 && gVectored == 1) {
    ssize_t put = 0;
    for (int i = 0; i < n && static_cast<size_t>(put) < gShortBy; ++i)
      put += HostCallDefaults().write(fd, v[i].iov_base, std::min<size_t>(v[i].iov_len, gShortBy - put));
    return put;
  }
  if (gShortBy != 0 && gVectored == 2) {
    errno = ENOSPC;
    return -1;
  }
  return HostCallDefaults().writev(fd, v, n);
}

class CountedWrites {
 public:
  explicit CountedWrites(uint32_t shortBy = 0) { gWrites = gVectored = 0, gShortBy = shortBy; }
 private:
  ScopedHostCall<decltype(HostCalls::write)> write_{&HostCalls::write, CountedWrite};
  ScopedHostCall<decltype(HostCalls::writev)> writev_{&HostCalls::writev, CountedWritev};
};

// A flush writes the handle's dirty pages that follow each other in the file with one call, in file order
// whatever order they were written in; a clean page, or the end of the file, ends a run.
TEST_F(PageCacheTest, FlushWritesEachRunOfDirtyPagesInOneCall) {
  struct {
    const char* what;
    std::vector<int> pages;  // written in this order, a few bytes each
    uint32_t cutTo;          // the length set before the flush; 0: none
    int calls;
  } cases[] = {
      {"one run", {0, 1, 2, 3, 4, 5}, 0, 1},
      {"written backwards", {5, 3, 4, 2, 1, 0}, 0, 1},
      {"a clean page between", {0, 1, 3, 4}, 0, 2},
      {"single pages", {0, 2, 4}, 0, 3},
      {"the run stops at the length", {2, 3, 4, 5}, 3 * PAGE + 100, 1},
  };
  for (const auto& c : cases) {
    std::string model = Pattern(6 * PAGE + 50);
    CachedFile* h = OpenRW(dir.Write("runs.bin", model));
    ASSERT_NE(h, CACHE_INVALID);
    uint32_t done = 0;
    ASSERT_EQ(CacheWrite(h, "w", 1, &done), 1);  // the first write call is written back at once
    model[0] = 'w';
    ReadAll(h);  // every page cached, clean
    for (int p : c.pages) {
      const uint32_t at = p * PAGE + 7;
      ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(at), SEEK_FROM_BEGIN), at);
      ASSERT_EQ(CacheWrite(h, "page", 4, &done), 1);
      model.replace(at, 4, "page");
    }
    if (c.cutTo) {
      ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(c.cutTo), SEEK_FROM_BEGIN), c.cutTo);
      ASSERT_EQ(CacheTruncate(h), 1);
      model.resize(c.cutTo);
    } else {
      CountedWrites counted;
      ASSERT_EQ(CacheFlush(h), 1);
      EXPECT_EQ(gWrites, c.calls) << c.what;
    }
    EXPECT_EQ(dir.Read("runs.bin"), model) << c.what;
    EXPECT_EQ(CacheCheckInvariants(), 1) << c.what;
    EXPECT_EQ(CacheClose(h), 1);
    EXPECT_EQ(dir.Read("runs.bin"), model) << c.what;
  }
}

// Two files written page by page in turn, each larger than the cache: a reused slot takes the pages of
// its own file that follow it along, never the other file's pages that lie between them on the list.
TEST_F(PageCacheTest, ReusedSlotsWriteTheirFilesNextPagesAlongInOneCall) {
  const int pages = CACHE_SLOT_COUNT * 3 / 2;
  const std::string a = Pattern(pages * PAGE, 1), b = Pattern(pages * PAGE, 2);
  CachedFile* ha = OpenRW(dir.Write("a.bin", ""));
  CachedFile* hb = OpenRW(dir.Write("b.bin", ""));
  ASSERT_NE(ha, CACHE_INVALID);
  ASSERT_NE(hb, CACHE_INVALID);
  CountedWrites counted;
  uint32_t done = 0;
  for (int p = 0; p < pages; ++p) {
    ASSERT_EQ(CacheWrite(ha, a.data() + p * PAGE, PAGE, &done), 1);
    ASSERT_EQ(CacheWrite(hb, b.data() + p * PAGE, PAGE, &done), 1);
  }
  EXPECT_LT(gWrites, pages / 8) << "about one call per 64 pages of a file";
  EXPECT_EQ(CacheCheckInvariants(), 1);
  EXPECT_EQ(ReadAll(ha), a);
  EXPECT_EQ(ReadAll(hb), b);
  EXPECT_EQ(CacheClose(ha), 1);
  EXPECT_EQ(CacheClose(hb), 1);
  EXPECT_EQ(dir.Read("a.bin"), a);
  EXPECT_EQ(dir.Read("b.bin"), b);
}

// A vectored write-back that fails part of the way: at a flush the page where it stopped is reported and
// lost as before, the pages behind it are still written; when a slot is reused, the pages that did not
// reach the file stay dirty and are written when their own slots come up (here the disk has room again).
TEST_F(PageCacheTest, AWriteBackFailingInTheMiddleLosesOnlyThePageItStoppedIn) {
  {
    std::string model = Pattern(6 * PAGE);
    CachedFile* h = OpenRW(dir.Write("flush.bin", model));
    ASSERT_NE(h, CACHE_INVALID);
    uint32_t done = 0;
    ASSERT_EQ(CacheWrite(h, "w", 1, &done), 1);
    model[0] = 'w';
    const std::string fresh = Pattern(6 * PAGE, 9);
    ASSERT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
    ASSERT_EQ(CacheWrite(h, fresh.data(), 6 * PAGE, &done), 1);
    {
      CountedWrites failing(2 * PAGE + PAGE / 2);
      EXPECT_EQ(CacheFlush(h), 0);
      EXPECT_EQ(gVectored, 3) << "the short call, the failed one, then the pages behind the failure";
    }
    const std::string disk = dir.Read("flush.bin");
    EXPECT_EQ(disk.substr(0, 2 * PAGE + PAGE / 2), fresh.substr(0, 2 * PAGE + PAGE / 2));
    EXPECT_EQ(disk.substr(2 * PAGE + PAGE / 2, PAGE / 2), model.substr(2 * PAGE + PAGE / 2, PAGE / 2));
    EXPECT_EQ(disk.substr(3 * PAGE), fresh.substr(3 * PAGE));
    EXPECT_EQ(CacheFlush(h), 0);  // the error sticks
    EXPECT_EQ(CacheClose(h), 0);
  }
  {
    const std::string fresh = Pattern((CACHE_SLOT_COUNT + 70) * PAGE, 4);
    CachedFile* h = OpenRW(dir.Write("reuse.bin", ""));
    ASSERT_NE(h, CACHE_INVALID);
    uint32_t done = 0;
    {
      CountedWrites failing(2 * PAGE);
      ASSERT_EQ(CacheWrite(h, fresh.data(), static_cast<uint32_t>(fresh.size()), &done), 1);
      EXPECT_GE(gVectored, 3);
    }
    EXPECT_EQ(h->writeError, 0u) << "the reused page itself reached the file";
    EXPECT_EQ(CacheClose(h), 1);
    EXPECT_EQ(dir.Read("reuse.bin"), fresh);
  }
}

// Host cuts of the file, counted.
int gCuts = 0;
int CountedCut(int fd, off_t length) {
  ++gCuts;
  return HostCallDefaults().ftruncate(fd, length);
}

// A temporary file emptied for every entry: the cut of an empty file costs no host call, a cut that only
// shrinks it is put off (the next entry goes over the last one's pages), and what the handle shows never
// includes a byte of an earlier entry; a flush, a close or another open makes the cut.
TEST_F(PageCacheTest, ACreatedFileEmptiedForEveryEntryIsCutOnlyWhenItMustShow) {
  const std::string big = Pattern((CACHE_SLOT_COUNT + 40) * PAGE + 99, 3), small = Pattern(3 * PAGE + 5, 4);
  const std::string path = dir.Dos("entry.tmp");
  CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ, CREATE_ALWAYS_FILE);
  ASSERT_NE(h, CACHE_INVALID);
  ScopedHostCall<decltype(HostCalls::ftruncate)> cuts(&HostCalls::ftruncate, CountedCut);
  gCuts = 0;
  uint32_t done = 0;
  auto entry = [&](const std::string& data) {
    ASSERT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
    ASSERT_EQ(CacheTruncate(h), 1);
    ASSERT_EQ(CacheWrite(h, data.data(), static_cast<uint32_t>(data.size()), &done), 1);
    ASSERT_EQ(CacheSize(h), data.size());
    EXPECT_EQ(ReadAll(h), data);
  };
  entry(big);
  entry(small);
  EXPECT_EQ(gCuts, 0) << "nothing cut while the file is only written over";
  entry(big);
  entry(small);
  ASSERT_EQ(CacheFlush(h), 1);
  EXPECT_EQ(gCuts, 1);
  EXPECT_EQ(dir.Read("entry.tmp"), small);
  entry(big);
  entry(small);
  CachedFile* other = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  ASSERT_NE(other, CACHE_INVALID);
  EXPECT_EQ(gCuts, 2);
  EXPECT_EQ(CacheSize(other), 0u) << "the short entry is still in the cache; nothing of the long one shows";
  EXPECT_EQ(CacheClose(other), 1);
  entry(big);
  ASSERT_EQ(CacheSeek(h, 0, SEEK_FROM_BEGIN), 0u);
  ASSERT_EQ(CacheTruncate(h), 1);
  EXPECT_EQ(CacheClose(h), 1);
  EXPECT_EQ(gCuts, 3);
  EXPECT_EQ(dir.Read("entry.tmp"), "");
}

// The same steps on a file the handle created (whose cuts are put off) and on one it opened (cut at
// once) read the same and leave the same file: gaps written past the length are padded as before, never
// filled with what an earlier, longer content left behind.
TEST_F(PageCacheTest, PutOffCutsReadAndWriteAsCutsMadeAtOnce) {
  struct Step {
    char op;        // 'w' write the text at, 't' truncate at, 'r' read a page at, 'f' flush
    uint32_t at;
    const char* text;
  };
  const uint32_t far = (CACHE_SLOT_COUNT + 10) * PAGE;
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"shorter entry", {{'w', 0, nullptr}, {'t', 0, ""}, {'w', 0, "short"}}},
      {"gap past the cut length",
       {{'w', 0, nullptr}, {'t', 100, ""}, {'w', 3 * PAGE + 5, "END"}, {'r', PAGE, ""}, {'r', 2 * PAGE, ""}}},
      {"gap written back before any read", {{'w', 0, nullptr}, {'t', 100, ""}, {'w', 3 * PAGE + 5, "END"}, {'f', 0, ""}}},
      {"read past the cut length", {{'w', 0, nullptr}, {'t', 0, ""}, {'w', 2 * PAGE, "x"}, {'r', 0, ""}}},
      {"grown by truncating past the end", {{'w', 0, nullptr}, {'t', 10, ""}, {'t', 5 * PAGE, ""}, {'r', 4 * PAGE, ""}}},
      {"cut again lower, then flushed", {{'w', 0, nullptr}, {'t', 9 * PAGE, ""}, {'t', 50, ""}, {'f', 0, ""}, {'w', 60, "y"}}},
      {"far gap after the cut", {{'w', 0, nullptr}, {'t', 0, ""}, {'w', far, "tail"}, {'r', PAGE, ""}}},
  };
  const std::string fill = Pattern((CACHE_SLOT_COUNT + 20) * PAGE, 6);  // 'w' without text: this, from 0
  for (const auto& c : cases) {
    std::string seen[2], disk[2];
    for (int created = 0; created < 2; ++created) {
      const std::string name = created ? "made.tmp" : "opened.tmp";
      CachedFile* h = created ? CacheOpen(dir.Dos(name).c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ, CREATE_ALWAYS_FILE)
                              : OpenRW(dir.Write(name, ""));
      ASSERT_NE(h, CACHE_INVALID);
      uint32_t done = 0;
      for (const Step& s : c.steps) {
        ASSERT_EQ(CacheSeek(h, static_cast<int32_t>(s.at), SEEK_FROM_BEGIN), s.at);
        if (s.op == 'w') {
          const std::string data = s.text ? s.text : fill;
          ASSERT_EQ(CacheWrite(h, data.data(), static_cast<uint32_t>(data.size()), &done), 1) << c.what;
        } else if (s.op == 't') {
          ASSERT_EQ(CacheTruncate(h), 1) << c.what;
        } else if (s.op == 'f') {
          ASSERT_EQ(CacheFlush(h), 1) << c.what;
        } else {
          std::string page(PAGE, '?');
          ASSERT_EQ(CacheRead(h, page.data(), PAGE, &done), 1) << c.what;
          seen[created] += page.substr(0, done) + "|";
        }
        seen[created] += std::to_string(CacheSize(h)) + ";";
      }
      seen[created] += ReadAll(h);
      EXPECT_EQ(CacheCheckInvariants(), 1) << c.what;
      EXPECT_EQ(CacheClose(h), 1) << c.what;
      disk[created] = dir.Read(name);
    }
    EXPECT_EQ(seen[1], seen[0]) << c.what;
    EXPECT_EQ(disk[1], disk[0]) << c.what;
  }
}

}  // namespace

namespace {

// Several handles driven through one fixed, pseudo-random run of reads, writes, seeks and truncations
// against plain strings; the files are larger than the cache together, so pages of every handle are
// evicted, written back and read in again. Every read and, after closing, every file must match.
TEST_F(PageCacheTest, MixedOperationsOnSeveralHandlesMatchAPlainModel) {
  constexpr int FILES = 3;
  const size_t initial[FILES] = {700000, 5000, 0};
  std::vector<std::string> model(FILES);
  std::vector<CachedFile*> h(FILES);
  std::vector<uint32_t> pos(FILES, 0);
  for (int f = 0; f < FILES; ++f) {
    model[f] = Pattern(initial[f], static_cast<char>(f * 31));
    h[f] = OpenRW(dir.Write("m" + std::to_string(f), model[f]));
    ASSERT_NE(h[f], CACHE_INVALID);
  }
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return n ? (seed >> 8) % n : 0;
  };
  std::string buffer;
  for (int step = 0; step < 3000; ++step) {
    int f = static_cast<int>(next(FILES));
    std::string& m = model[f];
    switch (next(4)) {
      case 0: {  // seek somewhere inside the file or to its end
        uint32_t to = next(static_cast<uint32_t>(m.size()) + 1);
        ASSERT_EQ(CacheSeek(h[f], static_cast<int32_t>(to), SEEK_FROM_BEGIN), to);
        pos[f] = to;
        break;
      }
      case 1: {  // read
        uint32_t n = next(3 * PAGE);
        buffer.assign(n, '?');
        uint32_t got = 0;
        ASSERT_EQ(CacheRead(h[f], buffer.data(), n, &got), 1) << step;
        size_t expect = pos[f] < m.size() ? std::min<size_t>(n, m.size() - pos[f]) : 0;
        ASSERT_EQ(got, expect) << step;
        ASSERT_EQ(buffer.substr(0, got), m.substr(pos[f], got)) << "step " << step << " file " << f;
        pos[f] += got;
        break;
      }
      case 2: {  // write
        uint32_t n = next(2 * PAGE) + 1;
        std::string data = Pattern(n, static_cast<char>(step));
        uint32_t put = 0;
        ASSERT_EQ(CacheWrite(h[f], data.data(), n, &put), 1) << step;
        ASSERT_EQ(put, n);
        if (m.size() < pos[f] + n) m.resize(pos[f] + n);
        m.replace(pos[f], n, data);
        pos[f] += n;
        break;
      }
      case 3: {  // truncate, now and then
        if (next(8) != 0) break;
        ASSERT_EQ(CacheTruncate(h[f]), 1) << step;
        m.resize(pos[f]);
        break;
      }
    }
    ASSERT_EQ(CacheSize(h[f]), m.size()) << step;
  }
  for (int f = 0; f < FILES; ++f) {
    EXPECT_EQ(ReadAll(h[f]), model[f]) << f;
    EXPECT_EQ(CacheClose(h[f]), 1);
    EXPECT_EQ(dir.Read("m" + std::to_string(f)), model[f]) << f;
  }
}

}  // namespace
