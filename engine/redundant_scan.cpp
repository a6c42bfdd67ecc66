// The redundant scan of a whole file through the _Page_C window, with the file records bucketed at load.
#include "engine/redundant_scan.h"

#include <cstring>

#include "bases/base_format.h"
#include "bases/check_sum.h"
#include "engine/engine_services.h"
#include "engine/file_search_index.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "engine/page_cache.h"
#include "platform/file_access.h"

using zorbase::FileRecord;

namespace {

constexpr uint32_t WINDOW = PAGE_LARGE_SIZE;  // 32 KB
constexpr uint32_t HALF = WINDOW / 2;         // positions tried before the window moves on

// Fills up to n bytes of the window from the stream. Returns: bytes read; a failed read sets IO_ERROR.
uint32_t Fill(CachedFile* h, uint8_t* at, uint32_t n) {
  uint32_t got = 0;
  if (!CacheRead(h, at, n, &got)) TheWorkArea->RFlags |= RF_IO_ERROR;
  return got;
}

// The first record of the word's bucket whose checks both pass at window position p. The word table
// holds each bucket's records under their whole quick word, in bucket order, so the records of
// bucket (word & 0xFFF) whose quick value is the word are exactly entries [start[word], start[word + 1]).
const FileRecord* MatchAt(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t p) {
  uint16_t word;
  std::memcpy(&word, window + p, sizeof word);
  for (uint32_t k = t.start[word], end = t.start[word + 1u]; k < end; ++k) {
    const WordTable::Entry& r = t.entries[k];
    if (r.length2 == 0 || r.length1 > have - p) continue;
    if (zorbase::CheckSum(window + p, r.length1) != r.checkSum1) continue;
    int64_t second = static_cast<int64_t>(p) + r.delta;
    if (second < 0 || second + r.length2 > have) continue;
    if (zorbase::CheckSum(window + second, r.length2) == r.checkSum2) return r.record;
  }
  return nullptr;
}

// A find of the redundant scan: named, reported, and the action taken as far as it can be.
void Report(ScanObject* o, const FileRecord* r) {
  WorkArea* wa = TheWorkArea;
  o->Virus_Name = LoadedName(r->name);
  wa->RFlags |= RF_INFECTED;
  CollectFlags(o);
  SendEvent(EV_INFECTED, o);
  int action = ChooseAction(o, true);
  // The find lies somewhere in the file, where no cure record applies.
  if (action == ANSWER_DISINFECT) wa->RFlags |= RF_CURE_FAILED;
  if (action == ANSWER_DELETE) wa->RFlags |= RF_DELETE;
  CollectFlags(o);
}

}  // namespace

int RedundantScan(Engine& e, ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  CachedFile* h = wa->Current_File;
  if (!e.buckets || !h || h == CACHE_INVALID) return 0;
  if (CacheSeek(h, 0, SEEK_FROM_BEGIN) != 0) {
    wa->RFlags |= RF_IO_ERROR;
    return 0;
  }
  const WordTable& table = WordTableOf(e);
  if (table.entries.empty()) return 0;
  uint8_t* window = wa->Page_C;
  uint32_t have = Fill(h, window, WINDOW);
  for (;;) {
    // A full window tries its lower half (the upper half is the look-ahead of those checks); the last,
    // partial window tries every position it holds.
    uint32_t limit = have == WINDOW ? HALF : have;
    for (uint32_t p = 0; p < limit && p + 1 < have; ++p) {
      const FileRecord* r = MatchAt(table, window, have, p);
      if (r) {
        Report(o, r);
        return 1;
      }
    }
    if (have < WINDOW) return 0;
    std::memmove(window, window + HALF, HALF);
    have = HALF + Fill(h, window + HALF, HALF);
    SvcRotate(&e, 1);
    if (TheMatch->stopFlag) return 0;
  }
}
