// The redundant scan's word index and running checksums against the plain bucket walk: on random bases
// and files the same record is found first (or none), and its action is taken the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bases/check_sum.h"
#include "engine/container_step.h"
#include "engine/engine.h"
#include "engine/file_search_index.h"
#include "engine/redundant_scan.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_base.h"
#include "tests/engine/test_folder.h"

namespace {

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kHalf = kWindow / 2;

uint32_t Sum(const uint8_t* p, uint32_t n) { return zorbase::CheckSum(p, n); }

// The redundant scan as the loader's buckets describe it: the file through a 32 KB window that moves by
// half, every position's word tried against the records of bucket (word & 0xFFF) in bucket order, both
// checks inside the window. Returns: the name of the first record found, or "" for none.
std::string PlainBucketWalk(const std::string& file) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  for (size_t base = 0;; base += kHalf) {
    uint32_t have = static_cast<uint32_t>(std::min<size_t>(kWindow, file.size() - base));
    const uint8_t* w = bytes + base;
    uint32_t limit = have == kWindow ? kHalf : have;
    for (uint32_t p = 0; p < limit && p + 1 < have; ++p) {
      uint16_t word = static_cast<uint16_t>(w[p] | w[p + 1] << 8);
      for (const void* v : TheEngine->buckets[word & 0xFFF]) {
        const FileRecord* r = static_cast<const FileRecord*>(v);
        if (r->quickValue != word || r->length2 == 0 || r->length1 > have - p) continue;
        if (Sum(w + p, r->length1) != r->checkSum1) continue;
        int64_t second = static_cast<int64_t>(p) + r->offset2 - r->offset1;
        if (second < 0 || second + r->length2 > have) continue;
        if (Sum(w + second, r->length2) == r->checkSum2) return reinterpret_cast<const char*>(r->name);
      }
    }
    if (have < kWindow) return "";
  }
}

class RedundantScanTest : public EngineScanTest {
 protected:
  // A record whose checks take their sums from the file at `at` (first check of length1 there, second
  // delta bytes away); `spoil` breaks the second sum, so only the first check passes. Sub-type mask 0
  // keeps it out of the entry search, which the redundant scan does not test.
  FileRecord& Plant(const std::string& file, const std::string& name, size_t at, uint8_t length1, int delta,
                    uint8_t length2, bool spoil) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
    FileRecord& r = base->File(name, 0, "", 0, "", 0);
    uint16_t offset1 = 0x800;
    r.length1 = length1;
    r.offset1 = offset1;
    r.quickValue = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    r.checkSum1 = Sum(b + at, length1);
    r.length2 = length2;
    r.offset2 = static_cast<uint16_t>(offset1 + delta);
    r.checkSum2 = Sum(b + at + delta, length2) ^ (spoil ? 1u : 0u);
    return r;
  }

  EventLog log;
  TestFolder dir;
};

// Where a planted check starts: anywhere, or so that it crosses one of the edges the scan works in
// (its 2 KB blocks, the window's half and end, the file's end), or just inside them.
size_t PlantAt(std::mt19937& rng, size_t lo, size_t hi, size_t size, uint8_t length1) {
  size_t at = lo + rng() % (hi - lo);
  switch (rng() % 5) {
    case 0: {  // across or against a block edge
      size_t edge = (at / 2048 + 1) * 2048;
      at = edge - std::min<size_t>(edge, 1 + rng() % (length1 + 2u));
      break;
    }
    case 1: {  // across or against a move of the window (every 16 KB), or its 32 KB end
      size_t edge = (at / kHalf + 1 + rng() % 2) * kHalf;
      at = edge - std::min<size_t>(edge, rng() % (length1 + 3u));
      break;
    }
    case 2:  // at the file's end
      at = size - std::min<size_t>(size, length1 + rng() % 3);
      break;
    default:
      break;
  }
  return std::min(std::max(at, lo), hi - 1);
}

TEST_F(RedundantScanTest, IndexedSearchFindsWhatThePlainBucketWalkFinds) {
  std::mt19937 rng(2026);
  int found = 0;
  for (int round = 0; round < 60; ++round) {
    // Both ways of searching: plain code, and the processor's extensions where it has them.
    UseProcessorExtensions(round % 2 == 0);
    SCOPED_TRACE("round " + std::to_string(round));
    EngineRelease();
    ASSERT_EQ(EngineCreate(), 1);
    base = std::make_unique<TestBase>();
    TestKernel::Install();
    TestKernel::Entries() = {1};
    // Few letters make words and checks repeat across the file, so the first find is often not the
    // planted one; sizes cross the window's moves.
    // Some rounds with many records over 1,024 words: most words have more than four, so slot entries
    // get eight slots.
    bool wide = round % 12 == 6;
    uint32_t letters = wide ? 32 : round % 4 == 0 ? 2 : round % 4 == 1 ? 4 : round % 4 == 2 ? 16 : 256;
    size_t size = 600 + rng() % 90000;
    std::string file(size, '\0');
    for (char& c : file) c = static_cast<char>(rng() % letters);
    // Many records in some rounds, so most positions have candidates; a few (few distinct words) in others.
    // With all 256 letters only a large base makes most positions candidates.
    int many = letters == 256 ? 12000 : wide ? 4000 : 400;
    int records = round % 3 == 0   ? many
                  : round % 3 == 1 ? 1 + static_cast<int>(rng() % 12)
                                   : 1 + static_cast<int>(rng() % 30);
    uint32_t lastSum = 0;
    FileRecord* last = nullptr;
    for (int i = 0; i < records; ++i) {
      // Long first checks now and then: up to the longest a record holds.
      uint8_t length1 = static_cast<uint8_t>(rng() % 4 == 0 ? 8 + rng() % 248 : 8 + rng() % 60);
      uint8_t length2 = static_cast<uint8_t>(1 + rng() % 40);
      int delta = static_cast<int>(rng() % 400) - 200;
      size_t lo = static_cast<size_t>(std::max(0, -delta));
      size_t hi = size - static_cast<size_t>(std::max<int>(length1, delta + length2));
      if (size < static_cast<size_t>(std::max<int>(length1, delta + length2)) || hi <= lo + 2) continue;
      size_t at = PlantAt(rng, lo, hi, size, length1);
      std::string name = "R" + std::to_string(i);
      // Often a second record with the same checks, so the bucket order decides between them.
      last = &Plant(file, name, at, length1, delta, length2, rng() % 4 == 0);
      if (rng() % 5 == 0) last = &Plant(file, name + "b", at, length1, delta, length2, false);
      // A record with the first checksum of the one before but its own word and length.
      if (rng() % 6 == 0) {
        last = &Plant(file, name + "s", at, static_cast<uint8_t>(8 + rng() % (length1 - 7u)), delta, length2, false);
        last->checkSum1 = lastSum;
      }
      lastSum = last->checkSum1;
    }
    base->Commit(true);
    if (wide) {
      EXPECT_EQ(WordTableOf(*TheEngine).slotWidth, 8u);
    }
    std::string expected = PlainBucketWalk(file);
    found += !expected.empty();
    log.Clear();
    ScanObject o = Scan(dir.Write("r.bin", file), FILE_SELECT_ALL | MODE_ACTION_REPORT | MODE_REDUNDANT);
    EXPECT_EQ(o.Virus_Name ? std::string(o.Virus_Name) : "", expected);
    EXPECT_EQ((o.RFlags & RF_INFECTED) != 0, !expected.empty());
    EXPECT_EQ(log.Count(EV_INFECTED), expected.empty() ? 0 : 1);
    // The same engine again after the buckets grew: the scan must search the new records too.
    if (round % 5 == 4) {
      size_t at = PlantAt(rng, 0, size - 40, size, 16);
      Plant(file, "Late", at, 16, 8, 16, false);
      ClearBuckets(*TheEngine);  // as a new load does
      base->Commit(true);
      std::string again = PlainBucketWalk(file);
      ScanObject o2 = Scan(dir.Write("r.bin", file), FILE_SELECT_ALL | MODE_ACTION_REPORT | MODE_REDUNDANT);
      EXPECT_EQ(o2.Virus_Name ? std::string(o2.Virus_Name) : "", again);
    }
  }
  UseProcessorExtensions(true);
  EXPECT_GT(found, 30);  // the comparison saw finds, not only clean files
}

// The edges of a word's slot entry: up to four records with first checks of 8..120 bytes are tested by
// the vector unit (eight when many words have more than four), a word with more records or a longer check
// is tried record by record. At one position several records of the word pass their first check and only
// the one named last also its second, so the records before it must all be tried, in bucket order; other
// words fill the base past the small-base searches (with five records each for entries of eight slots).
TEST_F(RedundantScanTest, CrowdedAndLongWordsKeepTheBucketOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> lengths;  // first checks of the word's records, in bucket order
    size_t at;                     // where they start in the 40,000-byte file
    bool wide;                     // a base whose slot entries have eight slots
  } cases[] = {
      {"four records", {8, 30, 64, 120}, 20000, false},
      {"five records", {8, 30, 64, 100, 12}, 20000, false},
      // The last of 16 positions a vector tests reaches furthest into the sums.
      {"a check of 121 bytes", {9, 121}, 20015, false},
      {"checks of 120 bytes", {120, 120}, 20015, false},
      {"four records, the last one of 255 bytes", {16, 17, 18, 255}, 20000, false},
      {"at a block's end", {8, 40, 90, 110}, 2 * 2048 - 3, false},
      {"at the file's end", {8, 20, 28, 30}, 40000 - 32, false},
      {"eight slots, eight records", {8, 30, 64, 120, 12, 13, 14, 15}, 20000, true},
      {"eight slots, nine records", {8, 30, 64, 100, 12, 13, 14, 15, 16}, 20000, true},
      {"eight slots, a check of 121 bytes", {9, 121}, 20007, true},
      {"eight slots, checks of 120 bytes", {120, 120, 120}, 20007, true},
      {"eight slots, at a block's end", {8, 40, 90, 110, 9, 10}, 2 * 2048 - 3, true},
      {"eight slots, at the file's end", {8, 20, 28, 30, 9}, 40000 - 32, true},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (bool extensions : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (extensions ? ", extensions" : ", plain"));
      UseProcessorExtensions(extensions);
      EngineRelease();
      ASSERT_EQ(EngineCreate(), 1);
      base = std::make_unique<TestBase>();
      TestKernel::Install();
      TestKernel::Entries() = {1};
      std::string file(40000, '\0');
      for (char& ch : file) ch = static_cast<char>(rng());
      for (int i = 0; i < 300; ++i)
        for (int j = 0; j < (c.wide ? 5 : 1); ++j)
          Plant(file, "Other" + std::to_string(i) + "." + std::to_string(j), 100 + 127 * i, 12, 20, 8, true);
      for (size_t i = 0; i < c.lengths.size(); ++i) {
        bool last = i + 1 == c.lengths.size();
        // The second check lies before the first, so that checks at the file's end stay inside it.
        Plant(file, "W" + std::to_string(i), c.at, c.lengths[i], -40, 8, !last);
      }
      base->Commit(true);
      EXPECT_EQ(WordTableOf(*TheEngine).slotWidth, c.wide ? 8u : 4u);
      std::string expected = PlainBucketWalk(file);
      EXPECT_EQ(expected, "W" + std::to_string(c.lengths.size() - 1));
      ScanObject o = Scan(dir.Write("w.bin", file), FILE_SELECT_ALL | MODE_ACTION_REPORT | MODE_REDUNDANT);
      EXPECT_EQ(o.Virus_Name ? std::string(o.Virus_Name) : "", expected);
    }
  }
  UseProcessorExtensions(true);
}

// A find anywhere in the file cannot be disinfected: the front end's answer becomes CURE_FAILED or DELETE.
TEST_F(RedundantScanTest, ActionOfAFind) {
  std::string file(70000, 'q');
  file.replace(40000, 12, "SOMEWHERE-IN");
  file.replace(40100, 8, "THE-FILE");
  Plant(file, "Deep", 40000, 12, 100, 8, false);
  base->Commit(true);
  TestKernel::Entries() = {1};
  struct Case {
    int answer;
    uint32_t flags;
  } cases[] = {
      {ANSWER_REPORT_ONLY, RF_INFECTED},
      {ANSWER_DISINFECT, RF_INFECTED | RF_CURE_FAILED},
      {ANSWER_DELETE, RF_INFECTED | RF_DELETE | RF_DELETED},
  };
  for (const Case& c : cases) {
    log.answers[EV_ASK_ACTION] = c.answer;
    ScanObject o = Scan(dir.Write("deep.bin", file), FILE_SELECT_ALL | MODE_REDUNDANT);
    EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_CURE_FAILED | RF_DELETE | RF_DELETED), c.flags) << c.answer;
    EXPECT_EQ(std::string(o.Virus_Name ? o.Virus_Name : ""), "Deep");
  }
}

}  // namespace
