// The settings record: defaults, location operations, the ActionByte folding, entries and drives.
#include <gtest/gtest.h>

#include "settings/settings.h"
#include "settings_fixture.h"

namespace {

// Exercises the global settings record, which heads a chain of scan locations that each carry a
// list of entries. SetDefaults builds a chain of one location, ResetLocation(nullptr) makes a
// further one and AppendLocation links it in. Entry operations search the whole chain, so a path
// added to one location can turn up in another. The inherited fixture frees the chain and restores
// the platform table after each test.
class RecordTest : public SettingsTest {
 protected:
  // Drives of the fake machine: A: floppy, C: local, E: removable, N: network.
  void UseFakeDrives() {
    // The table knows capital letters only, so a path such as "a:\" counts as a floppy only if the
    // caller raises the letter first.
    SettingsHost().DriveCode = [](char letter) -> uint32_t {
      switch (letter) {
        case 'A': return DRIVE_FLOPPY;
        case 'C': return DRIVE_LOCAL;
        case 'E': return DRIVE_REMOVABLE;
        case 'N': return DRIVE_REMOTE;
        default: return DRIVE_NONE;
      }
    };
  }
};

TEST_F(RecordTest, DefaultsOfBothPrograms) {
  // The second pass calls SetDefaults on a record that is already filled. RepForEachDisk is the
  // one value here expected to differ between the two programs.
  for (ProgramKind kind : {ProgramKind::Scanner, ProgramKind::Shell}) {
    SetProgramKind(kind);
    ASSERT_EQ(SetDefaults(), 0);
    const Settings& s = gSettings;
    ASSERT_NE(s.Locations, nullptr);
    EXPECT_EQ(s.Locations->Next, nullptr);
    EXPECT_EQ(s.RepForEachDisk, kind == ProgramKind::Shell ? 1 : 0);
    EXPECT_EQ(s.ScanRemovable, 1);
    EXPECT_EQ(s.Report, 1);
    EXPECT_EQ(s.ReportFileName, "zordos32.rep");
    EXPECT_EQ(s.ExtReport, 1);
    EXPECT_EQ(s.ShowMask, 126u);
    EXPECT_EQ(s.LimitForMemFiles, -1);
    EXPECT_EQ(s.MemFilesMaxSize, -1);
    // This is the folder reported by the fixture's TempFolder replacement, not one from the host
    // machine.
    EXPECT_EQ(s.TempPath, "C:\\TMPDEF");
    EXPECT_EQ(s.UpdateInterval, 90);
    EXPECT_EQ(s.MessageMask, OtherMessages);
    EXPECT_EQ(s.ExitOnBadBases, 1);
    EXPECT_EQ(s.NextDiskPrompt, 1);
    EXPECT_EQ(s.Infected.Folder, "Infected");
    EXPECT_EQ(s.Suspicious.Folder, "Suspic");
    EXPECT_EQ(s.Corrupted.Folder, "Corrupt");
    EXPECT_TRUE(s.Infected.NewExtension.empty());
    const ScanLocation& l = *s.Locations;
    // Twelve switches that are each 1 add up to 12; a single one switched off would give 11.
    EXPECT_EQ(l.Memory + l.Sectors + l.Files + l.Packed + l.Archives + l.SelfExtArchives + l.MailBases + l.MailPlain +
                  l.Embedded + l.Warnings + l.CodeAnalyser + l.SubDirectories,
              12);
    EXPECT_EQ(l.RedundantScan, 0);
    EXPECT_EQ(l.FileMask, 0);
    EXPECT_EQ(l.ExcludeFiles, 0);
    EXPECT_EQ(l.ExcludeMask, "*.txt *.dbf");
    EXPECT_EQ(l.ActionByte, 0x01);
    EXPECT_EQ(l.IfDisinfImpossible, 1);
  }
}

TEST_F(RecordTest, ResetKeepsTheChainLinkAndDropsEntries) {
  ASSERT_EQ(SetDefaults(), 0);
  // With null, ResetLocation returns a new location. With an existing one it restores the defaults
  // in place and returns the same pointer, and it must keep Next or the rest of the chain would be
  // lost.
  ScanLocation* second = ResetLocation(nullptr);
  AppendLocation(second);
  ScanLocation* first = gSettings.Locations;
  first->Memory = 0;
  first->Names = "*C:\\";
  AddEntry(first, "C:\\WORK", ENTRY_SELECTED);
  EXPECT_EQ(ResetLocation(first), first);
  EXPECT_EQ(first->Next, second);
  EXPECT_EQ(first->Memory, 1);
  EXPECT_TRUE(first->Names.empty());
  EXPECT_EQ(first->EntryHead, nullptr);
  EXPECT_EQ(first->EntryTail, nullptr);
}

TEST_F(RecordTest, FoldingIfDisinfImpossible) {
  // The code goes into the high nibble: 0xF2 with code 3 becomes 0x22 and reads back as 3. An
  // unknown code such as 7 folds like 1, so it is written back as 1.
  const struct { uint8_t code; uint8_t high; int writtenBack; } cases[] = {
      {0, 0x10, 0}, {1, 0x00, 1}, {2, 0x40, 2}, {3, 0x20, 3}, {7, 0x00, 1},
  };
  for (const auto& c : cases) {
    ScanLocation loc;
    loc.ActionByte = 0xF2;  // stale high bits must go, the low nibble must stay
    loc.IfDisinfImpossible = c.code;
    FoldDisinfImpossible(loc);
    EXPECT_EQ(loc.ActionByte, 0x02 | c.high) << int(c.code);
    EXPECT_EQ(DisinfImpossibleCode(loc.ActionByte), c.writtenBack) << int(c.code);
  }
  // 0x30 sets the bits of codes 0 and 3 together, which matches no single code, so the result is
  // -1.
  EXPECT_EQ(DisinfImpossibleCode(0x30), -1);
}

TEST_F(RecordTest, CopyLocationCopiesSettingsNotEntries) {
  ASSERT_EQ(SetDefaults(), 0);
  ScanLocation* src = gSettings.Locations;
  src->Packed = 0;
  src->FileMask = 3;
  src->UserMask = "*.exe";
  src->ExcludeDir = "C:\\TMP";
  src->IfDisinfImpossible = 3;
  // The copy folds IfDisinfImpossible anew instead of taking the byte over: code 3 gives 0x20, the
  // low nibble 2 stays, and the result is 0x22.
  src->ActionByte = 0x12;  // high nibble stale relative to IfDisinfImpossible
  AddEntry(src, "C:\\WORK", ENTRY_SELECTED);
  ScanLocation* dst = ResetLocation(nullptr);
  ASSERT_EQ(CopyLocation(dst, src), 0);
  EXPECT_EQ(dst->Packed, 0);
  EXPECT_EQ(dst->FileMask, 3);
  EXPECT_EQ(dst->UserMask, "*.exe");
  EXPECT_EQ(dst->ExcludeDir, "C:\\TMP");
  EXPECT_EQ(dst->ActionByte, 0x22);
  EXPECT_EQ(dst->EntryHead, nullptr);
  EXPECT_EQ(dst->Next, nullptr);
  // A null destination is refused with 1, while a completed copy returns 0.
  EXPECT_EQ(CopyLocation(nullptr, src), 1);
  // The copy stays unlinked until this call. Once it is in the chain, the fixture's teardown frees
  // it.
  AppendLocation(dst);
  EXPECT_EQ(src->Next, dst);
}

TEST_F(RecordTest, MaskListsCompareAsTokenSets) {
  // Here 0 means equal and 1 different, the reverse of LocationsEqual. Order and separators do not
  // count, but letter case does. "a a" against "a b" needs a check in both directions, since each
  // token of the first list is found in the second but "b" is not in the first.
  const struct { const char* a; const char* b; int result; } cases[] = {
      {nullptr, nullptr, 0},          {"", nullptr, 0},             {"*.com", nullptr, 1},
      {"*.com *.exe", "*.exe;*.com", 0}, {"*.com,*.exe", "*.exe *.com *.sys", 1}, {"*.COM", "*.com", 1},
      {"a:b", "b a", 0},              {"a a", "a b", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskListsEqual(c.a, c.b, ";: ,"), c.result) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST_F(RecordTest, LocationsEqualLooksAtSettingsAndMaskSets) {
  ScanLocation a, b;
  EXPECT_EQ(LocationsEqual(&a, &b), 1);
  EXPECT_EQ(LocationsEqual(&a, nullptr), 0);
  b.ExcludeMask = "*.dbf,*.txt";
  EXPECT_EQ(LocationsEqual(&a, &b), 1);
  // Folder lists also compare as sets, with both "*" and a space as separators.
  a.ExcludeDir = "C:\\A*C:\\B";
  b.ExcludeDir = "C:\\B C:\\A";
  EXPECT_EQ(LocationsEqual(&a, &b), 1);
  b.Archives = 0;
  EXPECT_EQ(LocationsEqual(&a, &b), 0);
  // Archives is put back so that ActionByte is the only difference left for the last check.
  b.Archives = 1;
  b.ActionByte = 0x02;
  EXPECT_EQ(LocationsEqual(&a, &b), 0);
}

TEST_F(RecordTest, ClassifyDriveForScannerAndShell) {
  UseFakeDrives();
  // Only a letter with a colon, with or without one backslash, is looked up as a drive; longer
  // text, a bare name and an empty string are paths. The programs differ on E: alone, which the
  // shell treats as local.
  const struct { const char* path; uint32_t scanner; uint32_t shell; } cases[] = {
      {"A:", DRIVE_FLOPPY, DRIVE_FLOPPY},   {"a:\\", DRIVE_FLOPPY, DRIVE_FLOPPY}, {"B:", DRIVE_NONE, DRIVE_NONE},
      {"C:\\", DRIVE_LOCAL, DRIVE_LOCAL},  {"e:", DRIVE_REMOVABLE, DRIVE_LOCAL}, {"N:\\", DRIVE_REMOTE, DRIVE_REMOTE},
      {"Q:", DRIVE_NONE, DRIVE_NONE},      {"C:\\WORK", DRIVE_PATH, DRIVE_PATH}, {"C:X", DRIVE_PATH, DRIVE_PATH},
      {"WORK", DRIVE_PATH, DRIVE_PATH},    {"", DRIVE_PATH, DRIVE_PATH},
  };
  for (const auto& c : cases) {
    SetProgramKind(ProgramKind::Scanner);
    EXPECT_EQ(ClassifyDrive(c.path), c.scanner) << c.path;
    SetProgramKind(ProgramKind::Shell);
    EXPECT_EQ(ClassifyDrive(c.path), c.shell) << c.path;
  }
}

TEST_F(RecordTest, AddEntryMergesSamePathAcrossLocations) {
  UseFakeDrives();
  ASSERT_EQ(SetDefaults(), 0);
  ScanLocation* first = gSettings.Locations;
  ScanLocation* second = ResetLocation(nullptr);
  AppendLocation(second);

  LocationEntry* drive = AddEntry(first, "c:\\", ENTRY_UNSELECTED);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->DriveType, DRIVE_LOCAL);
  // "C:" is the same drive entry: only the kind bit is added.
  EXPECT_EQ(AddEntry(second, "C:", ENTRY_SELECTED), drive);
  // The entry began as ENTRY_UNSELECTED and now equals ENTRY_SELECTED exactly, so the unselected
  // kind adds no bit of its own.
  EXPECT_EQ(drive->Kind, ENTRY_SELECTED);
  // The entry stays in the location that had it first, even though the second one was asked to add
  // it.
  EXPECT_EQ(second->EntryHead, nullptr);

  LocationEntry* work = AddEntry(second, "C:\\Work\\", ENTRY_SELECTED);
  EXPECT_EQ(work->DriveType, DRIVE_PATH);
  // The match ignores letter case and the trailing backslash, so the kinds are joined on the entry
  // held by the second location.
  EXPECT_EQ(AddEntry(first, "c:\\WORK", ENTRY_EXCLUDED), work);
  EXPECT_EQ(work->Kind, ENTRY_SELECTED | ENTRY_EXCLUDED);
  EXPECT_EQ(AddEntry(first, "C:\\WORK", ENTRY_SELECTED | ENTRY_EXCLUDED)->Kind, ENTRY_SELECTED | ENTRY_EXCLUDED);

  ScanLocation* where = nullptr;
  EXPECT_EQ(FindEntry("C:\\work", DRIVE_PATH, &where), work);
  EXPECT_EQ(where, second);
  // The drive type has to match as well as the path. On a miss the location pointer is set to
  // null, so no earlier result lingers in it.
  EXPECT_EQ(FindEntry("C:\\work", DRIVE_LOCAL, &where), nullptr);
  EXPECT_EQ(where, nullptr);
  EXPECT_EQ(FindEntry("C:\\work\\\\", DRIVE_PATH), nullptr);  // only one trailing "\" is ignored

  // C:\Work lives in the second location, so the first list holds only the drive, and the new
  // entry goes right behind it as the tail.
  LocationEntry* other = AddEntry(first, "D:\\DATA", ENTRY_SELECTED);
  EXPECT_EQ(first->EntryHead, drive);
  EXPECT_EQ(drive->Next, other);
  EXPECT_EQ(first->EntryTail, other);
  // The entry pointers above are dead after this call. The head is cleared too, so the second call
  // in TearDown meets an empty chain.
  FreeLocations();
  EXPECT_EQ(gSettings.Locations, nullptr);
}

}  // namespace
