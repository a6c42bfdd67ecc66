// Measures ProcessObject over a corpus of clean files with a generated base of 50,000 file records (and
// the redundant scan on request), in files/s and MB/s; run_scan_bench puts cat(1) of the same files beside it.
//
// Usage: scan_bench folder [records (default 50000)] [redundant: 0 or 1 (default 0)]
// Every regular file directly in the folder is scanned; the kernel procedures are small plain functions
// that present the start of the file and the target of a leading jump, as the kernel base does.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bases/base_format.h"
#include "bases/base_object.h"
#include "engine/engine.h"
#include "engine/load_bases.h"
#include "engine/page_cache.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
using zorbase::FileRecord;

const char kRecordName[] = "Bench.Record";

// Random records with the shapes real bases have: most checks at the start of _Page_A or _Header, long
// first checks, a second check in _Page_B; a few with a one- or two-byte first check.
Base* GenerateBase(uint32_t count) {
  Base* base = CreateBase(TheEngine);
  std::mt19937 rng(12345);
  base->records[zorbase::kTypeFile].Allocate(count * sizeof(FileRecord));
  base->fileIndex.Allocate(count * sizeof(zorbase::FileIndexEntry));
  const uint16_t offsets[] = {0x400, 0x400, 0x400, 0x000, 0x800, 0x410, 0x402};
  for (uint32_t i = 0; i < count; ++i) {
    FileRecord r{};
    uint32_t shape = rng() % 100;
    r.length1 = shape < 2 ? 1 : shape < 5 ? 2 : static_cast<uint8_t>(8 + rng() % 40);
    r.offset1 = offsets[rng() % (sizeof offsets / sizeof offsets[0])];
    r.quickValue = static_cast<uint16_t>(rng());
    r.subTypeMask = static_cast<uint8_t>(1u << (rng() % 3));
    r.checkSum1 = rng();
    r.length2 = static_cast<uint8_t>(8 + rng() % 64);
    r.offset2 = static_cast<uint16_t>(0x800 + rng() % 512);
    r.checkSum2 = rng();
    r.procedure = zorbase::kNoProcedure;
    r.name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kRecordName));
    std::memcpy(base->records[zorbase::kTypeFile].data.get() + i * sizeof r, &r, sizeof r);
    std::memcpy(base->fileIndex.data.get() + i * sizeof(zorbase::FileIndexEntry), &r,
                sizeof(zorbase::FileIndexEntry));
  }
  base->recordCounts[zorbase::kTypeFile] = count;
  for (uint32_t i = 0; i < count; ++i) {
    const FileRecord* r = base->Record<FileRecord>(zorbase::kTypeFile, i);
    if (zorbase::IsRedundantCandidate(*r)) AddToBucket(*TheEngine, zorbase::RedundantBucket(*r), r);
  }
  return base;
}

// The bench kernel: entry 0 is the start of the file, entry 1 the target of a leading E9 or EB jump.
uint32_t nextEntry = 0;
int Present(uint32_t at, uint8_t kind) {
  WorkArea* wa = TheWorkArea;
  uint32_t got = 0;
  std::memset(wa->Page_A, 0, 2 * PAGE_SMALL_SIZE);
  if (CacheSeek(wa->Current_File, static_cast<int32_t>(at), 0) == CACHE_SEEK_ERROR) return 0;
  if (!CacheRead(wa->Current_File, wa->Page_A, 2 * PAGE_SMALL_SIZE, &got)) return 0;
  wa->Sub_Type = kind;
  return 1;
}
int FirstEntry() {
  const uint8_t* h = TheWorkArea->Header;
  nextEntry = h[0] == 0xE9 ? 3u + (h[1] | h[2] << 8) : h[0] == 0xEB ? 2u + h[1] : 0;
  return Present(0, 1);
}
int NextEntry() {
  if (!nextEntry || nextEntry >= TheWorkArea->File_Length) return 0;
  uint32_t at = nextEntry;
  nextEntry = 0;
  return Present(at, 2);
}
int IsProgram(WorkArea*, const char*) { return 1; }

int found = 0;
int CountFinds(int code, void*) {
  if (code == EV_INFECTED || code == EV_WARNING) ++found;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench folder [records] [redundant 0|1]\n");
    return 2;
  }
  std::string folder = argv[1];
  uint32_t records = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 50000;
  bool redundant = argc > 3 && std::atoi(argv[3]) != 0;

  PlatformStartup("");
  if (EngineCreate() != 1) return 1;
  SetEngineEventFunction(CountFinds);
  SetBaseFileOps(nullptr, [](Engine&, Base* b) { delete b; });
  TheEngine->bases.push_back(GenerateBase(records));
  TheEngine->procs.GetFirstEntry = FirstEntry;
  TheEngine->procs.GetNextEntry = NextEntry;
  TheEngine->procs.IsProgram = IsProgram;

  std::vector<std::string> files;
  uint64_t bytes = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string host = folder + "/" + e->d_name;
      struct stat st {};
      if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string dos;
      if (!HostToDos(host.c_str(), dos)) continue;
      files.push_back(dos);
      bytes += static_cast<uint64_t>(st.st_size);
    }
    closedir(d);
  }
  if (files.empty()) {
    std::fprintf(stderr, "scan_bench: no files in %s\n", folder.c_str());
    return 1;
  }

  uint32_t mode = FILE_SELECT_ALL | MODE_ACTION_REPORT | (redundant ? MODE_REDUNDANT : 0);
  auto start = Clock::now();
  for (const std::string& path : files) {
    ScanObject o{};
    std::strncpy(o.Object_Name, path.c_str(), sizeof o.Object_Name - 1);
    o.Mode = mode;
    ProcessObject(&o);
  }
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("scan%s: %zu files, %.1f MB, %u records, %.3f s, %.0f files/s, %.1f MB/s, %d finds\n",
              redundant ? " (redundant)" : "", files.size(), bytes / 1e6, records, s, files.size() / s,
              bytes / 1e6 / s, found);
  EngineRelease();
  return 0;
}
