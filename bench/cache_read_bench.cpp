// Measures reading a large file through the page cache (sequentially and with the seek pattern of base
// code: head, tail, scattered pages) beside a plain read loop over the same file, in MB/s; and writing
// one of that size through it as a container's entry is written into its temporary file (32 KB pieces,
// then cut to nothing for the next entry), and four entries of a quarter of it one after the other,
// beside plain 32 KB writes with a cut before each entry.
//
// Usage: cache_read_bench [megabytes (default 64)] [folder (default /tmp)]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/page_cache.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Writes the test file with POSIX calls; the benchmark owns this file, not the engine.
bool MakeFile(const std::string& host, size_t bytes) {
  int fd = open(host.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  std::vector<unsigned char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
  for (size_t done = 0; done < bytes; done += block.size())
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      close(fd);
      return false;
    }
  close(fd);
  return true;
}

// The baseline: read() in 4 KB pieces from start to end.
double PlainSequential(const std::string& host, uint64_t* sum) {
  int fd = open(host.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<unsigned char> buf(CACHE_PAGE_SIZE);
  uint64_t total = 0;
  auto t = Clock::now();
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    *sum += buf[0];
  }
  double s = Seconds(t);
  close(fd);
  return total / 1048576.0 / s;
}

// Base code's pattern per "object": the header, the tail, then scattered pages, each read in small pieces.
struct Access {
  uint32_t offset;
  uint32_t length;
};

std::vector<Access> BaseCodePattern(uint32_t size, int objects) {
  std::vector<Access> list;
  uint32_t seed = 12345;
  auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return seed >> 8; };
  for (int o = 0; o < objects; ++o) {
    list.push_back({0, 64});
    list.push_back({0, 1024});
    list.push_back({size - 1024, 1024});
    for (int i = 0; i < 8; ++i) {
      uint32_t at = next() % (size - 2048);
      list.push_back({at, 1024});
      list.push_back({at + 1024, 1024});
    }
    uint32_t entry = next() % (size / 2);
    for (uint32_t k = 0; k < 32; ++k) list.push_back({entry + k * 1024, 1024});  // a 32 KB page
  }
  return list;
}

double PlainPattern(const std::string& host, const std::vector<Access>& list, uint64_t* sum) {
  int fd = open(host.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<unsigned char> buf(65536);
  uint64_t total = 0;
  auto t = Clock::now();
  for (const Access& a : list) {
    if (pread(fd, buf.data(), a.length, a.offset) != static_cast<ssize_t>(a.length)) break;
    total += a.length;
    *sum += buf[0];
  }
  double s = Seconds(t);
  close(fd);
  return total / 1048576.0 / s;
}

double CachedSequential(const std::string& dos, uint64_t* sum) {
  CachedFile* h = CacheOpen(dos.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  if (h == CACHE_INVALID) return 0;
  std::vector<unsigned char> buf(CACHE_PAGE_SIZE);
  uint64_t total = 0;
  auto t = Clock::now();
  uint32_t got = 0;
  while (CacheRead(h, buf.data(), static_cast<uint32_t>(buf.size()), &got) == 1 && got > 0) {
    total += got;
    *sum += buf[0];
  }
  double s = Seconds(t);
  CacheClose(h);
  return total / 1048576.0 / s;
}

double CachedPattern(const std::string& dos, const std::vector<Access>& list, uint64_t* sum) {
  CachedFile* h = CacheOpen(dos.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  if (h == CACHE_INVALID) return 0;
  std::vector<unsigned char> buf(65536);
  uint64_t total = 0;
  auto t = Clock::now();
  uint32_t got = 0;
  for (const Access& a : list) {
    if (CacheSeek(h, static_cast<int32_t>(a.offset), SEEK_FROM_BEGIN) != a.offset) break;
    if (CacheRead(h, buf.data(), a.length, &got) != 1 || got != a.length) break;
    total += got;
    *sum += buf[0];
  }
  double s = Seconds(t);
  CacheClose(h);
  return total / 1048576.0 / s;
}

// Entries written front to back in 32 KB pieces into one temporary file, which is emptied before each,
// as the archive loop does; the file is closed at the end (its last cut included).
double CachedEntryWrite(const std::string& dos, size_t bytes, int entries) {
  CachedFile* h = CacheOpen(dos.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ, CREATE_ALWAYS_FILE);
  if (h == CACHE_INVALID) return 0;
  std::vector<unsigned char> piece(32768, 0x5A);
  auto t = Clock::now();
  uint32_t put = 0;
  for (int e = 0; e < entries; ++e) {
    CacheSeek(h, 0, SEEK_FROM_BEGIN);
    CacheTruncate(h);
    for (size_t done = 0; done < bytes; done += piece.size())
      if (CacheWrite(h, piece.data(), static_cast<uint32_t>(piece.size()), &put) != 1) break;
  }
  CacheSeek(h, 0, SEEK_FROM_BEGIN);
  CacheTruncate(h);
  CacheClose(h);
  return entries * (bytes / 1048576.0) / Seconds(t);
}

// The same with plain 32 KB writes and a host cut before each entry.
double PlainEntryWrite(const std::string& host, size_t bytes, int entries) {
  int fd = open(host.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (fd < 0) return 0;
  std::vector<unsigned char> piece(32768, 0x5A);
  auto t = Clock::now();
  for (int e = 0; e < entries; ++e) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) break;
    for (size_t done = 0; done < bytes; done += piece.size())
      if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
  }
  if (ftruncate(fd, 0) != 0) return 0;
  close(fd);
  return entries * (bytes / 1048576.0) / Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (megabytes < 1) megabytes = 1;
  PlatformStartup(argv[0]);
  std::string host = folder + "/zor_cache_bench_" + std::to_string(getpid()) + ".bin";
  std::string dos;
  if (!MakeFile(host, megabytes << 20) || !HostToDos(host.c_str(), dos)) {
    std::fprintf(stderr, "cache_read_bench: cannot make %s\n", host.c_str());
    return 1;
  }
  uint32_t size = static_cast<uint32_t>(megabytes << 20);
  std::vector<Access> pattern = BaseCodePattern(size, 2000);
  uint64_t sum = 0;
  // A warm-up pass puts the file in the host's own cache, so both sides read from memory.
  PlainSequential(host, &sum);
  std::printf("file: %zu MB, pattern: %zu reads\n", megabytes, pattern.size());
  std::printf("%-28s %10.1f MB/s\n", "plain read, sequential", PlainSequential(host, &sum));
  std::printf("%-28s %10.1f MB/s\n", "page cache, sequential", CachedSequential(dos, &sum));
  std::printf("%-28s %10.1f MB/s\n", "plain pread, base pattern", PlainPattern(host, pattern, &sum));
  std::printf("%-28s %10.1f MB/s\n", "page cache, base pattern", CachedPattern(dos, pattern, &sum));
  const std::string outHost = host + ".out";
  std::string outDos;
  if (HostToDos(outHost.c_str(), outDos)) {
    std::printf("%-28s %10.1f MB/s\n", "plain write, 32 KB, cut", PlainEntryWrite(outHost, megabytes << 20, 1));
    std::printf("%-28s %10.1f MB/s\n", "page cache, entry write", CachedEntryWrite(outDos, megabytes << 20, 1));
    std::printf("%-28s %10.1f MB/s\n", "plain, 4 entries, cut each", PlainEntryWrite(outHost, megabytes << 18, 4));
    std::printf("%-28s %10.1f MB/s\n", "page cache, 4 entries", CachedEntryWrite(outDos, megabytes << 18, 4));
    unlink(outHost.c_str());
  }
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sum));
  CacheRelease();
  unlink(host.c_str());
  return 0;
}
