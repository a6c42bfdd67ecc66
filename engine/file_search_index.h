// Lookup structures over loaded file records, built once per base (or set) and kept until the bases are
// unloaded: the entry search finds the few records whose quick value matches without walking them all,
// and the redundant scan finds the records of a word with one table lookup.
#pragma once
#include <cstdint>
#include <vector>

#include "bases/base_format.h"

struct Base;
struct Engine;

// The file records of one base grouped by their first check's offset and kind, each group sorted by
// quick value (ties in record order).
struct FileSearchIndex {
  struct Key {
    uint16_t quick;  // the word (or, for one-byte checks, the byte) the record wants
    uint32_t id;     // record number in the base
  };
  struct Group {
    uint16_t offset;        // work-area offset of the first check
    bool byteCheck;         // one-byte checks (the low byte of the quick value counts)
    std::vector<Key> keys;  // sorted by (quick, id)
  };
  const Base* base = nullptr;
  uint32_t count = 0;                 // records indexed
  const void* records = nullptr;      // the record buffer the index was built from
  std::vector<Group> groups;
  std::vector<uint32_t> withoutCheck;  // records without a first check but with a procedure, in order

  // Appends to out the ids of the records whose quick value matches the work area; unsorted.
  void Candidates(const uint8_t* area, uint32_t areaSize, std::vector<uint32_t>& out) const;
};

// Redundant-scan records of every base by their whole quick word: the records of word w are
// entries[start[w] .. start[w + 1]), in bucket order. Records with a second check of length 0 can never
// be found by the scan and are left out.
struct WordTable {
  // The first check, all that most positions need: eight bytes an entry so that the table of a large base
  // stays in the processor's cache.
  struct First {
    uint32_t checkSum1;
    uint8_t length1;
    uint8_t advance;  // (length1 - 4) mod 32: the steps the running sums are moved by (redundant_scan.cpp)
    uint16_t unused;
  };
  // The rest of the record, read when the first check passed.
  struct Entry {
    uint32_t checkSum2;
    int32_t delta;  // second check offset minus first check offset
    uint8_t length2;
    const zorbase::FileRecord* record;
  };
  std::vector<uint32_t> start;    // 65,537 entries once built
  std::vector<First> firsts;
  std::vector<Entry> entries;
  std::vector<uint32_t> present;  // bit w (of 65,536) set when word w has records: one cached test a position
  // Slot entry of word w for the search of every position (redundant_scan.cpp, SearchSlots), of
  // slotWidth slots: qwords slotWidth / 4 per word; its first slotWidth bytes hold the first-check
  // lengths (SLOT_MIN..SLOT_MAX) of its records 0, 1, ... in bucket order, 0 for none, the next
  // slotWidth bytes the low bytes of their first checksums. A word with more records, or a length
  // outside that range, has the lengths SLOT_OVERFLOW and no low bytes: its positions try all its
  // records one by one. Four slots serve most bases; a base in which many words have more records than
  // that (above about 100,000 records) gets eight, so that the search stays a vector test a position.
  static constexpr uint32_t SLOT_MIN = 8, SLOT_MAX = 120;
  static constexpr uint64_t SLOT_OVERFLOW = 0x80;
  static constexpr uint32_t SLOT_WIDEN = 256;  // words that overflow four slots, above which eight are used
  uint32_t slotWidth = 4;
  std::vector<uint64_t> slots;
  // The distinct words that have records, when they are at most FEW_WORDS (else empty): a small base is
  // searched by comparing words instead of testing the bit set.
  static constexpr uint32_t FEW_WORDS = 16;
  std::vector<uint16_t> fewWords;
  uint32_t bucketChanges = 0;     // the engine's count of bucket changes when it was built
};

// Working memory of the redundant scan, kept with the engine so that a file costs no allocation.
struct RedundantScratch {
  struct Pair {
    uint32_t position;  // in the window
    uint32_t entry;     // in the word table
  };
  std::vector<uint32_t> running;     // running checksums of the window's bytes (one more than the window)
  struct Span {
    uint32_t first;  // the word's first entry in the word table
    uint32_t count;  // and its number of entries
  };
  std::vector<uint32_t> candidates;  // positions of a window whose word has records
  std::vector<Span> spans;           // the word-table entries of each candidate
  std::vector<uint32_t> heads;       // the part of a first check before its length counts, per position
  std::vector<uint8_t> low;          // the low bytes of a block's running sums and heads
  std::vector<Pair> pairs;           // (position, record) pairs to try, a block at a time
  std::vector<uint64_t> entries;     // the slot entry of each position of a block
  std::vector<uint32_t> marks;       // the lanes of each group of 16 positions that passed, in two halves
  std::vector<uint32_t> passed;      // the groups of a block with lanes that passed
};

// The index of a base, built on first use and rebuilt when the base's file records changed.
const FileSearchIndex& FileIndexOf(Engine& engine, const Base& base);
// The word table over the engine's buckets, built on first use and rebuilt when they changed.
const WordTable& WordTableOf(Engine& engine);
// The redundant scan's working memory, sized on first use.
RedundantScratch& RedundantScratchOf(Engine& engine);
// Drops every index (the bases are being unloaded or the engine released).
void DropSearchIndexes(Engine& engine);
