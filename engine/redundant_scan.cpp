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
#include "platform/processor_features.h"

using zorbase::FileRecord;

namespace {

constexpr uint32_t WINDOW = PAGE_LARGE_SIZE;  // 32 KB
constexpr uint32_t HALF = WINDOW / 2;         // positions tried before the window moves on
constexpr uint32_t SUM_SLACK = 256;           // running sums kept past the window (longer than any check)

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

// heads[i] = HeadSum(bytes + i) ^ sums[i] for i < n, plainly or eight at a time with the vector unit.
void Heads(const uint8_t* bytes, const uint32_t* sums, uint32_t* heads, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) heads[i] = HeadSum(bytes + i) ^ sums[i];
}
__attribute__((target("avx2"))) void HeadsVector(const uint8_t* bytes, const uint32_t* sums, uint32_t* heads,
                                                 uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8_t* b = bytes + i;
    __m256i h = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    for (int k = 1; k < 4; ++k)
      h = _mm256_xor_si256(_mm256_xor_si256(h, _mm256_slli_epi32(h, 8)),
                           _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k))));
    h = _mm256_xor_si256(h, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(heads + i), h);
  }
  Heads(bytes + i, sums + i, heads + i, n - i);
}
using HeadsFunction = void (*)(const uint8_t*, const uint32_t*, uint32_t*, uint32_t);
HeadsFunction gHeads = ProcessorHas(ProcessorFeature::Avx2) ? HeadsVector : Heads;

// Running checksums of a block of the window: sum(q), for q from the block's start, is the sum by the
// rule h ^ (h << 1) ^ b alone of the bytes from the block's start to q. The rule is linear, so the sum of
// bytes [a, b) is sum(b) ^ Advance(sum(a), b - a); the CheckSum of n >= 4 bytes at p is therefore
// Advance(HeadSum(p) ^ sum(p + 4), n - 4) ^ sum(p + n), a few operations instead of a loop over its
// bytes: with many records most positions have a candidate to try. Blocks are small, so that the sums,
// the candidates and their pairs stay in the processor's nearest cache beside the word table.
constexpr uint32_t BLOCK = 2048;  // positions of a block
constexpr uint32_t SUM_REACH = 255;  // longest first check: the sums of a block reach this far past it

struct BlockSums {
  uint32_t* local;     // BLOCK + SUM_REACH + 1 sums, then SUM_SLACK more
  uint32_t* heads;     // BLOCK values HeadSum(p) ^ sum(p + 4): a first check's part before its length counts
  uint32_t base = 0;   // window position of local[0]
  uint32_t At(uint32_t q) const { return local[q - base]; }
  uint32_t Head(uint32_t p) const { return heads[p - base]; }

  // Sums of the bytes [from, to) of the window. The sum is one chain of two steps a byte; the second half
  // of the bytes is summed as a chain of its own from zero and then given the first half's part, which is
  // Advance(sum at the middle, distance): eight positions apart that part changes by h ^ (h << 8).
  void Build(const uint8_t* window, uint32_t from, uint32_t to) {
    base = from;
    local[0] = 0;
    uint32_t n = to - from, half = n / 2 & ~7u;
    const uint8_t* a = window + from;
    const uint8_t* b = a + half;
    uint32_t* ra = local + 1;
    uint32_t* rb = local + half + 1;
    uint32_t ha = 0, hb = 0;
    for (uint32_t i = 0; i < half; ++i) {
      ra[i] = ha = (ha ^ a[i]) ^ (ha << 1);
      rb[i] = hb = (hb ^ b[i]) ^ (hb << 1);
    }
    for (uint32_t i = half; i < n - half; ++i) rb[i] = hb = (hb ^ b[i]) ^ (hb << 1);
    uint32_t part[8];
    for (uint32_t j = 0; j < 8; ++j) part[j] = Advance(ha, j + 1);
    uint32_t i = 0;
    for (; i + 8 <= n - half; i += 8)
      for (uint32_t j = 0; j < 8; ++j) {
        rb[i + j] ^= part[j];
        part[j] ^= part[j] << 8;
      }
    for (uint32_t j = 0; i < n - half; ++i, ++j) rb[i] ^= part[j];
  }
  // The heads of positions [from, to) (after Build from `from`).
  void BuildHeads(const uint8_t* window, uint32_t from, uint32_t to) {
    gHeads(window + from, local + 4, heads, to - from);
  }
};

// Positions from <= p < to whose word has records, in order; one table test a position and no branch.
// Returns: their count.
uint32_t Candidates(const WordTable& t, const uint8_t* window, uint32_t from, uint32_t to, uint32_t* out) {
  const uint32_t* bits = t.present.data();
  uint32_t n = 0;
  for (uint32_t p = from; p < to; ++p) {
    uint16_t word;
    std::memcpy(&word, window + p, sizeof word);
    out[n] = p;
    n += (bits[word >> 5] >> (word & 31)) & 1;
  }
  return n;
}

// Candidates with the processor's vector unit when the records have few distinct words: the words at 32
// positions are compared with each of them at once, so that a base of a few records costs a fraction of a
// table test a position. Same result as Candidates.
__attribute__((target("avx2"))) uint32_t CandidatesFew(const WordTable& t, const uint8_t* window, uint32_t from,
                                                        uint32_t to, uint32_t* out) {
  __m256i wanted[WordTable::FEW_WORDS];
  uint32_t count = static_cast<uint32_t>(t.fewWords.size());
  for (uint32_t i = 0; i < count; ++i) wanted[i] = _mm256_set1_epi16(static_cast<short>(t.fewWords[i]));
  uint32_t n = 0, p = from;
  // Bytes p .. p + 32 are read for the words at p .. p + 31; the last word of the range ends at byte `to`,
  // and the window's end is checked by the caller (to < have).
  for (; p + 32 <= to; p += 32) {
    __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + p));
    __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + p + 1));
    __m256i atEven = _mm256_setzero_si256(), atOdd = _mm256_setzero_si256();
    for (uint32_t i = 0; i < count; ++i) {
      atEven = _mm256_or_si256(atEven, _mm256_cmpeq_epi16(even, wanted[i]));
      atOdd = _mm256_or_si256(atOdd, _mm256_cmpeq_epi16(odd, wanted[i]));
    }
    // A matching word sets both bits of its two bytes; the lower one marks its position.
    uint32_t mask = (static_cast<uint32_t>(_mm256_movemask_epi8(atEven)) & 0x55555555u) |
                    (static_cast<uint32_t>(_mm256_movemask_epi8(atOdd)) & 0x55555555u) << 1;
    while (mask) {
      out[n++] = p + static_cast<uint32_t>(__builtin_ctz(mask));
      mask &= mask - 1;
    }
  }
  return n + Candidates(t, window, p, to, out + n);
}

bool HasAvx2() { return ProcessorHas(ProcessorFeature::Avx2); }
bool gVectorWords = HasAvx2();

// The second check of entry k for a first check that passed at p.
inline bool SecondPasses(const WordTable::Entry& r, const uint8_t* window, uint32_t have, uint32_t p) {
  int64_t second = static_cast<int64_t>(p) + r.delta;
  if (second < 0 || second + r.length2 > have) return false;
  return zorbase::CheckSum(window + second, r.length2) == r.checkSum2;
}

// The first check of entry k at p from the block's sums (p in the block).
inline uint32_t FirstSum(const WordTable::First& f, const uint8_t* window, uint32_t p, const BlockSums& s) {
  (void)window;
  return Advance(s.Head(p), f.advance) ^ s.At(p + f.length1);
}

// The first record of the word's bucket whose checks both pass at window position p. The word table
// holds each bucket's records under their whole quick word, in bucket order, so the records of
// bucket (word & 0xFFF) whose quick value is the word are exactly entries [start[word], start[word + 1]).
// With sums, first checks come from the block's sums, else byte by byte.
const FileRecord* MatchAt(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t p,
                          const BlockSums* sums) {
  uint16_t word;
  std::memcpy(&word, window + p, sizeof word);
  for (uint32_t k = t.start[word], end = t.start[word + 1u]; k < end; ++k) {
    const WordTable::First& f = t.firsts[k];
    if (f.length1 > have - p) continue;
    uint32_t first = sums ? FirstSum(f, window, p, *sums) : zorbase::CheckSum(window + p, f.length1);
    if (first == f.checkSum1 && SecondPasses(t.entries[k], window, have, p)) return t.entries[k].record;
  }
  return nullptr;
}

using Pair = RedundantScratch::Pair;
using Span = RedundantScratch::Span;
constexpr uint32_t PAIR_BLOCK = 1024;  // pairs tried at a time; a position adds at most PAIR_FAN
constexpr uint32_t PAIR_FAN = 4;

// Tries the pairs in order. Returns: the record of the first whose checks both pass, or null. The pairs
// do not depend on each other, so the processor overlaps their table reads; a check that would reach past
// the window is summed from whatever the sums hold there and then refused by the same test as its sum
// (the few bytes its head reads past _Page_C lie inside the work area).
const FileRecord* TryPairs(const WordTable& t, const uint8_t* window, uint32_t have, const Pair* pairs, uint32_t n,
                           const BlockSums& sums) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = pairs[i].position;
    const WordTable::First& f = t.firsts[pairs[i].entry];
    bool inside = f.length1 <= have - p;
    if (inside & (FirstSum(f, window, p, sums) == f.checkSum1) &&
        SecondPasses(t.entries[pairs[i].entry], window, have, p))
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
                                                                      const BlockSums& sums) {
  const uint32_t* local = sums.local;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = pairs[i].position;
    const WordTable::First& f = t.firsts[pairs[i].entry];
    bool inside = f.length1 <= have - p;
    uint32_t q = p - sums.base;
    __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(sums.heads[q])),
                                           _mm_cvtsi32_si128(static_cast<int>(kPowers.power[f.advance])), 0);
    uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(product)) ^ local[q + f.length1];
    if (inside & (first == f.checkSum1) && SecondPasses(t.entries[pairs[i].entry], window, have, p))
      return t.entries[pairs[i].entry].record;
  }
  return nullptr;
}

using PairSearch = const FileRecord* (*)(const WordTable&, const uint8_t*, uint32_t, const Pair*, uint32_t,
                                         const BlockSums&);
bool HasClmul() { return ProcessorHas(ProcessorFeature::Pclmul); }
PairSearch gTryPairs = HasClmul() ? TryPairsClmul : TryPairs;

// The first record found at the candidate positions of a block, with the block's sums: every position's
// records are laid out as pairs first, so that the check loop has no branch on a record count. The word
// table is read for all positions before any pair is written: those reads then do not wait for each
// other, while a pair's place in the block depends on the record counts before it.
const FileRecord* SearchPairs(const WordTable& t, const uint8_t* window, uint32_t have, const uint32_t* candidates,
                              uint32_t n, RedundantScratch& scratch, const BlockSums& sums) {
  Span* spans = scratch.spans.data();
  const uint32_t* start = t.start.data();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = candidates[i];
    uint32_t word = window[p] | static_cast<uint32_t>(window[p + 1]) << 8;
    uint32_t first = start[word];
    spans[i] = {first, start[word + 1] - first};
  }
  Pair* pairs = scratch.pairs.data();
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = candidates[i], first = spans[i].first, count = spans[i].count;
    if (count > PAIR_FAN) {  // a crowded word: the pairs so far, then this position on its own
      if (const FileRecord* r = gTryPairs(t, window, have, pairs, m, sums)) return r;
      m = 0;
      if (const FileRecord* r = MatchAt(t, window, have, p, &sums)) return r;
      continue;
    }
    for (uint32_t j = 0; j < PAIR_FAN; ++j) pairs[m + j] = {p, first + j};  // only `count` of them count
    m += count;
    if (m + PAIR_FAN > PAIR_BLOCK) {
      if (const FileRecord* r = gTryPairs(t, window, have, pairs, m, sums)) return r;
      m = 0;
    }
  }
  return gTryPairs(t, window, have, pairs, m, sums);
}

// The low byte of a first checksum, for any length L, is the low byte of Advance(head, L - 4) ^ sum(p + L):
// the low eight bits of the sums follow the same rule on their own, and there (1 + x)^8 is 1, so Advance
// repeats every eight steps. Rows of eight bytes, broadcast over a vector, give Advance for every lane:
// kLowHead[h] byte j is Advance(h, (4 + j) mod 8) (the head part of a check of length 8 + j, 16 + j, ...),
// kLowCarry[c] byte j is Advance(c, (j + 1) mod 8) (what a sum c becomes j + 1 bytes on, bytes aside).
struct LowRows {
  uint64_t head[256];
  uint64_t carry[256];
  LowRows() {
    for (uint32_t h = 0; h < 256; ++h) {
      head[h] = carry[h] = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        head[h] |= static_cast<uint64_t>(Advance(h, (4 + j) % 8) & 0xFF) << (8 * j);
        carry[h] |= static_cast<uint64_t>(Advance(h, (j + 1) % 8) & 0xFF) << (8 * j);
      }
    }
  }
};
const LowRows kLowRows;

// The low bytes of a block's running sums and heads, 64 bytes at a time: low[i] for the bytes [from,
// from + i), heads[i] = the low byte of HeadSum ^ sum(i + 4) at from + i. A lane's sum is the sum of its
// byte and the bytes before it in the vector, each advanced by its distance (a scan in six steps of
// 1, 2, 4, 8, 16 and 32 lanes; from eight on Advance is the identity), plus the carry of the vectors
// before. Advance by 64 is the identity too, so that carry is the XOR of their own last sums and no vector
// waits for the one before. The shifts by lanes take zero bytes from a second, zero vector: masks of 64
// lanes would be rebuilt through memory in 32-bit code (masks of 8 and 16 lanes are not; the masked
// forms of some steps only keep the compiler from warning about their unset inputs). The bytes read past
// the range (at most 63, inside the work area) give sums nobody takes as true.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BuildLowSums(const uint8_t* bytes, uint32_t n,
                                                                          uint8_t* low, uint8_t* heads,
                                                                          uint32_t headCount) {
  const __m512i zero = _mm512_setzero_si512();
  alignas(64) uint8_t by1[64], by2[64], by4[64];
  for (uint32_t k = 0; k < 64; ++k) {
    by1[k] = static_cast<uint8_t>(k >= 1 ? k - 1 : 64);  // 64 and up: the zero vector
    by2[k] = static_cast<uint8_t>(k >= 2 ? k - 2 : 64);
    by4[k] = static_cast<uint8_t>(k >= 4 ? k - 4 : 64);
  }
  const __m512i up1 = _mm512_load_si512(by1), up2 = _mm512_load_si512(by2), up4 = _mm512_load_si512(by4);
  const __m512i keep2 = _mm512_set1_epi8(static_cast<char>(0xFC)), keep4 = _mm512_set1_epi8(static_cast<char>(0xF0));
  low[0] = 0;
  uint32_t carry = 0;
  for (uint32_t i = 0; i < n; i += 64) {
    __m512i v = _mm512_loadu_si512(bytes + i);
    __m512i t = _mm512_permutex2var_epi8(v, up1, zero);  // lane k: byte k - 1
    v = _mm512_xor_si512(v, _mm512_xor_si512(t, _mm512_add_epi8(t, t)));
    t = _mm512_permutex2var_epi8(v, up2, zero);
    v = _mm512_xor_si512(v, _mm512_xor_si512(t, _mm512_and_si512(_mm512_slli_epi16(t, 2), keep2)));
    t = _mm512_permutex2var_epi8(v, up4, zero);
    v = _mm512_xor_si512(v, _mm512_xor_si512(t, _mm512_and_si512(_mm512_slli_epi16(t, 4), keep4)));
    v = _mm512_xor_si512(v, _mm512_maskz_alignr_epi64(0xFF, v, zero, 7));
    v = _mm512_xor_si512(v, _mm512_maskz_alignr_epi64(0xFF, v, zero, 6));
    v = _mm512_xor_si512(v, _mm512_maskz_alignr_epi64(0xFF, v, zero, 4));
    uint32_t own = static_cast<uint32_t>(_mm_extract_epi8(_mm512_maskz_extracti32x4_epi32(0xF, v, 3), 15));
    v = _mm512_xor_si512(v, _mm512_set1_epi64(static_cast<long long>(kLowRows.carry[carry])));
    _mm512_storeu_si512(low + i + 1, v);
    carry ^= own;
  }
  for (uint32_t i = 0; i < headCount; i += 64) {
    const uint8_t* b = bytes + i;
    __m512i h = _mm512_xor_si512(_mm512_xor_si512(_mm512_loadu_si512(b), _mm512_loadu_si512(b + 1)),
                                 _mm512_xor_si512(_mm512_loadu_si512(b + 2), _mm512_loadu_si512(b + 3)));
    _mm512_storeu_si512(heads + i, _mm512_xor_si512(h, _mm512_loadu_si512(low + i + 4)));
  }
}

constexpr uint32_t LOW_HEADS = BLOCK + SUM_REACH + 1 + 64 + 136;  // where the heads follow the low sums

// The search of every position of a dense block at once (AVX-512 BW and VBMI, GFNI), without a list of
// candidates: one read of the word's slot entry (WordTable::slots) a position, then the vector unit tests
// 16 positions with their four slots each (or 8 with eight), a lane a (position, slot), against the low
// byte of the slot's first checksum. For lane (i, j) of length L that byte is
// Advance(head(i), (L - 4) mod 8) ^ low sum at i + L: the sum comes from a 128-byte window of the low sums picked by i + L - 8 (lengths up to
// SLOT_MAX), the head part from a table of Advance(head(i), k) for k = 0..7, built by the affine
// instruction with one matrix per k. The lanes that pass (about 1 in 256 slots) and the positions of
// crowded words are then checked in full, in lane order, which is the order of positions and records.
struct AdvanceMatrices {
  // Qword k maps a byte h to Advance(h, k) mod 256: bit i of the result is the parity of row byte 7 - i
  // and h.
  uint64_t m[8];
  AdvanceMatrices() {
    for (uint32_t k = 0; k < 8; ++k) {
      m[k] = 0;
      for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t j = 0; j < 8; ++j)
          if (Advance(1u << j, k) >> i & 1) m[k] |= 1ULL << (8 * (7 - i) + j);
    }
  }
};
const AdvanceMatrices kAdvanceMatrices;

// The first record of a crowded word at p whose checks pass: each record's low byte from the block's
// low sums first (q = p's place in the block), then the full checks of the few that pass.
const FileRecord* MatchCrowded(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t p, uint32_t q,
                               const uint8_t* low) {
  uint16_t word;
  std::memcpy(&word, window + p, sizeof word);
  const uint8_t* head = reinterpret_cast<const uint8_t*>(&kLowRows.head[low[LOW_HEADS + q]]);
  for (uint32_t k = t.start[word], end = t.start[word + 1u]; k < end; ++k) {
    const WordTable::First& f = t.firsts[k];
    if (f.length1 > have - p) continue;
    if (static_cast<uint8_t>(head[f.length1 & 7] ^ low[q + f.length1]) != static_cast<uint8_t>(f.checkSum1)) continue;
    if (zorbase::CheckSum(window + p, f.length1) == f.checkSum1 && SecondPasses(t.entries[k], window, have, p))
      return t.entries[k].record;
  }
  return nullptr;
}

// The first record found at the lanes of a block that passed: marks[g] bit W i + j is position G g + i
// of the block, slot j, for the groups g listed in passed (W slots an entry, G = 64 / W positions a group). The word table is read for every passing lane
// before any is checked, so that those reads (mostly outside the nearest caches) do not wait for each
// other.
template <uint32_t W>
const FileRecord* SlotHits(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t from,
                           const uint32_t* marks, const uint32_t* passed, uint32_t groups, const uint64_t* entries,
                           const uint8_t* low, RedundantScratch::Pair* hits) {
  constexpr uint32_t CROWDED = ~0u, G = 64 / W;
  uint32_t m = 0;
  for (uint32_t gi = 0; gi < groups; ++gi) {
    uint32_t g = passed[gi];
    for (uint32_t half = 0; half < 2; ++half) {
      for (uint32_t bits = marks[2 * g + half]; bits; bits &= bits - 1) {
        uint32_t lane = 32 * half + static_cast<uint32_t>(__builtin_ctz(bits));
        uint32_t q = g * G + lane / W;
        if (entries[q * (W / 4)] == WordTable::SLOT_OVERFLOW) {
          hits[m++] = {q, CROWDED};
          continue;
        }
        uint16_t word;
        std::memcpy(&word, window + from + q, sizeof word);
        uint32_t k = t.start[word] + lane % W;
        __builtin_prefetch(&t.firsts[k]);
        hits[m++] = {q, k};
      }
    }
  }
  for (uint32_t i = 0; i < m; ++i) {
    uint32_t q = hits[i].position, k = hits[i].entry, p = from + q;
    if (k == CROWDED) {
      if (const FileRecord* r = MatchCrowded(t, window, have, p, q, low)) return r;
      continue;
    }
    const WordTable::First& f = t.firsts[k];
    if (f.length1 <= have - p && zorbase::CheckSum(window + p, f.length1) == f.checkSum1 &&
        SecondPasses(t.entries[k], window, have, p))
      return t.entries[k].record;
  }
  return nullptr;
}

template <uint32_t W>
__attribute__((target("sse2"), always_inline)) inline void ReadSlot(const uint64_t* slots, const uint8_t* bytes,
                                                                    uint64_t* entries, uint32_t q) {
  uint16_t word;
  std::memcpy(&word, bytes + q, sizeof word);
  if (W == 4)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(entries + q),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + word)));
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + 2 * q),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 2 * word)));
}

// The permutes and matrices of the vector test for entries of W slots: lane W i + j is position i of a
// group, slot j.
template <uint32_t W>
struct SlotLaneTables {
  alignas(64) uint8_t pickLength[64];  // entry i's byte j, in two vectors of 64 / W / 2 entries
  alignas(64) uint8_t pickLow[64];
  alignas(64) uint8_t toSum[64];   // + L: i + L - 8 in the window of sums from 8 on
  alignas(64) uint8_t toHead[64];  // + 16 (L mod 8): the head table's row for L
  // Row r of the head table (16 bytes, one a position) holds Advance(head, (r - 4) mod 8): qword m of the
  // first half is row m / 2, of the second half row 4 + m / 2.
  alignas(64) uint64_t rows[16];
  SlotLaneTables() {
    for (uint32_t lane = 0; lane < 64; ++lane) {
      uint32_t i = lane / W, j = lane % W;
      pickLength[lane] = static_cast<uint8_t>(2 * W * i + j);
      pickLow[lane] = static_cast<uint8_t>(2 * W * i + W + j);
      toSum[lane] = static_cast<uint8_t>(i - 8);
      toHead[lane] = static_cast<uint8_t>(i);
    }
    for (uint32_t m = 0; m < 8; ++m) {
      rows[m] = kAdvanceMatrices.m[(m / 2 + 4) % 8];
      rows[8 + m] = kAdvanceMatrices.m[m / 2];
    }
  }
};
const SlotLaneTables<4> kSlotLanes4;
const SlotLaneTables<8> kSlotLanes8;
template <uint32_t W>
const SlotLaneTables<W>& SlotLanes();
template <>
const SlotLaneTables<4>& SlotLanes<4>() { return kSlotLanes4; }
template <>
const SlotLaneTables<8>& SlotLanes<8>() { return kSlotLanes8; }

template <uint32_t W>
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) const FileRecord* SearchSlots(
    const WordTable& t, const uint8_t* window, uint32_t have, uint32_t from, uint32_t n, const uint8_t* low,
    RedundantScratch& scratch) {
  constexpr uint32_t G = 64 / W;  // positions a vector tests
  const SlotLaneTables<W>& k = SlotLanes<W>();
  uint64_t* entries = scratch.entries.data();
  uint32_t* marks = scratch.marks.data();
  uint32_t* passed = scratch.passed.data();
  uint32_t groups = 0;
  const uint64_t* slots = t.slots.data();
  const uint8_t* bytes = window + from;
  // One table read a position, none depending on another.
  uint32_t q = 0;
  for (; q + 4 <= n; q += 4) {
    ReadSlot<W>(slots, bytes, entries, q);
    ReadSlot<W>(slots, bytes, entries, q + 1);
    ReadSlot<W>(slots, bytes, entries, q + 2);
    ReadSlot<W>(slots, bytes, entries, q + 3);
  }
  for (; q < n; ++q) ReadSlot<W>(slots, bytes, entries, q);
  for (; q % G; ++q)
    for (uint32_t i = 0; i < W / 4; ++i) entries[q * (W / 4) + i] = 0;
  const __m512i lengthIndex = _mm512_load_si512(k.pickLength), lowIndex = _mm512_load_si512(k.pickLow);
  const __m512i sumIndex = _mm512_load_si512(k.toSum), headIndex = _mm512_load_si512(k.toHead);
  const __m512i rows0 = _mm512_load_si512(k.rows), rows1 = _mm512_load_si512(k.rows + 8);
  const __m512i steps = _mm512_set1_epi8(0x70), length = _mm512_set1_epi8(0x7F);
  const uint8_t* heads = low + LOW_HEADS;
  for (uint32_t q0 = 0; q0 < n; q0 += G) {
    __m512i e0 = _mm512_loadu_si512(entries + q0 * (W / 4)), e1 = _mm512_loadu_si512(entries + q0 * (W / 4) + 8);
    __m512i lengths = _mm512_permutex2var_epi8(e0, lengthIndex, e1);
    __m512i wanted = _mm512_permutex2var_epi8(e0, lowIndex, e1);
    __mmask64 used = _mm512_test_epi8_mask(lengths, length);
    __mmask64 crowded = _mm512_movepi8_mask(lengths);
    __m512i sums = _mm512_permutex2var_epi8(_mm512_loadu_si512(low + q0 + 8), _mm512_add_epi8(lengths, sumIndex),
                                            _mm512_loadu_si512(low + q0 + 72));
    __m512i own = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(heads + q0)));
    __m512i table0 = _mm512_gf2p8affine_epi64_epi8(own, rows0, 0);
    __m512i table1 = _mm512_gf2p8affine_epi64_epi8(own, rows1, 0);
    __m512i row = _mm512_ternarylogic_epi32(_mm512_slli_epi16(lengths, 4), steps, headIndex, 0xEA);  // (a & b) | c
    __m512i parts = _mm512_permutex2var_epi8(table0, row, table1);
    __mmask64 hits = _kor_mask64(_mm512_mask_cmpeq_epi8_mask(used, _mm512_xor_si512(sums, parts), wanted), crowded);
    // Every group's lanes are stored, and the group is listed when any passed, without a branch.
    _store_mask64(reinterpret_cast<__mmask64*>(marks + 2 * (q0 / G)), hits);
    passed[groups] = q0 / G;
    groups += !_kortestz_mask64_u8(hits, hits);
  }
  if (groups == 0) return nullptr;
  return SlotHits<W>(t, window, have, from, marks, passed, groups, entries, low, scratch.pairs.data());
}

bool HasSlotSearch() {
  return ProcessorHas(ProcessorFeature::Avx512f) && ProcessorHas(ProcessorFeature::Avx512bw) &&
         ProcessorHas(ProcessorFeature::Avx512vbmi) && ProcessorHas(ProcessorFeature::Gfni);
}
bool gSlots = HasSlotSearch();
// The slot search costs about the same for any number of records; below this many, testing each
// position's word in the bit set and checking the few candidates byte by byte costs less.
constexpr size_t SLOT_RECORDS = 256;

// The first record found at a position below limit, trying positions in order, a block at a time.
const FileRecord* SearchWindow(const WordTable& t, const uint8_t* window, uint32_t have, uint32_t limit,
                               RedundantScratch& scratch) {
  uint32_t last = std::min(limit, have - 1);  // a position needs its whole word
  uint32_t* candidates = scratch.candidates.data();
  BlockSums sums{scratch.running.data(), scratch.heads.data()};
  for (uint32_t from = 0; from < last; from += BLOCK) {
    uint32_t to = std::min(last, from + BLOCK);
    uint32_t reach = std::min(have, to + SUM_REACH);
    if (gSlots && t.fewWords.empty() && t.firsts.size() > SLOT_RECORDS) {
      uint8_t* low = scratch.low.data();
      BuildLowSums(window + from, reach - from, low, low + LOW_HEADS, to - from);
      const FileRecord* r = t.slotWidth == 8 ? SearchSlots<8>(t, window, have, from, to - from, low, scratch)
                                             : SearchSlots<4>(t, window, have, from, to - from, low, scratch);
      if (r) return r;
      continue;
    }
    // Candidates are positions in the block.
    uint32_t n = gVectorWords && !t.fewWords.empty() ? CandidatesFew(t, window + from, 0, to - from, candidates)
                                                     : Candidates(t, window + from, 0, to - from, candidates);
    if (n == 0) continue;
    // The sums cost about as much as two bytes of a check; take them when the candidates would sum more
    // bytes than the sums cover.
    if (n * 2u * zorbase::kRedundantMinLength > reach - from) {
      for (uint32_t i = 0; i < n; ++i) candidates[i] += from;
      sums.Build(window, from, reach);
      sums.BuildHeads(window, from, to);
      if (const FileRecord* r = SearchPairs(t, window, have, candidates, n, scratch, sums)) return r;
      continue;
    }
    for (uint32_t i = 0; i < n; ++i)
      if (const FileRecord* r = MatchAt(t, window, have, from + candidates[i], nullptr)) return r;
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

bool UseProcessorExtensions(bool on) {
  gTryPairs = on && HasClmul() ? TryPairsClmul : TryPairs;
  gVectorWords = on && HasAvx2();
  gHeads = gVectorWords ? HeadsVector : Heads;
  gSlots = on && HasSlotSearch();
  return gTryPairs == TryPairsClmul || gVectorWords;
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
  // Sums past a block's reach: a first check is summed before its length is tested against the window.
  scratch.running.resize(BLOCK + SUM_REACH + 1 + SUM_SLACK);
  scratch.candidates.resize(BLOCK);
  scratch.spans.resize(BLOCK);
  scratch.heads.resize(BLOCK);
  // Low sums up to a block's reach, rounded up to whole vectors, and the filter's reads past that; then the
  // heads, also in whole vectors.
  scratch.low.resize(LOW_HEADS + BLOCK + 64);
  scratch.pairs.resize(std::max(PAIR_BLOCK, BLOCK * 8));  // also every lane of a block that passed
  scratch.marks.resize(2 * BLOCK / 8);                    // a group of eight positions or more
  scratch.passed.resize(BLOCK / 8);
  scratch.entries.resize(2 * (BLOCK + 16));               // eight slots: two qwords a position
  uint8_t* window = wa->Page_C;
  uint32_t have = Fill(h, window, WINDOW);
  for (;;) {
    // A full window tries its lower half (the upper half is the look-ahead of those checks); the last,
    // partial window tries every position it holds.
    uint32_t limit = have == WINDOW ? HALF : have;
    if (have >= 2) {
      if (const FileRecord* r = SearchWindow(table, window, have, limit, scratch)) {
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
