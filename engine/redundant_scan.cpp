// The redundant scan of a whole file through the _Page_C window, with the file records bucketed at load.
#include "engine/redundant_scan.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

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

// Multiplies v by (1 + x)^k over GF(2) modulo x^32: what k steps of the checksum's rule h ^ (h << 1) do
// to a sum when the bytes they add are zero. (1 + x)^(2^t) is 1 + x^(2^t) and (1 + x)^32 is 1 modulo x^32,
// so any k is at most five shifts.
inline uint32_t Advance(uint32_t v, uint32_t k) {
  // Without branches: k differs from record to record, and a mispredicted jump costs more than the shifts.
  v ^= (v << 1) & (0u - (k & 1));
  v ^= (v << 2) & (0u - (k >> 1 & 1));
  v ^= (v << 4) & (0u - (k >> 2 & 1));
  v ^= (v << 8) & (0u - (k >> 3 & 1));
  v ^= (v << 16) & (0u - (k >> 4 & 1));
  return v;
}

// The checksum of the first four bytes of a run, which mix by h ^ (h << 8).
inline uint32_t HeadSum(const uint8_t* b) {
  uint32_t h = b[0];
  h = h ^ (h << 8) ^ b[1];
  h = h ^ (h << 8) ^ b[2];
  return h ^ (h << 8) ^ b[3];
}

// Running checksums of the window: running[q] is the sum, by the rule h ^ (h << 1) ^ b alone, of the
// window's bytes before q, from any start value. The rule is linear, so the sum of bytes [a, b) is
// running[b] ^ Advance(running[a], b - a); the CheckSum of n >= 4 bytes at p is therefore
// Advance(HeadSum(p) ^ running[p + 4], n - 4) ^ running[p + n], a few operations instead of a loop over
// its bytes: with many records most positions have a candidate to try.
struct RunningSums {
  uint32_t* sums;
  uint32_t covered = 0;  // sums[0 .. covered] are valid

  void Extend(const uint8_t* window, uint32_t have) {
    uint32_t h = sums[covered];
    // (h ^ b) and (h << 1) do not wait for each other: two steps of latency a byte instead of three.
    for (uint32_t q = covered; q < have; ++q) sums[q + 1] = h = (h ^ window[q]) ^ (h << 1);
    covered = have;
  }
  // The window moved down by `by` bytes: the sums of the bytes kept stay valid.
  void Move(uint32_t by) {
    if (covered >= by) {
      std::memmove(sums, sums + by, (covered - by + 1) * sizeof *sums);
      covered -= by;
    } else {
      sums[0] = 0;
      covered = 0;
    }
  }
};

// Positions p < last whose word has records, in order; one table test a position and no branch.
// Returns: their count.
uint32_t Candidates(const WordTable& t, const uint8_t* window, uint32_t last, uint32_t* out) {
  const uint32_t* bits = t.present.data();
  uint32_t n = 0;
  for (uint32_t p = 0; p < last; ++p) {
    uint32_t word = window[p] | static_cast<uint32_t>(window[p + 1]) << 8;
    out[n] = p;
    n += (bits[word >> 5] >> (word & 31)) & 1;
  }
  return n;
}

// The second check of entry k for a first check that passed at p.
inline bool SecondPasses(const WordTable::Entry& r, const uint8_t* window, uint32_t have, uint32_t p) {
  int64_t second = static_cast<int64_t>(p) + r.delta;
  if (second < 0 || second + r.length2 > have) return false;
  return zorbase::CheckSum(window + second, r.length2) == r.checkSum2;
}

// The first check of entry k at p from the running sums (the check lies inside the window).
inline uint32_t FirstSum(const WordTable::First& f, const uint8_t* window, uint32_t p, const uint32_t* sums) {
  return Advance(HeadSum(window + p) ^ sums[p + 4], f.advance) ^ sums[p + f.length1];
}

// The first record of the word's bucket whose checks both pass at window position p. The word table
// holds each bucket's records under their whole quick word, in bucket order, so the records of
// bucket (word & 0xFFF) whose quick value is the word are exactly entries [start[word], start[word + 1]).
// With sums, first checks come from the running sums (covering the whole window), else byte by byte.
const FileRecord* MatchAt(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t p,
                          const RunningSums* sums) {
  uint16_t word;
  std::memcpy(&word, window + p, sizeof word);
  for (uint32_t k = t.start[word], end = t.start[word + 1u]; k < end; ++k) {
    const WordTable::First& f = t.firsts[k];
    if (f.length1 > have - p) continue;
    uint32_t first = sums && f.length1 >= 4 ? FirstSum(f, window, p, sums->sums) : zorbase::CheckSum(window + p, f.length1);
    if (first == f.checkSum1 && SecondPasses(t.entries[k], window, have, p)) return t.entries[k].record;
  }
  return nullptr;
}

using Pair = RedundantScratch::Pair;
constexpr uint32_t PAIR_BLOCK = 1024;  // pairs tried at a time; a position adds at most PAIR_FAN
constexpr uint32_t PAIR_FAN = 4;

// Tries the pairs in order. Returns: the record of the first whose checks both pass, or null. The pairs
// do not depend on each other, so the processor overlaps their table reads.
const FileRecord* TryPairs(const WordTable& t, const uint8_t* window, uint32_t have, const Pair* pairs, uint32_t n,
                           const uint32_t* sums) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = pairs[i].position;
    const WordTable::First& f = t.firsts[pairs[i].entry];
    if (f.length1 > have - p) continue;
    if (FirstSum(f, window, p, sums) == f.checkSum1 && SecondPasses(t.entries[pairs[i].entry], window, have, p))
      return t.entries[pairs[i].entry].record;
  }
  return nullptr;
}

// (1 + x)^k modulo x^32 for k = 0..31: Advance as one carry-less multiplication.
struct AdvancePowers {
  uint32_t power[32];
  AdvancePowers() {
    for (uint32_t k = 0; k < 32; ++k) power[k] = Advance(1, k);
  }
};
const AdvancePowers kPowers;

// TryPairs with Advance done by the processor's carry-less multiplication, where it has one.
__attribute__((target("sse2,pclmul"))) const FileRecord* TryPairsClmul(const WordTable& t, const uint8_t* window,
                                                                      uint32_t have, const Pair* pairs, uint32_t n,
                                                                      const uint32_t* sums) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = pairs[i].position;
    const WordTable::First& f = t.firsts[pairs[i].entry];
    if (f.length1 > have - p) continue;
    __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(HeadSum(window + p) ^ sums[p + 4])),
                                           _mm_cvtsi32_si128(static_cast<int>(kPowers.power[f.advance])), 0);
    uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(product)) ^ sums[p + f.length1];
    if (first == f.checkSum1 && SecondPasses(t.entries[pairs[i].entry], window, have, p))
      return t.entries[pairs[i].entry].record;
  }
  return nullptr;
}

using PairSearch = const FileRecord* (*)(const WordTable&, const uint8_t*, uint32_t, const Pair*, uint32_t,
                                         const uint32_t*);
bool HasClmul() { return __builtin_cpu_supports("pclmul"); }
PairSearch gTryPairs = HasClmul() ? TryPairsClmul : TryPairs;

// The first record found at the candidate positions, with the running sums covering the window: every
// position's records are laid out as pairs first, so that the check loop has no branch on a record count.
const FileRecord* SearchPairs(const WordTable& t, const uint8_t* window, uint32_t have, const uint32_t* candidates,
                              uint32_t n, RedundantScratch& scratch, const RunningSums& sums) {
  Pair* pairs = scratch.pairs.data();
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = candidates[i];
    uint32_t word = window[p] | static_cast<uint32_t>(window[p + 1]) << 8;
    uint32_t first = t.start[word], count = t.start[word + 1] - first;
    if (count > PAIR_FAN) {  // a crowded word: the pairs so far, then this position on its own
      if (const FileRecord* r = gTryPairs(t, window, have, pairs, m, sums.sums)) return r;
      m = 0;
      if (const FileRecord* r = MatchAt(t, window, have, p, &sums)) return r;
      continue;
    }
    for (uint32_t j = 0; j < PAIR_FAN; ++j) pairs[m + j] = {p, first + j};  // only `count` of them count
    m += count;
    if (m + PAIR_FAN > PAIR_BLOCK) {
      if (const FileRecord* r = gTryPairs(t, window, have, pairs, m, sums.sums)) return r;
      m = 0;
    }
  }
  return gTryPairs(t, window, have, pairs, m, sums.sums);
}

// The first record found at a position below limit, trying positions in order.
const FileRecord* SearchWindow(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t limit,
                               RedundantScratch& scratch, RunningSums& sums) {
  uint32_t last = std::min(limit, have - 1);  // a position needs its whole word
  uint32_t n = Candidates(t, window, last, scratch.candidates.data());
  // The running sums cost about as much as two bytes of a check; take them when the candidates would
  // sum more bytes than the window has left to cover.
  if (n != 0 && n * 2u * zorbase::kRedundantMinLength > have - sums.covered) {
    sums.Extend(window, have);
    return SearchPairs(t, window, have, scratch.candidates.data(), n, scratch, sums);
  }
  for (uint32_t i = 0; i < n; ++i)
    if (const FileRecord* r = MatchAt(t, window, have, scratch.candidates[i], nullptr)) return r;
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

bool UseCarryLessMultiply(bool on) {
  gTryPairs = on && HasClmul() ? TryPairsClmul : TryPairs;
  return gTryPairs == TryPairsClmul;
}

int RedundantScan(Engine& e, ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  CachedFile* h = wa->Current_File;
  if (!e.buckets || !h || h == CACHE_INVALID) return 0;
  if (CacheSeek(h, 0, SEEK_FROM_BEGIN) != 0) {
    wa->RFlags |= RF_IO_ERROR;
    return 0;
  }
  const WordTable& table = WordTableOf(e);
  if (table.firsts.empty()) return 0;
  RedundantScratch& scratch = RedundantScratchOf(e);
  scratch.running.resize(WINDOW + 1);
  scratch.candidates.resize(WINDOW);
  scratch.pairs.resize(PAIR_BLOCK);
  RunningSums sums{scratch.running.data()};
  sums.sums[0] = 0;
  uint8_t* window = wa->Page_C;
  uint32_t have = Fill(h, window, WINDOW);
  for (;;) {
    // A full window tries its lower half (the upper half is the look-ahead of those checks); the last,
    // partial window tries every position it holds.
    uint32_t limit = have == WINDOW ? HALF : have;
    if (have >= 2) {
      if (const FileRecord* r = SearchWindow(table, window, have, limit, scratch, sums)) {
        Report(o, r);
        return 1;
      }
    }
    if (have < WINDOW) return 0;
    std::memmove(window, window + HALF, HALF);
    sums.Move(HALF);
    have = HALF + Fill(h, window + HALF, HALF);
    SvcRotate(&e, 1);
    if (TheMatch->stopFlag) return 0;
  }
}
