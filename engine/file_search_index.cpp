// Building and using the per-base file-record index and the redundant scan's word table.
#include "engine/file_search_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "bases/base_object.h"
#include "engine/engine.h"

// Turns loaded file records into two lookup structures that live with the engine: an index per
// base, which maps bytes of the work area to candidate record numbers, and one table over all
// buckets, keyed by the 16-bit quick value. Both are built on first request and stamped with the
// state they came from; a later request compares the stamp and rebuilds in place when it differs.
// The word table keeps raw pointers to records, so it must not be used after they are freed.
// References handed out end with DropSearchIndexes.
struct SearchIndexes {
  std::unordered_map<const Base*, std::unique_ptr<FileSearchIndex>> files;
  WordTable words;
  RedundantScratch redundant;
};

namespace {

constexpr uint32_t WORD_VALUES = 65536;

SearchIndexes& IndexesOf(Engine& e) {
  if (!e.searchIndexes) e.searchIndexes = new SearchIndexes;
  return *e.searchIndexes;
}

// The smallest of the three counts bounds every loop over records and index entries together: 100
// declared, 90 held and 95 indexed give 90. A missing buffer gives 0.
uint32_t FileCount(const Base& b) {
  uint32_t n = b.recordCounts[zorbase::kTypeFile];
  uint32_t held = b.records[zorbase::kTypeFile].data ? b.records[zorbase::kTypeFile].size / sizeof(zorbase::FileRecord) : 0;
  uint32_t indexed = b.fileIndex.data ? b.fileIndex.size / sizeof(zorbase::FileIndexEntry) : 0;
  return std::min(n, std::min(held, indexed));
}

void Build(FileSearchIndex& ix, const Base& b) {
  ix = FileSearchIndex();
  ix.base = &b;
  ix.count = FileCount(b);
  ix.records = b.records[zorbase::kTypeFile].data.get();
  const zorbase::FileIndexEntry* entries = b.FileIndex();
  const zorbase::FileRecord* records = b.Record<zorbase::FileRecord>(zorbase::kTypeFile, 0);
  std::unordered_map<uint32_t, size_t> groupOf;  // (offset, kind) -> group
  for (uint32_t i = 0; i < ix.count; ++i) {
    const zorbase::FileIndexEntry& x = entries[i];
    // With no first check there is no value to look up, so such a record is a candidate every
    // time; without a procedure as well, it enters no list.
    if (x.length1 == 0) {
      if (records[i].procedure != zorbase::kNoProcedure) ix.withoutCheck.push_back(i);
      continue;
    }
    bool byteCheck = x.length1 == 1;
    // The kind sits in the low bit, so a word check and a byte check at offset 0x10 get separate
    // groups, keys 0x20 and 0x21.
    uint32_t key = static_cast<uint32_t>(x.offset1) << 1 | (byteCheck ? 1 : 0);
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      // The map holds positions, not pointers, because groups may move when the vector grows.
      it = groupOf.emplace(key, ix.groups.size()).first;
      ix.groups.push_back({x.offset1, byteCheck, {}});
    }
    // Candidates compares a single byte widened to 16 bits, so a high byte left in place would
    // never match: 0x12E9 is stored as 0x00E9.
    uint16_t quick = byteCheck ? static_cast<uint8_t>(x.quickValue) : x.quickValue;
    ix.groups[it->second].keys.push_back({quick, i});
  }
  for (FileSearchIndex::Group& g : ix.groups)
    std::sort(g.keys.begin(), g.keys.end(), [](const FileSearchIndex::Key& a, const FileSearchIndex::Key& c) {
      return a.quick != c.quick ? a.quick < c.quick : a.id < c.id;
    });
}

}  // namespace

// Reads the work area once per group and finds the equal keys by binary search. The ids are added
// behind whatever out already holds.
void FileSearchIndex::Candidates(const uint8_t* area, uint32_t areaSize, std::vector<uint32_t>& out) const {
  for (const Group& g : groups) {
    uint32_t need = g.byteCheck ? 1 : 2;
    if (g.offset + need > areaSize) continue;  // such a check can never pass
    uint16_t value = area[g.offset];
    // Low byte first: the bytes 4D 5A give 0x5A4D.
    if (!g.byteCheck) value = static_cast<uint16_t>(value | area[g.offset + 1] << 8);
    auto lo = std::lower_bound(g.keys.begin(), g.keys.end(), value,
                               [](const Key& k, uint16_t v) { return k.quick < v; });
    for (auto it = lo; it != g.keys.end() && it->quick == value; ++it) out.push_back(it->id);
  }
  out.insert(out.end(), withoutCheck.begin(), withoutCheck.end());
}

const FileSearchIndex& FileIndexOf(Engine& e, const Base& b) {
  SearchIndexes& all = IndexesOf(e);
  // The index is held by pointer, so references to other bases' indexes survive when the map
  // grows.
  std::unique_ptr<FileSearchIndex>& slot = all.files[&b];
  if (!slot) slot = std::make_unique<FileSearchIndex>();
  // A base freed and another allocated at the same address, or records replaced, must not reuse the index.
  if (slot->base != &b || slot->count != FileCount(b) || slot->records != b.records[zorbase::kTypeFile].data.get())
    Build(*slot, b);
  return *slot;
}

const WordTable& WordTableOf(Engine& e) {
  WordTable& t = IndexesOf(e).words;
  // An unbuilt table has the stamp 0, which could equal the engine's count, so the empty start
  // vector is tested too.
  if (!t.start.empty() && t.bucketChanges == e.bucketChanges) return t;
  t.start.assign(WORD_VALUES + 1, 0);
  t.present.assign(WORD_VALUES / 32, 0);
  t.firsts.clear();
  t.entries.clear();
  t.fewWords.clear();
  t.slots.clear();

  t.bucketChanges = e.bucketChanges;
  if (!e.buckets) return t;
  // Count per word, then place each bucket's records in bucket order under their word.
  // The loader buckets only first checks of at least eight bytes; the scan's running sums rely on four.
  auto findable = [](const zorbase::FileRecord* r) {
    assert(r->length1 >= 4);
    return r->length2 != 0;
  };
  size_t kept = 0;
  for (int b = 0; b < REDUNDANT_BUCKETS; ++b)
    for (const void* p : e.buckets[b]) {
      const zorbase::FileRecord* r = static_cast<const zorbase::FileRecord*>(p);
      if (!findable(r)) continue;
      // Counted one place up so that the sums below turn counts into beginnings: two records of
      // word 5 and three of word 6 give start[5] = 0, start[6] = 2, start[7] = 5.
      ++t.start[r->quickValue + 1];
      ++kept;
    }
  for (uint32_t w = 0; w < WORD_VALUES; ++w) t.start[w + 1] += t.start[w];
  t.firsts.resize(kept);
  t.entries.resize(kept);
  // The next free place of each word; a copy, because start must keep the beginnings.
  std::vector<uint32_t> fill(t.start.begin(), t.start.end() - 1);
  for (int b = 0; b < REDUNDANT_BUCKETS; ++b)
    for (const void* p : e.buckets[b]) {
      const zorbase::FileRecord* r = static_cast<const zorbase::FileRecord*>(p);
      if (!findable(r)) continue;
      uint32_t at = fill[r->quickValue]++;
      t.firsts[at] = {r->checkSum1, r->length1, static_cast<uint8_t>((r->length1 - 4u) & 31u), 0};
      // Negative when the second check lies before the first.
      t.entries[at] = {r->checkSum2, static_cast<int32_t>(r->offset2) - r->offset1, r->length2, r};
      t.present[r->quickValue >> 5] |= 1u << (r->quickValue & 31);
    }
  uint32_t beyondFour = 0;
  for (uint32_t w = 0; w < WORD_VALUES; ++w) beyondFour += t.start[w + 1] - t.start[w] > 4;
  t.slotWidth = beyondFour > WordTable::SLOT_WIDEN ? 8 : 4;
  const uint32_t width = t.slotWidth, qwords = width / 4;
  t.slots.assign(WORD_VALUES * qwords, 0);
  for (uint32_t w = 0; w < WORD_VALUES; ++w) {
    uint32_t first = t.start[w], count = t.start[w + 1] - first;
    uint8_t entry[16] = {};
    for (uint32_t j = 0; j < count; ++j) {
      const WordTable::First& f = t.firsts[first + j];
      // One record that does not fit wipes the slots already filled, so a word is never half
      // represented: lengths 16 and 200 leave only the overflow mark, which no valid length can
      // equal.
      if (j == width || f.length1 < WordTable::SLOT_MIN || f.length1 > WordTable::SLOT_MAX) {
        std::memset(entry, 0, sizeof entry);
        entry[0] = WordTable::SLOT_OVERFLOW;
        break;
      }
      entry[j] = f.length1;
      entry[width + j] = static_cast<uint8_t>(f.checkSum1);
    }
    std::memcpy(&t.slots[w * qwords], entry, 8 * qwords);
  }
  // Stops at the 17th word, enough to know that the list is too long.
  for (uint32_t w = 0; w < WORD_VALUES && t.fewWords.size() <= WordTable::FEW_WORDS; ++w)
    if (t.start[w + 1] != t.start[w]) t.fewWords.push_back(static_cast<uint16_t>(w));
  if (t.fewWords.size() > WordTable::FEW_WORDS) t.fewWords.clear();
  return t;
}

RedundantScratch& RedundantScratchOf(Engine& e) { return IndexesOf(e).redundant; }

void DropSearchIndexes(Engine& e) {
  delete e.searchIndexes;
  e.searchIndexes = nullptr;
}
