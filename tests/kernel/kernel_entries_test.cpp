// The kernel procedures on hand-made files: which entries a file is presented as (entry points, jump
// chains, their limits), what _IsProgram answers, where _GetArchOffs finds an archive, and that the
// procedures fail safely where they must (no disk); the standard file cures on hand-made bodies.
#include <gtest/gtest.h>

#include <functional>

#include "basesrc/kernel/entry_model.h"
#include "kernel_fixture.h"

namespace {

// File builders. A COM is loaded at 100h, so a jump's target IP 100h + n is file offset n.
Bytes ComWithJumps(size_t size, std::vector<std::pair<uint32_t, uint32_t>> jumps) {
  Bytes b = Filler(size, 7);
  for (auto [from, to] : jumps) {
    b[from] = 0xE9;
    // The displacement counts from the byte after the three-byte instruction, so a jump at 0 to
    // 0x500 stores 0x4FD. The mask keeps the low 16 bits when the target lies before the jump.
    // Only the instruction itself must fit in the file: the target may lie past the end, as one
    // case below needs.
    Put16(b, from + 1, (to - (from + 3)) & 0xFFFF);
  }
  return b;
}

// The target is from + 2 + displacement, because the instruction takes two bytes: -2 makes it jump
// to itself, and -0x42 at 0x40 leads back to 0. The buffer comes in by value and is returned, so
// the builders can be nested.
Bytes ShortJump(Bytes b, uint32_t from, int8_t displacement) {
  b[from] = 0xEB;
  b[from + 1] = static_cast<uint8_t>(displacement);
  return b;
}

// CS:IP lands at file offset (headerParas + cs) * 16 + ip, so 2, 0x10 and 0x20 give 0x140. The
// last field written ends at 0x19, so size must be at least 0x1A.
Bytes Mz(size_t size, uint32_t headerParas, uint32_t cs, uint32_t ip) {
  Bytes b = Filler(size, 11);
  b[0] = 'M';
  b[1] = 'Z';
  // The length is stored as the bytes used in the last 512-byte page and the number of pages with
  // that one counted: 2000 gives 464 and 4, since 3 * 512 + 464 is 2000. A whole number of pages
  // stores 0 here, which means a full last page.
  Put16(b, 2, size % 512);
  Put16(b, 4, (size + 511) / 512);
  Put16(b, 8, headerParas);
  Put16(b, 0x14, ip);
  Put16(b, 0x16, cs);
  Put16(b, 0x18, 0x1C);
  return b;
}

// Four bytes are copied whatever they hold, so the signature literal must spell out its zeros, and
// at + 4 must not exceed the size of b.
Bytes WithNewHeader(Bytes b, uint32_t at, const char* signature) {
  // A relocation table offset of 0x40 is the customary sign that the doubleword at 0x3C holds the
  // offset of a new-style header.
  Put16(b, 0x18, 0x40);
  Put32(b, 0x3C, at);
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(signature[i]);
  return b;
}

// A DOS device driver begins with its header: the link to the next driver, the attributes and the
// offsets of two routines. The image has no load offset, so strategy and interrupt are file
// offsets as they stand, unlike the 100h bias of a COM.
Bytes Driver(size_t size, uint32_t strategy, uint32_t interrupt) {
  Bytes b = Filler(size, 13);
  Put32(b, 0, 0xFFFFFFFFu);
  Put16(b, 4, 0x8000);
  Put16(b, 6, strategy);
  Put16(b, 8, interrupt);
  return b;
}

// The expected list is compared in order, so it states the sequence in which the entries must be
// presented as well as the set. An entry that would repeat an offset already presented is expected
// once only.
struct EntryCase {
  const char* what;
  const char* name;
  std::function<Bytes()> make;
  std::vector<Entry> expected;
};

class KernelEntries : public KernelFixture {};

TEST_F(KernelEntries, FilesArePresentedAtTheirEntryPoints) {
  const uint8_t COM = ZOR_SUB_COM, MZE = ZOR_SUB_MZ_ENTRY, MZH = ZOR_SUB_MZ_HEADER, DRV = ZOR_SUB_DRIVER,
                NEW = ZOR_SUB_NEW_EXE, DATA = ZOR_SUB_DATA;
  // Five chained jumps give five entries, not six: the start plus four hops, so 0x500 is never
  // reached. In the FFF0:0100 case (4 + 0xFFF0) * 16 + 0x100 is 0x100040, which wraps at 20 bits
  // to 0x40, the first byte behind the header. The MZ case with a jump goes from 0x140 over the
  // two-byte instruction and 0x10 more to 0x152.
  const EntryCase cases[] = {
      {"COM: near jump to its body", "a.com", [] { return ComWithJumps(3000, {{0, 0x500}}); },
       {{0, COM}, {0x500, COM}}},
      {"COM: near call", "a.com",
       [] {
         // A near call has the same operand as a near jump, so replacing the opcode keeps the
         // target at 0x700.
         Bytes b = ComWithJumps(3000, {{0, 0x700}});
         b[0] = 0xE8;
         return b;
       },
       {{0, COM}, {0x700, COM}}},
      {"COM: a chain is followed at most four hops", "a.com",
       [] { return ComWithJumps(6000, {{0, 0x100}, {0x100, 0x200}, {0x200, 0x300}, {0x300, 0x400}, {0x400, 0x500}}); },
       {{0, COM}, {0x100, COM}, {0x200, COM}, {0x300, COM}, {0x400, COM}}},
      {"COM: a chain that loops back ends", "a.com",
       [] { return ShortJump(ComWithJumps(3000, {{0, 0x40}}), 0x40, -0x42); },
       {{0, COM}, {0x40, COM}}},
      {"COM: a jump to itself", "a.com", [] { return ShortJump(Filler(100, 3), 0, -2); }, {{0, COM}}},
      {"COM: a jump past the end", "a.com", [] { return ComWithJumps(3000, {{0, 0x2000}}); }, {{0, COM}}},
      {"COM: a jump before the start", "a.com", [] { return ShortJump(Filler(300, 3), 0, -0x80); }, {{0, COM}}},
      {"COM by name only, no jump", "plain.com", [] { return Filler(200, 5); }, {{0, COM}}},
      {"1-byte file holding a jump opcode", "one.com", [] { return Bytes{0xE9}; }, {{0, COM}}},
      {"1-byte data file", "one.dat", [] { return Bytes{0x41}; }, {{0, DATA}}},
      {"data file", "notes.txt", [] { return Filler(5000, 9); }, {{0, DATA}}},
      {"MZ: header, then CS:IP, then the jump there", "a.exe",
       [] { return ShortJump(Mz(2000, 2, 0x10, 0x20), 0x140, 0x10); },
       {{0, MZH}, {0x140, MZE}, {0x152, MZE}}},
      {"MZ: CS:IP past the end", "a.exe", [] { return Mz(2000, 2, 0x1000, 0); }, {{0, MZH}}},
      {"MZ: CS:IP wraps below the image (FFF0:0100)", "a.exe", [] { return Mz(2000, 4, 0xFFF0, 0x100); },
       {{0, MZH}, {0x40, MZE}}},
      {"MZ: header too short for CS:IP", "a.exe",
       [] {
         // The header is built at full size first because Mz writes up to 0x19. Cutting to 20
         // bytes then ends the file just before IP at 0x14, so neither IP nor CS is there to be
         // read.
         Bytes b = Mz(64, 2, 0, 0);
         b.resize(20);
         return b;
       },
       {{0, MZH}}},
      {"MZ with a new-style header", "a.exe", [] { return WithNewHeader(Mz(3000, 4, 0, 0x40), 0x400, "PE\0\0"); },
       {{0, MZH}, {0x80, MZE}, {0x400, NEW}}},
      {"MZ whose header offset holds no new-style signature", "a.exe",
       [] { return WithNewHeader(Mz(3000, 4, 0, 0x40), 0x400, "XY\0\0"); }, {{0, MZH}, {0x80, MZE}}},
      {"MZ whose new-style header offset is past the end", "a.exe",
       [] {
         // The signature has to be placed at an offset inside the buffer, so the header offset is
         // only moved to 90000 afterwards. The NE bytes stay at 0x400, where nothing points to
         // them any more.
         Bytes b = WithNewHeader(Mz(3000, 4, 0, 0x40), 0x400, "NE\0\0");
         Put32(b, 0x3C, 90000);
         return b;
       },
       {{0, MZH}, {0x80, MZE}}},
      {"device driver: header, strategy, interrupt", "a.sys", [] { return Driver(600, 0x30, 0x50); },
       {{0, DRV}, {0x30, DRV}, {0x50, DRV}}},
      {"device driver whose routines coincide", "a.sys", [] { return Driver(600, 0x30, 0x30); },
       {{0, DRV}, {0x30, DRV}}},
      {"large COM: pages near the end are cut at the end", "big.com",
       [] { return ComWithJumps(40000, {{0, 39500}}); }, {{0, COM}, {39500, COM}}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Open refills the work area, so a case does not see the pages or flags of the one before it.
    Open(c.name, c.make());
    EXPECT_EQ(Entries(), c.expected);
  }
}

TEST_F(KernelEntries, EntryPointsComeFromJumpRecordsBeforeTheStandardForms) {
  // mov ax, 0x0800; jmp ax: a form only a jump record knows (method ABS16: the word at 1 is the new IP).
  Bytes code = Filler(4000, 21);
  // The bytes are B8 imm16, FF E0, with 0x0800 stored low byte first. None of the forms tried
  // without a record starts with B8, so at first only the entry at 0 is expected.
  const uint8_t movJmp[] = {0xB8, 0x00, 0x08, 0xFF, 0xE0};
  std::copy(std::begin(movJmp), std::end(movJmp), code.begin());
  Open("a.com", code);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{0, ZOR_SUB_COM}})) << "no jump record is loaded yet";

  ASSERT_EQ(LoadJumpBase("[jump]\ncode = B8 ?? ?? FF E0\nmethod = 3\nparams = 1 0 0\n"), 1);
  // The walk above has left its own state in the work area, so the same file is opened afresh
  // before the entries are taken again.
  Open("a.com", code);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{0, ZOR_SUB_COM}, {0x700, ZOR_SUB_COM}}));
}

TEST_F(KernelEntries, ProgramBitsByContentAndName) {
  // The extension is an argument of its own, so a case can combine one content with different
  // extensions without renaming the file.
  auto isProgram = Proc<int (*)(WorkArea*, const char*)>("_IsProgram");
  const uint32_t P = ZOR_PROG_CONTENT, K = ZOR_PROG_KNOWN, N = ZOR_PROG_BY_NAME;
  // The bits are compared as a whole, so a case also fails on a bit too many. Content and name
  // count separately: an MZ file gives P without an extension and P | N with .EXE, while plain
  // text named .COM gives N alone.
  struct Case {
    const char* what;
    Bytes start;
    const char* ext;
    uint32_t bits;
  } cases[] = {
      {"MZ", Mz(100, 2, 0, 0), "", P},
      {"ZM", {'Z', 'M', 1, 2}, ".DAT", P},
      {"MZ named EXE", Mz(100, 2, 0, 0), ".EXE", P | N},
      {"near jump", {0xE9, 1, 2, 3}, "", P},
      {"near call", {0xE8, 1, 2, 3}, "", P},
      {"short jump", {0xEB, 5}, "", P},
      {"near jump without its operand", {0xE9, 1}, "", 0},
      {"driver", Driver(600, 0x30, 0x50), "", P},
      {"driver whose routine is past the end", Driver(600, 0x30, 0x900), "", 0},
      {"driver routine inside its header", Driver(600, 0x08, 0x50), "", 0},
      {"test file", {'X', '5', 'O', '!', 'P', '%', '@', 'A', 'P', '['}, ".TXT", K},
      {"zip", {'P', 'K', 3, 4, 0}, ".ZIP", K},
      {"compound document", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, ".DOC", K},
      {"text", {'h', 'e', 'l', 'l', 'o'}, ".TXT", 0},
      {"text named COM", {'h', 'e', 'l', 'l', 'o'}, ".COM", N},
      {"extension case", {'h', 'i'}, ".cOm", N},
      {"extension that only starts like one", {'h', 'i'}, ".COMX", 0},
      {"extension cut short", {'h', 'i'}, ".CO", 0},
      {"no extension", {'h', 'i'}, "", 0},
      {"one byte M", {'M'}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Open leaves 0xCC behind the bytes of a short file, not zeros. For E9 01 the missing half of
    // the operand therefore reads as 0xCC, and the answer 0 has to come from the file length.
    Open("x.bin", c.start);
    EXPECT_EQ(static_cast<uint32_t>(isProgram(TheWorkArea, c.ext)), c.bits);
  }
}

TEST_F(KernelEntries, ArchiveBehindAProgramImage) {
  // The procedure takes no arguments: it works on the file that Open put into the work area and
  // answers 0 when it finds no archive.
  auto archOffs = Proc<int32_t (*)()>("_GetArchOffs");
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    int32_t offset;
  } cases[] = {
      {"zip right behind the image",
       [] {
         Bytes b = Mz(0x300, 2, 0, 0);
         // These fields replace the ones Mz derived from the whole file: one page with 0 bytes in
         // the last means a full page, so the image ends at 0x200, right where the signature goes.
         Put16(b, 2, 0), Put16(b, 4, 1);  // image of 512 bytes
         b[0x200] = 'P', b[0x201] = 'K', b[0x202] = 3, b[0x203] = 4;
         return b;
       },
       0x200},
      {"rar after a little padding",
       [] {
         Bytes b = Mz(0x400, 2, 0, 0);
         // Two pages with 0x100 bytes in the last give 512 + 256 = 0x300, so the signature at
         // 0x310 lies 16 bytes behind the image.
         Put16(b, 2, 0x100), Put16(b, 4, 2);  // image of 768 bytes
         const char rar[] = "Rar!";
         std::copy(rar, rar + 4, b.begin() + 0x310);
         return b;
       },
       0x310},
      {"nothing behind the image", [] {
         // The image again ends at 0x200, but only filler follows it, so bytes behind the image
         // are not enough without a signature.
         Bytes b = Mz(0x400, 2, 0, 0);
         Put16(b, 2, 0), Put16(b, 4, 1);
         return b;
       }, 0},
      {"image reaching past the end", [] { return Mz(0x300, 2, 0, 0); }, 0},
      {"not an MZ program", [] { return ComWithJumps(0x300, {{0, 0x100}}); }, 0},
      // Linux self-extractors (arj -je) are ELF programs: the archive follows the section headers or the
      // last segment, whichever ends later.
      {"arj behind the section headers of an ELF32 image",
       [] {
         Bytes b(0x400, 0);
         // Class 1 is 32-bit and data 1 is little-endian. The segment ends at 0x80 and the four
         // section headers at 0x100 + 4 * 40 = 0x1A0, so the later end is 0x1A0 and the archive
         // starts 8 bytes behind it.
         b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 1;
         Put32(b, 0x1C, 0x34), Put16(b, 0x2A, 32), Put16(b, 0x2C, 1);                       // one segment
         Put32(b, 0x34 + 4, 0), Put32(b, 0x34 + 16, 0x80);                                  // of 128 bytes
         Put32(b, 0x20, 0x100), Put16(b, 0x2E, 40), Put16(b, 0x30, 4);                      // headers to 0x1A0
         b[0x120] = 0x60, b[0x121] = 0xEA;  // inside the image: not the archive
         b[0x1A8] = 0x60, b[0x1A9] = 0xEA;
         return b;
       },
       0x1A8},
      {"zip behind the last segment of an ELF64 image",
       [] {
         Bytes b(0x400, 0);
         // Class 2 is 64-bit, with wider fields at other offsets; writing their low halves is
         // enough because the buffer starts as zeros. Here the section headers end at 0x100 + 64 =
         // 0x140, before the segment does at 0x300, so the segment decides.
         b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 2, b[5] = 1;
         Put32(b, 0x20, 0x40), Put16(b, 0x36, 56), Put16(b, 0x38, 1);
         Put32(b, 0x40 + 8, 0), Put32(b, 0x40 + 32, 0x300);                                 // a segment to 0x300
         Put32(b, 0x28, 0x100), Put16(b, 0x3A, 64), Put16(b, 0x3C, 1);
         b[0x300] = 'P', b[0x301] = 'K', b[0x302] = 3, b[0x303] = 4;
         return b;
       },
       0x300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("a.exe", c.make());
    EXPECT_EQ(archOffs(), c.offset);
  }
}

TEST_F(KernelEntries, SectorAndMemoryObjectsWithoutADiskGiveNoEntry) {
  auto first = Proc<int (*)()>("_GetFirstEntry");
  for (uint16_t type : {OBJECT_MBR, OBJECT_BOOT, OBJECT_MEMORY}) {
    SCOPED_TRACE(type);
    // Open sets up a file object, so the type, disk, drive and length have to be overwritten after
    // it, not before.
    Open("none", Bytes{1});
    TheWorkArea->Object_Type = type;
    TheWorkArea->Disk = 0x80;
    TheWorkArea->Drive = 2;
    TheWorkArea->File_Length = type == OBJECT_MEMORY ? 0 : 512;
    EXPECT_EQ(first(), 0);
  }
}

// The standard file cures called at the entry a record would match: what they mend, and what they refuse
// without writing a byte (saved bytes or cuts outside the file, a body at the start, unknown methods).
TEST_F(KernelEntries, StandardFileCuresMendOrRefuseWithoutWriting) {
  using CureFile = int (*)(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
  // For the appended method p1 is the offset of the saved bytes in the body, p2 their count and p3
  // the number of extra bytes cut in front of the body. For the prepended method p1 is the length
  // of the body.
  auto cureFile = Proc<CureFile>("_CureStdFile");
  const Bytes program = Filler(300, 21);
  // An appender: a jump at 0 to a body at 300 that keeps the first 3 bytes at +32.
  Bytes appended = program;
  appended[0] = 0xE9;
  Put16(appended, 1, 300 - 3);
  Bytes body = Filler(64, 22);
  // The body starts at 300, so the saved bytes end up at file offset 332 and the whole file is 364
  // bytes long.
  std::copy(program.begin(), program.begin() + 3, body.begin() + 32);
  appended.insert(appended.end(), body.begin(), body.end());
  Bytes prepended = Filler(100, 23);
  prepended.insert(prepended.end(), program.begin(), program.end());
  // The refusals sit close to the limits: 300 + 62 + 3 is 365, one past the end; a cut of 301
  // would start at -1; a cut of 298 would leave 2 bytes where 3 were restored. The prepended file
  // is 400 bytes, so a body of 400 would leave nothing.
  struct Case {
    const char* what;
    Bytes file;
    int entry;  // entries to step over before the cure (the appender's body is the second)
    uint8_t method;
    uint16_t p1, p2, p3;
    int answer;
    Bytes result;  // the file afterwards
  } cases[] = {
      {"appended body cut off, saved bytes back", appended, 1, ZOR_CURE_APPENDED, 32, 3, 0, ZOR_CURED, program},
      {"saved bytes past the end", appended, 1, ZOR_CURE_APPENDED, 62, 3, 0, ZOR_CURE_FAILED, appended},
      {"cut before the start", appended, 1, ZOR_CURE_APPENDED, 32, 3, 301, ZOR_CURE_FAILED, appended},
      {"cut would lose the restored bytes", appended, 1, ZOR_CURE_APPENDED, 32, 3, 298, ZOR_CURE_FAILED, appended},
      {"no saved bytes", appended, 1, ZOR_CURE_APPENDED, 32, 0, 0, ZOR_CURE_FAILED, appended},
      {"a body at the start is no appender", appended, 0, ZOR_CURE_APPENDED, 32, 3, 0, ZOR_CURE_FAILED, appended},
      {"prepended body removed", prepended, 0, ZOR_CURE_PREPENDED, 100, 0, 0, ZOR_CURED, program},
      {"prepended body as long as the file", prepended, 0, ZOR_CURE_PREPENDED, 400, 0, 0, ZOR_CURE_FAILED, prepended},
      {"prepended body of no length", prepended, 0, ZOR_CURE_PREPENDED, 0, 0, 0, ZOR_CURE_FAILED, prepended},
      {"overwritten", appended, 1, ZOR_CURE_OVERWRITTEN, 0, 0, 0, ZOR_CURE_IMPOSSIBLE, appended},
      {"unknown method 0", appended, 1, 0, 32, 3, 0, ZOR_CURE_FAILED, appended},
      {"unknown method 9", appended, 1, 9, 32, 3, 0, ZOR_CURE_FAILED, appended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("cure.com", c.file, true);
    auto first = Proc<int (*)()>("_GetFirstEntry");
    auto next = Proc<int (*)()>("_GetNextEntry");
    // The cure works at the entry presented last, so the walk has to be at the right one before
    // the call: no step for a body at the start, one step for the body at 300.
    ASSERT_EQ(first(), 1);
    for (int i = 0; i < c.entry; ++i) ASSERT_EQ(next(), 1);
    EXPECT_EQ(cureFile(c.method, c.p1, c.p2, c.p3, 0, 0), c.answer);
    // The file is closed before it is read, so that what the cure wrote has reached the disk and a
    // refusal can be checked byte for byte.
    EXPECT_TRUE(CloseAndRead("cure.com") == c.result);
  }
}

TEST_F(KernelEntries, CureProceduresRefuseObjectsOfTheOtherKind) {
  auto cureFile = Proc<int (*)(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t)>("_CureStdFile");
  auto cureSector = Proc<int (*)(uint8_t, uint16_t, uint16_t, uint8_t)>("_CureStdSector");
  Open("data.com", Filler(600, 5), true);
  // The open object is a file here, so the sector cure must refuse the known methods just as it
  // does 0 and 9.
  for (uint8_t method : {ZOR_SECTOR_SAVED_COPY, ZOR_SECTOR_STANDARD, 0u, 9u}) {
    EXPECT_EQ(cureSector(method, 7, 0, 0), ZOR_CURE_FAILED) << int(method);
  }
  // Only the type changes; the 600-byte file stays open. A body of 100 bytes would fit into it, so
  // its length gives no ground for the refusal.
  TheWorkArea->Object_Type = OBJECT_MBR;
  EXPECT_EQ(cureFile(ZOR_CURE_PREPENDED, 100, 0, 0, 0, 0), ZOR_CURE_FAILED);
  // Filler gives the same bytes for the same seed, so the original content can simply be built
  // again for the comparison.
  EXPECT_TRUE(CloseAndRead("data.com") == Filler(600, 5));
}

}  // namespace
