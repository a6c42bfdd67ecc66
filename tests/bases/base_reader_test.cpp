// Builder -> reader round trips of every record type, names and modules; where the header may
// sit; and malformed bases, each of which must give EV_BAD_BASE and drop the base without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base_fixture.h"
#include "bases/check_sum.h"
#include "bases/engine_events.h"

using namespace zorbase;
using namespace basetest;

namespace {

// Turns text definitions into base images, loads them through a RecordingHost and checks both what
// the base holds and what the host was told. The skipped and malformed cases patch the built bytes
// through Header and Entry before loading. Where a block's content is changed to reach a check
// behind the checksum, Reseal must follow the patch, or the load would stop at the checksum. A
// failed load still leaves a base object, so it too goes to FreeBase, with the same host, whose
// liveModules count shows whether the modules were released.
const uint8_t* B(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// One record of every type, two file modules and a packer module (inline COFF headers).
const char* const kEveryType = R"(
[base]
date = 2026-11-05
[module]
type = file
label = first
bytes = 4C 01 00 00  01 02 03 04  00 00 00 00  00 00 00 00  00 00 00 00
[module]
type = file
label = second
bytes = 4C 01 09 00  "second module body"
[module]
type = packer
label = unpack
bytes = 4C 01 00 00  AA BB CC DD  00 00 00 00  00 00 00 00  00 00 00 00
[raw]
bytes = 01 02 03 04 05
[jump]
code = E9 ?? ?? 90
quick = 0xE9
method = 2
params = 10 20 30
[memory]
name = Demo.Resident.Low
method = 1
address = 0x9F00:0x0100
bytes = "ZORRES"
write = 0x84 : EA 00 01 00 F0
[memory]
name = Demo.Resident.Linear
method = 7
linear = 0x000FE000
bytes = CD 21
[sector]
name = Demo.Boot
check1 = 0x400 : EB 3C 90 "ZORBOOT"
check2 = 0x500 : "BOOTBODY"
cureA = 0x01 0x0002 0x0003 0x04
cureB = 0x10 5 6 7
[file]
name = Demo.Appender.COM
mask = 0x01
check1 = 0x400 : E9 "ZOR" 00 01 02 03
check2 = 0x800 : "DEMO BODY"
cure = 1 3 0 0 0 9
[file]
name = Demo.Appender.EXE
mask = 0x02
check1 = 0x400 : "MZ"
proc = second
[file]
name = Demo.Prepender
check1 = 0 : "ZORPREP!"
check2 = 0x1500 : "tail"
proc = first
[analyser]
name = Heur.Loop
check1 = 0x400 : B9 00 01 E2 FE
quick = 0
mask = 0x01
[knowngood]
name = Good.Tool
check1 = 0x400 : "GOOD"
check2 = 0x800 : "TOOL"
[packer]
name = Pack.Toy
check1 = 0 : "TOYPACK"
proc = unpack
[archive]
name = Embedded.Object
check1 = 0 : "PK" 03 04
proc = 0
)";

TEST(BaseReader, EveryRecordTypeRoundTrips) {
  RecordingHost host;
  host.listNames = true;
  LoadResult r = Load(BuildBase(kEveryType), host);
  ASSERT_EQ(r.status, kLayoutOk) << LayoutStatusText(r.status);
  // Two object-code blocks, eight record blocks, the names block.
  EXPECT_EQ(+r.blocks, 11u);
  const Base& b = *r.base;
  // Indexed by record type, in the order in which kEveryType first uses them. The analyser count
  // is 2 because [knowngood] is stored as a second analyser record, after Heur.Loop. The entries
  // add up to the 12 expected in Records below.
  const uint32_t counts[] = {1, 1, 2, 1, 3, 2, 1, 1};
  for (int t = 0; t < kRecordTypeCount; ++t) {
    EXPECT_EQ(+b.recordCounts[t], counts[t]) << t;
    EXPECT_EQ(+host.stats.PerType[t], counts[t]) << t;
  }
  EXPECT_EQ(+host.stats.Records, 12u);
  EXPECT_EQ(std::memcmp(b.records[kTypeRaw].data.get(), "\1\2\3\4\5", 5), 0);

  const JumpRecord* j = b.Record<JumpRecord>(kTypeJump, 0);
  const uint8_t masked[] = {0xE9, 0, 0, 0x90};
  EXPECT_EQ(+j->byteCount, 4);
  EXPECT_EQ(+j->maskLow, 0x9u);
  EXPECT_EQ(+j->maskHigh, 0u);
  EXPECT_EQ(+j->quickValue, 0xE9);
  EXPECT_EQ(+j->checkSum, CheckSum(masked, 4));
  EXPECT_EQ(+j->procedure, kNoProcedure);
  EXPECT_EQ(+j->method, 2);
  EXPECT_EQ(+j->params[2], 30);

  const MemoryRecord* m = b.Record<MemoryRecord>(kTypeMemory, 0);
  EXPECT_EQ(+m->segment, 0x9F00);
  EXPECT_EQ(+m->offset, 0x100);
  EXPECT_EQ(+m->length, 6);
  EXPECT_EQ(+m->checkSum, CheckSum(B("ZORRES"), 6));
  EXPECT_EQ(+m->firstByte, 'Z');
  EXPECT_EQ(+m->writeOffset, 0x84);
  EXPECT_EQ(+m->writeCount, 5);
  EXPECT_EQ(+m->writeBytes[4], 0xF0);
  EXPECT_EQ(NameOf(b, m->name), "Demo.Resident.Low");
  const MemoryRecord* lin = b.Record<MemoryRecord>(kTypeMemory, 1);
  // A linear address is split over the same two fields as a far one, low half in offset:
  // 0x000FE000 becomes offset 0xE000 and segment 0x000F.
  EXPECT_EQ(+lin->offset | (static_cast<uint32_t>(lin->segment) << 16), 0x000FE000u);
  EXPECT_EQ(NameOf(b, lin->name), "Demo.Resident.Linear");

  const SectorRecord* s = b.Record<SectorRecord>(kTypeSector, 0);
  // Three hex bytes and the seven letters of ZORBOOT make 10. The quick value is the first two
  // bytes as a little-endian word, EB 3C giving 0x3CEB, yet the checksum still covers all ten.
  EXPECT_EQ(+s->length1, 10);
  EXPECT_EQ(+s->offset1, 0x400);
  EXPECT_EQ(+s->quickValue, 0x3CEB);
  EXPECT_EQ(+s->checkSum1, CheckSum(B("\xEB\x3C\x90ZORBOOT"), 10));
  EXPECT_EQ(+s->length2, 8);
  EXPECT_EQ(+s->checkSum2, CheckSum(B("BOOTBODY"), 8));
  EXPECT_EQ(+s->cureA.selector, 1);
  EXPECT_EQ(+s->cureA.param3, 4);
  EXPECT_EQ(+s->cureB.selector, 0x10);
  EXPECT_EQ(+s->cureB.param1, 5);
  EXPECT_EQ(NameOf(b, s->name), "Demo.Boot");

  const FileRecord* f0 = b.Record<FileRecord>(kTypeFile, 0);
  EXPECT_EQ(+f0->length1, 8);
  EXPECT_EQ(+f0->quickValue, 0x5AE9);
  EXPECT_EQ(+f0->subTypeMask, 1);
  // The length is passed because the pattern contains a zero byte. The hex escape ends before Z,
  // which is no hex digit, so the literal begins E9 5A 4F 52 as the definition does.
  EXPECT_EQ(+f0->checkSum1, CheckSum(B("\xE9ZOR\0\1\2\3"), 8));
  EXPECT_EQ(+f0->offset2, 0x800);
  EXPECT_EQ(+f0->procedure, kNoProcedure);
  // The line "cure = 1 3 0 0 0 9" splits into the method, 1, and five parameters, so the 9 lands
  // in cureParams[4].
  EXPECT_EQ(+f0->cureMethod, 1);
  EXPECT_EQ(+f0->cureParams[0], 3);
  EXPECT_EQ(+f0->cureParams[4], 9);
  EXPECT_EQ(NameOf(b, f0->name), "Demo.Appender.COM");
  const FileRecord* f1 = b.Record<FileRecord>(kTypeFile, 1);
  EXPECT_EQ(+f1->length1, 2);
  EXPECT_EQ(+f1->quickValue, 0x5A4D);
  EXPECT_EQ(+f1->checkSum1, 0u);  // two bytes: the word is the whole check
  EXPECT_EQ(+f1->length2, 0);
  EXPECT_EQ(+f1->procedure, 1);  // "second" is the second file module
  EXPECT_EQ(NameOf(b, f1->name), "Demo.Appender.EXE");
  EXPECT_EQ(+b.Record<FileRecord>(kTypeFile, 2)->procedure, 0);
  // The file index holds the first ten bytes of every file record, in order.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(b.FileIndex() + i, b.Record<FileRecord>(kTypeFile, i), 10), 0) << i;
  }

  const ShortRecord* heur = b.Record<ShortRecord>(kTypeAnalyser, 0);
  // An explicit quick = 0 wins over the word 0x00B9 that the first two bytes, B9 00, would
  // otherwise give.
  EXPECT_EQ(+heur->quickValue, 0);  // checksum only
  EXPECT_EQ(+heur->checkSum1, CheckSum(B("\xB9\x00\x01\xE2\xFE"), 5));
  EXPECT_EQ(+heur->length2, 0);
  EXPECT_EQ(NameOf(b, heur->name), "Heur.Loop");
  const ShortRecord* good = b.Record<ShortRecord>(kTypeAnalyser, 1);
  EXPECT_EQ(+good->length2, 4);
  EXPECT_EQ(+good->checkSum2, CheckSum(B("TOOL"), 4));
  // The [knowngood] section has no mask line, so this is the default, with all eight bits set.
  EXPECT_EQ(+good->subTypeMask, 0xFF);
  EXPECT_EQ(NameOf(b, good->name), "Good.Tool");
  // A procedure number counts only modules of the record's own type: unpack is the third module of
  // the definition but the first packer module, hence 0.
  EXPECT_EQ(+b.Record<ShortRecord>(kTypePacker, 0)->procedure, 0);
  EXPECT_EQ(NameOf(b, b.Record<ShortRecord>(kTypePacker, 0)->name), "Pack.Toy");
  EXPECT_EQ(NameOf(b, b.Record<ShortRecord>(kTypeArchive, 0)->name), "Embedded.Object");

  // Modules: in order per type, each image exactly the bytes given.
  ASSERT_EQ(b.modules[kTypeFile].size(), 2u);
  ASSERT_EQ(b.modules[kTypePacker].size(), 1u);
  // Four header bytes plus the 18 characters of "second module body"; quoted text adds no
  // terminating zero.
  EXPECT_EQ(RecordingHost::Image(b.modules[kTypeFile][1]).size(), 4u + 18u);
  EXPECT_EQ(RecordingHost::Image(b.modules[kTypePacker][0])[4], 0xAA);
  EXPECT_EQ(+host.Count(EV_NOT_LINKED), 0);

  // Only the long, procedure-less file record with a near second check goes into a bucket.
  ASSERT_EQ(host.buckets.size(), 1u);
  // The key is the low 12 bits of the quick value: 0x5AE9 gives 0xAE9. The other two file records
  // both name a procedure, so neither gets an entry.
  EXPECT_EQ(+host.buckets[0].first, 0x5AE9u & 0xFFF);
  EXPECT_EQ(+host.buckets[0].second, f0);

  // Statistics and events.
  EXPECT_EQ(+host.stats.Bases, 1u);
  EXPECT_EQ(+host.stats.CurrentYear, 2026);
  EXPECT_EQ(+host.stats.CurrentMonth, 11);
  EXPECT_EQ(+host.stats.CurrentDay, 5);
  EXPECT_EQ(+host.stats.NewestYear, 2026);
  // Raw and jump records carry no name, which leaves 10 of the 12 records.
  EXPECT_EQ(+host.stats.Names, 10u);
  // A completed load ends with the bytes read equal to the size, and as this host has loaded one
  // base, the running total is that same size.
  EXPECT_EQ(+host.stats.CurrentRead, host.stats.CurrentSize);
  EXPECT_EQ(+host.stats.RunningTotal, host.stats.CurrentSize);
  EXPECT_EQ(+host.recordNames.size(), 10u);
  EXPECT_EQ(+host.Count(EV_BAD_BASE), 0);
  EXPECT_EQ(+host.events.back(), EV_LOAD_DONE);

  // The record pointers above, and the one in host.buckets, point into the base, so nothing may
  // use them after this call.
  FreeBase(r.base, host);
  EXPECT_EQ(+host.liveModules, 0);
}

TEST(BaseReader, HeaderPlacesUnpackedBlocksAndUnlinkedModules) {
  struct Case {
    const char* base;
    uint32_t headerAt;
  } cases[] = {{"header = 64\npack = no", 64}, {"header = 128", 128}, {"header = 144", 144}};
  for (const Case& c : cases) {
    std::string def = std::string("[base]\n") + c.base +
                      "\n[module]\ntype = sector\nlabel = s\nbytes = 4C 01 \"eighteen more bytes\"\n"
                      "[sector]\nname = A.B\ncheck1 = 0x400 : 55 AA\nproc = s\n";
    std::vector<uint8_t> bytes = BuildBase(def);
    EXPECT_EQ(HeaderOffset(bytes), c.headerAt);
    RecordingHost host;
    // A refused link is no layout fault: the load still returns kLayoutOk with its three blocks
    // (object code, sector records, names), and EV_NOT_LINKED reports the module.
    host.linkSucceeds = false;
    LoadResult r = Load(bytes, host);
    EXPECT_EQ(+r.status, kLayoutOk) << c.base;
    EXPECT_EQ(+r.blocks, 3u) << c.base;
    EXPECT_EQ(+host.Count(EV_NOT_LINKED), 1) << c.base;
    ASSERT_EQ(r.base->modules[kTypeSector].size(), 1u);  // an unlinked module stays in the list
    EXPECT_EQ(NameOf(*r.base, r.base->Record<SectorRecord>(kTypeSector, 0)->name), "A.B");
    FreeBase(r.base, host);
    EXPECT_EQ(+host.liveModules, 0);
  }
}

// Gives three blocks: object code as entry 0, file records as entry 1, and the names. The tests
// below rely on that order and on the literal text "pack = no", nine characters long, which they
// find and replace; without it, find would return npos and replace would throw.
const char* const kSmall = R"(
[base]
pack = no
[module]
type = file
label = m
bytes = 4C 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
[file]
name = Small.One
check1 = 0x400 : "SMALLONE"
[file]
name = Small.Two
check1 = 0x400 : "TWO"
proc = m
)";

TEST(BaseReader, MagicAt64Or144LoadsButNotAt100) {
  // Built with the header at 144, so the blocks lie clear of every place the header is moved to.
  std::string def = kSmall;
  def.replace(def.find("pack = no"), 9, "pack = no\nheader = 144");
  std::vector<uint8_t> base144 = BuildBase(def);
  struct Case {
    uint32_t at;
    bool loads;
  } cases[] = {{64, true}, {144, true}, {100, false}, {128, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base144;
    BaseHeader h;
    std::memcpy(&h, bytes.data() + 144, sizeof h);
    // The header is copied out first, then everything from 64 to the end of the old header is
    // cleared (80 bytes plus the header's size), so that no stale magic remains to be found. Each
    // new position lies within the cleared range.
    std::memset(bytes.data() + 64, 0, 144 + sizeof h - 64);
    std::memcpy(bytes.data() + c.at, &h, sizeof h);
    RecordingHost host;
    LoadResult r = Load(bytes, host);
    EXPECT_EQ(+r.blocks != 0, c.loads) << c.at;
    EXPECT_EQ(+host.Count(EV_BAD_BASE), c.loads ? 0 : 1) << c.at;
    FreeBase(r.base, host);
  }
}

TEST(BaseReader, SkippedKindsCountAsReadAndEmptyBasesSayNothing) {
  std::vector<uint8_t> bytes = BuildBase(kSmall);
  int code = FindEntry(bytes, kBlockObjectCode);
  ASSERT_EQ(code, 0);
  // This alters the table entry and not the block's data, so no Reseal is needed. Small.Two still
  // refers to module m, but its absence does not fail the load; the file records and the names
  // make up the two blocks counted.
  Entry(bytes, code).kind = 1;
  RecordingHost host;
  LoadResult r = Load(bytes, host);
  EXPECT_EQ(+r.status, kLayoutOk);
  EXPECT_EQ(+r.blocks, 2u);
  EXPECT_TRUE(r.base->modules[kTypeFile].empty());
  // The first progress after the file records includes the skipped block's bytes.
  ASSERT_GE(host.progressRead.size(), 2u);
  EXPECT_EQ(+host.progressRead[1], Entry(bytes, 0).storedSize + Entry(bytes, 1).storedSize);
  FreeBase(r.base, host);

  std::vector<uint8_t> empty = BuildBase(kSmall);
  // Zero blocks is a status of its own, kLayoutEmpty, and not damage: no EV_BAD_BASE is raised and
  // the base is not counted.
  Header(empty).blockCount = 0;
  RecordingHost quiet;
  LoadResult e = Load(empty, quiet);
  EXPECT_EQ(+e.blocks, 0u);
  EXPECT_EQ(+e.status, kLayoutEmpty);
  EXPECT_EQ(+quiet.Count(EV_BAD_BASE), 0);
  EXPECT_EQ(+quiet.stats.Bases, 0u);
  FreeBase(e.base, quiet);
}

TEST(BaseReader, MalformedBasesAreDroppedWithBadBase) {
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  auto fileRecords = [](std::vector<uint8_t>& b) { return FindEntry(b, kBlockRecords, kTypeFile); };
  // The header of kSmall lies at 64, so resizing to 64 + 30 cuts through it. The values of
  // 0xFFFFFFF0 test sums that overflow 32 bits: an offset of 0x100 plus that size would wrap to
  // 0xF0 and seem to lie inside the file. Record types run from 0 to 7, so 8 is already out of
  // range.
  struct Case {
    const char* what;
    bool packed;
    Damage damage;
    int expected;
  } cases[] = {
      {"no magic", false, [](auto& b) { std::memset(b.data() + 64, 0, 4); }, kLayoutNoHeader},
      {"file ends inside the header", false, [](auto& b) { b.resize(64 + 30); }, kLayoutShortRead},
      {"file ends inside the table", false, [](auto& b) { b.resize(b.size() - 10); }, kLayoutTableOutside},
      {"table offset past the end", false, [](auto& b) { Header(b).tableOffset = 0xFFFFFFF0u; }, kLayoutTableOutside},
      {"block count beyond the file", false, [](auto& b) { Header(b).blockCount = 0x10000000u; }, kLayoutTableOutside},
      {"block outside the file", false, [](auto& b) { Entry(b, 1).dataOffset = static_cast<uint32_t>(b.size() - 2); }, kLayoutBlockOutside},
      {"stored size wraps around", false, [](auto& b) { Entry(b, 1).storedSize = 0xFFFFFFF0u; }, kLayoutBlockOutside},
      {"stored byte changed", true, [](auto& b) { b[Entry(b, 1).dataOffset + 3] ^= 0x40; }, kLayoutBadCheckSum},
      {"decoded one byte short", true, [](auto& b) { Entry(b, 1).unpackedSize += 1; }, kLayoutWrongLength},
      {"decoded one byte long", true, [](auto& b) { Entry(b, 1).unpackedSize -= 1; }, kLayoutWrongLength},
      {"absurd unpacked size", true, [](auto& b) { Entry(b, 1).unpackedSize = 0x7FFFFFF0u; }, kLayoutWrongLength},
      {"compressed stream damaged", true,
       [](auto& b) {
         // The stream ends with a length byte of 0. Flipping its low bit gives 1, a marker without
         // output, so the decoder goes on and runs out of input. Reseal makes the checksum match
         // again, so the fault is left for the decoder to find.
         BlockEntry& e = Entry(b, 1);
         b[e.dataOffset + e.storedSize - 1] ^= 0x01;  // the last length byte no longer ends the data
         Reseal(b, 1);
       },
       kLayoutBadPacking},
      {"record count one too many", false, [&](auto& b) { Entry(b, fileRecords(b)).count += 1; }, kLayoutBadRecordSize},
      {"record block size not a multiple", false,
       [&](auto& b) {
         // Both sizes shrink together because the block is stored unpacked. The checksum is
         // renewed last, over the shortened block, which leaves the record size check as the one
         // that fails.
         BlockEntry& e = Entry(b, fileRecords(b));
         e.storedSize -= 1;
         e.unpackedSize -= 1;
         Reseal(b, fileRecords(b));
       },
       kLayoutBadRecordSize},
      {"record type 9", false, [&](auto& b) { Entry(b, fileRecords(b)).recordType = 9; }, kLayoutBadRecordType},
      {"module block of type 8", false, [](auto& b) { Entry(b, 0).recordType = 8; }, kLayoutBadRecordType},
      {"module entry runs out of its block", false,
       [](auto& b) {
         b[Entry(b, 0).dataOffset] = 0xF0;
         Reseal(b, 0);
       },
       kLayoutBadModuleEntry},
      {"more modules than entries", false, [](auto& b) { Entry(b, 0).count = 2; }, kLayoutBadModuleEntry},
      {"name offset beyond the names block", false,
       [&](auto& b) {
         int i = fileRecords(b);
         // Addresses the name field of the second file record, Small.Two. The bytes FF 7F are
         // little-endian 0x7FFF, far beyond the few characters of this names block.
         uint8_t* field = b.data() + Entry(b, i).dataOffset + sizeof(FileRecord) + offsetof(FileRecord, name);
         field[0] = 0xFF, field[1] = 0x7F;
         Reseal(b, i);
       },
       kLayoutBadNameOffset},
      {"names block missing", false, [](auto& b) { Entry(b, FindEntry(b, kBlockNames)).kind = 1; }, kLayoutBadNameOffset},
      {"names count beyond its lines", false, [](auto& b) { Entry(b, FindEntry(b, kBlockNames)).count += 1; }, kLayoutBadNames},
  };
  for (const Case& c : cases) {
    std::string def = kSmall;
    // Cases about decoding need blocks that are really compressed; the others patch record and
    // module bytes in place, which works only while they are stored plain.
    if (c.packed) def.replace(def.find("pack = no"), 9, "pack = yes");
    std::vector<uint8_t> bytes = BuildBase(def);
    // The damage functions use entries 0 and 1 by number, so the layout is confirmed before any of
    // them runs.
    ASSERT_EQ(FindEntry(bytes, kBlockObjectCode), 0);
    ASSERT_EQ(FindEntry(bytes, kBlockRecords, kTypeFile), 1);
    c.damage(bytes);
    RecordingHost host;
    LoadResult r = Load(bytes, host);
    EXPECT_EQ(+r.blocks, 0u) << c.what;
    EXPECT_EQ(+r.status, c.expected) << c.what << ": " << LayoutStatusText(r.status);
    EXPECT_EQ(+host.Count(EV_BAD_BASE), 1) << c.what;
    EXPECT_TRUE(host.buckets.empty()) << c.what;
    // Records of a dropped base are not known records, whatever blocks were read before the fault.
    EXPECT_EQ(+host.stats.Records, 0u) << c.what;
    for (int t = 0; t < kRecordTypeCount; ++t) EXPECT_EQ(+host.stats.PerType[t], 0u) << c.what << " type " << t;
    // A dropped base still ends its load with EV_LOAD_DONE, after the single EV_BAD_BASE.
    EXPECT_EQ(+host.events.back(), EV_LOAD_DONE) << c.what;
    FreeBase(r.base, host);
    EXPECT_EQ(+host.liveModules, 0) << c.what;
  }
}

TEST(BaseReader, MissingFileGivesCantOpen) {
  RecordingHost host;
  Base* base = CreateBase(nullptr);
  // Calls ReadBase directly, as there are no bytes to hand to Load. A file that cannot be opened
  // is reported by EV_CANT_OPEN alone, not as a bad base, and the caller still has to free the
  // base it created.
  EXPECT_EQ(ReadBase("C:\\NO_SUCH_FOLDER_ZOR\\NONE.QBC", host, base), 0u);
  EXPECT_EQ(+host.Count(EV_CANT_OPEN), 1);
  EXPECT_EQ(+host.Count(EV_BAD_BASE), 0);
  FreeBase(base, host);
}

}  // namespace
