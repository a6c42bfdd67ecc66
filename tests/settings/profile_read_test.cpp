// The profile reader: both layouts, the no-known-type case, the expansion of Names and ExcludeDir,
// and the post-processing steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>
#include <vector>

#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings_fixture.h"

// The settings records come from nothrow new; this replacement lets a test make the n-th one fail.
// It takes its memory from the ordinary operator new, so the ordinary delete that frees the records
// matches it.
static int gNothrowCalls = 0;   // counted since the last arming
// The count goes up before it is compared, so 1 means the first call after arming.
static int gNothrowFailAt = 0;  // 0: never fail
// Replaces the nothrow operator new of the whole test program, and so has to stand at global
// scope, outside the unnamed namespace below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Equality fails one call only; the calls after it succeed again, which shows how the reader
  // goes on after a single loss.
  if (++gNothrowCalls == gNothrowFailAt) return nullptr;
  // The ordinary operator new throws when memory runs out, and an exception leaving a noexcept
  // function would end the program.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// A copy of an entry by value, without its link, so that whole entry lists can be compared with
// one EXPECT_EQ.
struct EntryView {
  std::string path;
  uint32_t drive;
  int kind;
  bool operator==(const EntryView& o) const { return path == o.path && drive == o.drive && kind == o.kind; }
};
// Lets gtest print a failed comparison readably; it is found because it shares the namespace of
// EntryView. The stream is set back to decimal before the kind is printed.
std::ostream& operator<<(std::ostream& out, const EntryView& e) {
  return out << "{" << e.path << ", 0x" << std::hex << e.drive << std::dec << ", " << e.kind << "}";
}

// Keeps the order from head to tail, so the tests check the order of the entries as well as their
// contents. The location must not be null.
std::vector<EntryView> EntriesOf(const ScanLocation* loc) {
  std::vector<EntryView> list;
  for (const LocationEntry* e = loc->EntryHead; e; e = e->Next) list.push_back({e->Path, e->DriveType, e->Kind});
  return list;
}

// The pointers still belong to gSettings. Take the chain again after a further SetDefaults or
// read, since either may replace the locations.
std::vector<ScanLocation*> Chain() {
  std::vector<ScanLocation*> list;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) list.push_back(loc);
  return list;
}

class ProfileReadTest : public SettingsTest {
 protected:
  // The base set-up runs first, then the drive answer is replaced, so the drive roots that a read
  // adds are the same on every machine. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    SettingsTest::SetUp();
    // A: floppy and C: local exist on the fake machine.
    SettingsHost().DriveCode = [](char letter) -> uint32_t {
      return letter == 'A' ? DRIVE_FLOPPY : letter == 'C' ? DRIVE_LOCAL : DRIVE_NONE;
    };
    ASSERT_EQ(SetDefaults(), 0);
  }
  // Does not reset the settings: a test that reads twice calls SetDefaults itself, or leaves it
  // out to see what a second read does to the first one's result. The program kind stays set
  // afterwards.
  uint8_t Read(const std::string& text, ProgramKind kind = ProgramKind::Scanner) {
    SetProgramKind(kind);
    WriteFile("test.prf", text);
    // The name is given without its extension, so each call also checks that test.prf is found
    // from "C:\test".
    return ReadProfile("C:\\test", nullptr);
  }
};

// Two [Object] blocks make two locations. The second sets only a few keys, so that the test can
// tell a default from a value carried over from the first block.
const char kCurrentProfile[] =
    "[Object]\r\n"
    "Names=*C:\\WORK\\;.C:\\WORK\\TMP\r\n"
    "Memory=No\r\nSectors=No\r\nFiles=Yes\r\nFileMask=3\r\nUserMask=*.com *.exe\r\nExcludeFiles=1\r\n"
    "ExcludeMask=*.bak\r\nPacked=No\r\nArchives=No\r\nMailBases=No\r\nMailPlain=No\r\nEmbedded=No\r\n"
    "InfectedAction=2\r\nBackupInfected=Yes\r\nIfDisinfImpossible=3\r\nWarnings=No\r\nCodeAnalyser=No\r\n"
    "RedundantScan=Yes\r\nSubDirectories=No\r\nSelfExtArchives=No\r\n"
    "\r\n[Object]\r\nNames=*C:\\DATA\r\nMemory=Yes\r\nInfectedAction=3\r\n"
    "\r\n[Options]\r\nScanRemovable=No\r\nScanSubDirAtEnd=Yes\r\nScanAllSectors=Yes\r\n"
    "\r\n[Report]\r\nReport=No\r\nReportFileName=C:\\LOG\\scan.rep\r\nAppend=Yes\r\nReportFileLimit=Yes\r\n"
    "ReportFileSize=64\r\nExtReport=No\r\nRepForEachDisk=Yes\r\nLongStrings=Yes\r\nShowOK=Yes\r\nShowPack=No\r\n"
    "ShowUnknown=0\r\nLongNames=Yes\r\n"
    "\r\n[ActionWithInfected]\r\nInfectedCopy=Yes\r\nInfectedFolder=D:\\Q\r\nCopyWithPath=Yes\r\nChangeExt=Yes\r\n"
    "NewExtension=vir\r\n"
    "\r\n[ActionWithSuspicion]\r\nSuspiciousCopy=Yes\r\nSuspiciousFolder=Sus\r\nNewExtension=sus\r\n"
    "\r\n[ActionWithCorrupted]\r\nCorruptedCopy=Yes\r\nCorruptedFolder=Bad\r\n"
    "\r\n[TempFiles]\r\nUseMemoryFiles=Yes\r\nLimitForMemFiles=No\r\nMemFilesMaxSize=2048\r\n"
    "\r\n[Customize]\r\nSound=Yes\r\nUpdateCheck=Yes\r\nUpdateInterval=30\r\nOtherMessages=No\r\n"
    "RedundantMessage=Yes\r\nDeleteAllMessage=Yes\r\nExitOnBadBases=No\r\nUseExtendedExitCode=Yes\r\n"
    "OpenHandles=40\r\nVerbose=Yes\r\nColor=Yes\r\n";

TEST_F(ProfileReadTest, CurrentLayoutFillsEveryField) {
  // Has to be set before the read, because the scanner puts it in front of folders that are given
  // without a drive.
  ProgramDir = "C:\\ZOR\\";
  ASSERT_EQ(Read(kCurrentProfile), 0);
  const Settings& s = gSettings;
  std::vector<ScanLocation*> chain = Chain();
  // A fatal check, as the lines below index the chain.
  ASSERT_EQ(chain.size(), 2u);
  const ScanLocation& a = *chain[0];
  EXPECT_EQ(a.Memory, 0);
  EXPECT_EQ(a.Sectors, 0);
  EXPECT_EQ(a.FileMask, 3);
  EXPECT_EQ(a.UserMask, "*.com *.exe");
  EXPECT_EQ(a.ExcludeFiles, 1);
  EXPECT_EQ(a.ExcludeMask, "*.bak");
  // One sum stands for nine flags: if none is negative, it is 0 only when all of them are off.
  EXPECT_EQ(a.Packed + a.Archives + a.MailBases + a.MailPlain + a.Embedded + a.Warnings + a.CodeAnalyser +
                a.SubDirectories + a.SelfExtArchives,
            0);
  EXPECT_EQ(a.ActionByte, 0x22);  // disinfect; delete when that is impossible
  EXPECT_EQ(a.BackupInfected, 1);
  EXPECT_EQ(a.RedundantScan, 1);
  EXPECT_EQ(EntriesOf(&a), (std::vector<EntryView>{{"a:\\", DRIVE_FLOPPY, 0},
                                                   {"c:\\", DRIVE_LOCAL, 0},
                                                   {"C:\\WORK", DRIVE_PATH, 1},
                                                   {"C:\\WORK\\TMP", DRIVE_PATH, 2}}));
  const ScanLocation& b = *chain[1];
  EXPECT_EQ(b.Memory, 1);
  // The first block says Sectors=No and this one does not name the key, so 1 proves that each
  // block starts from the defaults.
  EXPECT_EQ(b.Sectors, 1);
  EXPECT_EQ(b.ActionByte, 0x03);
  // Only the first location receives the drive roots.
  EXPECT_EQ(EntriesOf(&b), (std::vector<EntryView>{{"C:\\DATA", DRIVE_PATH, 1}}));

  EXPECT_EQ(s.ScanRemovable, 0);
  EXPECT_EQ(s.ScanSubDirAtEnd, 1);
  EXPECT_EQ(s.ScanAllSectors, 1);
  EXPECT_EQ(s.Report, 0);
  EXPECT_EQ(s.ReportFileName, "C:\\LOG\\scan.rep");
  EXPECT_EQ(s.Append, 1);
  EXPECT_EQ(s.ReportFileLimit, 1);
  EXPECT_EQ(s.ReportFileSize, 64);
  EXPECT_EQ(s.ExtReport, 0);
  EXPECT_EQ(s.RepForEachDisk, 1);
  EXPECT_EQ(s.LongStrings, 1);
  EXPECT_EQ(s.LongNames, 1);
  // The mask starts at 126. ShowPack=No and ShowUnknown=0 each clear a bit, so "0" counts as off
  // just as "No" does, and ShowOK=Yes adds one.
  EXPECT_EQ(s.ShowMask, 126u - ShowPack - ShowUnknown + ShowOk);
  EXPECT_EQ(s.Infected.Copy, 1);
  EXPECT_EQ(s.Infected.Folder, "D:\\Q");
  EXPECT_EQ(s.Infected.CopyWithPath, 1);
  EXPECT_EQ(s.Infected.ChangeExt, 1);
  EXPECT_EQ(s.Infected.NewExtension, "vir");
  EXPECT_EQ(s.Suspicious.Copy, 1);
  // "Sus" has no drive and gets ProgramDir in front, while D:\Q above stays as written.
  EXPECT_EQ(s.Suspicious.Folder, "C:\\ZOR\\Sus");
  // CopyWithPath=Yes stands under [ActionWithInfected] alone, so in this layout it must not spread
  // to the other two classes.
  EXPECT_EQ(s.Suspicious.CopyWithPath, 0);
  EXPECT_EQ(s.Suspicious.NewExtension, "sus");
  EXPECT_EQ(s.Corrupted.Folder, "C:\\ZOR\\Bad");
  EXPECT_EQ(s.UseMemoryFiles, 1);
  // "No" in place of a number is stored as -1.
  EXPECT_EQ(s.LimitForMemFiles, -1);
  EXPECT_EQ(s.MemFilesMaxSize, 2048);
  EXPECT_EQ(s.Sound, 1);
  EXPECT_EQ(s.UpdateCheck, 1);
  EXPECT_EQ(s.UpdateInterval, 30);
  // Compared as a whole, so the bit that OtherMessages=No switches off has to be gone too.
  EXPECT_EQ(s.MessageMask, RedundantMessage | DeleteAllMessage);
  EXPECT_EQ(s.ExitOnBadBases, 0);
  EXPECT_EQ(s.UseExtendedExitCode, 1);
  EXPECT_EQ(s.OpenHandles, 40);
  EXPECT_EQ(s.Verbose, 1);
  EXPECT_EQ(s.Color, 1);
}

TEST_F(ProfileReadTest, OldLayoutGoesIntoOneLocation) {
  // [Location] together with [Actions], and neither [Report] nor [TempFiles], marks the old
  // layout. List takes the part of Names here, and keys of the location are spread over several
  // sections.
  const char old[] =
      "[Location]\r\nList=*C:\\OLD;*C:\\TWO\r\nSubDirectories=No\r\nScanSubDirAtEnd=Yes\r\n"
      "[Objects]\r\nMemory=No\r\nSelfExtArchives=No\r\nFileMask=2\r\nExcludeDir=C:\\SKIP\r\n"
      "[Actions]\r\nInfectedAction=0\r\nIfDisinfImpossible=0\r\nSuspiciousFolder=D:\\S\r\n"
      "CopyWithPath=Yes\r\nNewExtension=bad\r\n"
      "[Options]\r\nWarnings=No\r\nShowOk=Yes\r\nReportFileName=old.rep\r\n"
      "[Customize]\r\nNextDiskPrompt=No\r\n[Monitor]\r\nColor=Yes\r\n"
      "[Object]\r\nMemory=Yes\r\n";  // not a section of the old layout
  ASSERT_EQ(Read(old), 0);
  std::vector<ScanLocation*> chain = Chain();
  ASSERT_EQ(chain.size(), 1u);
  const ScanLocation& l = *chain[0];
  EXPECT_EQ(l.SubDirectories, 0);
  // Stays 0 although the [Object] section at the end says Yes, which shows that the old layout
  // skips that section.
  EXPECT_EQ(l.Memory, 0);
  EXPECT_EQ(l.SelfExtArchives, 0);
  EXPECT_EQ(l.FileMask, 2);
  EXPECT_EQ(l.Warnings, 0);
  // InfectedAction=0 fills the low half of the byte, and IfDisinfImpossible=0 becomes 1 in the
  // high half.
  EXPECT_EQ(l.ActionByte, 0x10);
  // The scanner turns ExcludeDir into an entry of kind 2, seen last in the list below, and empties
  // the text.
  EXPECT_TRUE(l.ExcludeDir.empty());
  EXPECT_EQ(EntriesOf(&l), (std::vector<EntryView>{{"a:\\", DRIVE_FLOPPY, 0},
                                                   {"c:\\", DRIVE_LOCAL, 0},
                                                   {"C:\\OLD", DRIVE_PATH, 1},
                                                   {"C:\\TWO", DRIVE_PATH, 1},
                                                   {"C:\\SKIP", DRIVE_PATH, 2}}));
  const Settings& s = gSettings;
  EXPECT_EQ(s.ScanSubDirAtEnd, 1);
  EXPECT_EQ(s.Suspicious.Folder, "D:\\S");
  // The old layout has one [Actions] section for all three classes, so its CopyWithPath and
  // NewExtension must reach each of them.
  for (const ActionWith* a : {&s.Infected, &s.Suspicious, &s.Corrupted}) {
    EXPECT_EQ(a->CopyWithPath, 1);
    EXPECT_EQ(a->NewExtension, "bad");
  }
  // 126 plus the bit of ShowOk, which makes 127. The key is spelled ShowOK in the current layout
  // and is found in either case.
  EXPECT_EQ(s.ShowMask, 127u);
  EXPECT_EQ(s.ReportFileName, "old.rep");
  EXPECT_EQ(s.NextDiskPrompt, 0);
  EXPECT_EQ(s.Color, 1);
}

TEST_F(ProfileReadTest, LayoutDecision) {
  // With [Location] and [Actions] both present, a [Report] or [TempFiles] section makes the type
  // unknown and Memory keeps its default of 1. Without [Actions] the file counts as the current
  // layout and [Object] is read; with both and no newer section, [Objects] is read.
  const struct { const char* text; bool unknown; int memory; } cases[] = {
      {"[Location]\r\n[Actions]\r\n[Report]\r\n[Objects]\r\nMemory=No\r\n", true, 1},
      {"[Location]\r\n[Actions]\r\n[TempFiles]\r\n[Objects]\r\nMemory=No\r\n", true, 1},
      {"[Location]\r\n[Report]\r\n[Object]\r\nMemory=No\r\n", false, 0},
      {"[Location]\r\n[Actions]\r\n[Objects]\r\nMemory=No\r\n", false, 0},
      {"[location]\r\n[actions]\r\n[Report]\r\n[Object]\r\nMemory=No\r\n", false, 0},  // case-sensitive test
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetDefaults(), 0);
    // Static because a lambda that captures nothing, as the sink needs, can reach no ordinary
    // local. It is set to 0 by hand for each case, since a static is initialised only once.
    static int shown;
    shown = 0;
    SetProfileMessageSink([](const char*) { ++shown; });
    WriteFile("test.prf", c.text);
    // An unknown type is no error to the caller: the status is 0, and the message is the only sign
    // that defaults are in use.
    EXPECT_EQ(ReadProfile("C:\\test.prf", nullptr), 0) << c.text;
    EXPECT_EQ(gSettings.Locations->Memory, c.memory) << c.text;
    if (c.unknown) {
      EXPECT_EQ(LastProfileMessage(),
                "I dont know type of this profile(C:\\test.prf)! Program will be use with default parameters.\r\n");
    }
    EXPECT_EQ(shown, c.unknown ? 1 : 0) << c.text;
    // Takes the sink away again, so that later messages do not go on counting here.
    SetProfileMessageSink(nullptr);
  }
}

TEST_F(ProfileReadTest, NamesExpandDifferentlyInScannerAndShell) {
  const char text[] = "[Object]\r\nNames=*C:\\WORK\\;.C:\\WORK\\TMP D:\\DATA\\;*C:\\;*A:\r\nExcludeDir=C:\\TEMP;C:\\WIN\\\r\n";
  ASSERT_EQ(Read(text, ProgramKind::Scanner), 0);
  std::vector<ScanLocation*> chain = Chain();
  ASSERT_EQ(chain.size(), 1u);
  // Naming a drive marks the root that is already there and adds no second one. The unmarked
  // D:\DATA gives no entry in the scanner, and ExcludeDir follows as entries of kind 2.
  EXPECT_EQ(EntriesOf(chain[0]), (std::vector<EntryView>{{"a:\\", DRIVE_FLOPPY, 1},
                                                         {"c:\\", DRIVE_LOCAL, 1},
                                                         {"C:\\WORK", DRIVE_PATH, 1},
                                                         {"C:\\WORK\\TMP", DRIVE_PATH, 2},
                                                         {"C:\\TEMP", DRIVE_PATH, 2},
                                                         {"C:\\WIN", DRIVE_PATH, 2}}));
  EXPECT_TRUE(chain[0]->ExcludeDir.empty());
  EXPECT_TRUE(chain[0]->Names.empty());

  ASSERT_EQ(SetDefaults(), 0);
  ASSERT_EQ(Read(text, ProgramKind::Shell), 0);
  chain = Chain();
  // One location per path that no location held before; the drives stay in the first one.
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(EntriesOf(chain[0]), (std::vector<EntryView>{{"a:\\", DRIVE_FLOPPY, 1}, {"c:\\", DRIVE_LOCAL, 1}}));
  EXPECT_EQ(EntriesOf(chain[1]), (std::vector<EntryView>{{"C:\\WORK", DRIVE_PATH, 1}}));
  EXPECT_EQ(EntriesOf(chain[2]), (std::vector<EntryView>{{"C:\\WORK\\TMP", DRIVE_PATH, 2}}));
  // The shell keeps the unmarked path, with kind 0, where the scanner dropped it.
  EXPECT_EQ(EntriesOf(chain[3]), (std::vector<EntryView>{{"D:\\DATA", DRIVE_PATH, 0}}));
  // The shell leaves ExcludeDir as text, down to the closing backslash, and every new location has
  // the same copy.
  for (ScanLocation* loc : chain) EXPECT_EQ(loc->ExcludeDir, "C:\\TEMP;C:\\WIN\\");
}

TEST_F(ProfileReadTest, PostProcessing) {
  SettingsHost().IsNtSystem = [] { return 1; };
  ProgramDir = "C:\\ZOR\\";
  // A TempPath is kept only if its folder exists, so C:\KEEP is made for the second half of the
  // test while C:\NOWHERE is not.
  MakeFolder("KEEP");
  const char text[] =
      "[Object]\r\nNames=*C:\\A\r\nSectors=Yes\r\nIfDisinfImpossible=2\r\n[Object]\r\nNames=*C:\\B\r\n"
      "[ActionWithInfected]\r\nInfectedFolder=Quarantine\r\n[ActionWithCorrupted]\r\nCorruptedFolder=D:\\Q\r\n"
      "[TempFiles]\r\nTempPath=C:\\NOWHERE\r\n";
  ASSERT_EQ(Read(text, ProgramKind::Scanner), 0);
  // On an NT system the sectors are switched off whatever the profile says: the first block asks
  // for Yes, and the second would have the default of 1.
  for (ScanLocation* loc : Chain()) EXPECT_EQ(loc->Sectors, 0);
  // The profile gives no InfectedAction, so the low half is the default 1; IfDisinfImpossible=2
  // becomes 4 in the high half.
  EXPECT_EQ(gSettings.Locations->ActionByte, 0x41);
  EXPECT_EQ(gSettings.Infected.Folder, "C:\\ZOR\\Quarantine");
  // Not named in the profile, so the default folder name gets ProgramDir in front as well.
  EXPECT_EQ(gSettings.Suspicious.Folder, "C:\\ZOR\\Suspic");
  EXPECT_EQ(gSettings.Corrupted.Folder, "D:\\Q");
  // The missing C:\NOWHERE gives way to the default temporary folder.
  EXPECT_EQ(gSettings.TempPath, "C:\\TMPDEF");

  ASSERT_EQ(SetDefaults(), 0);
  ASSERT_EQ(Read("[TempFiles]\r\nTempPath=C:\\KEEP\r\n[ActionWithInfected]\r\nInfectedFolder=Quarantine\r\n",
                 ProgramKind::Shell),
            0);
  EXPECT_EQ(gSettings.TempPath, "C:\\KEEP");
  EXPECT_EQ(gSettings.Infected.Folder, "Quarantine");  // the shell keeps folders as written
}

TEST_F(ProfileReadTest, StatusAndTimeStamp) {
  std::string header = "Profile test";
  // The bad value comes first, so the key after it shows that reading goes on and only the status
  // tells of the trouble.
  WriteFile("test.prf", "[Options]\r\nScanRemovable=maybe\r\nScanAllSectors=Yes\r\n");
  EXPECT_EQ(ReadProfile("test", &header), 4);
  EXPECT_EQ(gSettings.ScanAllSectors, 1);
  EXPECT_EQ(header, "Profile test (from 07.03.2024 13:05:42)");

  ASSERT_EQ(SetDefaults(), 0);
  // A value unlike the default: if a missing file reset the settings, it would be lost.
  gSettings.Sound = 1;
  header = "Profile gone";
  // A missing file gives 2 and adds no time stamp to the header, yet the drive entries are still
  // made, as the check below shows.
  EXPECT_EQ(ReadProfile("gone", &header), 2);
  EXPECT_EQ(header, "Profile gone");
  EXPECT_EQ(gSettings.Sound, 1);
  EXPECT_EQ(EntriesOf(gSettings.Locations),
            (std::vector<EntryView>{{"a:\\", DRIVE_FLOPPY, 0}, {"c:\\", DRIVE_LOCAL, 0}}));

  // A zero day and month are printed as they are, and the year counts from 1980.
  EXPECT_EQ(TimeStampText(0, 0), " (from 00.00.1980 00:00:00)");
}

TEST_F(ProfileReadTest, ReadingAgainReplacesTheExtraLocations) {
  const char text[] = "[Object]\r\nNames=*C:\\A\r\n[Object]\r\nNames=*C:\\B\r\n[Object]\r\nNames=*C:\\C\r\n";
  ASSERT_EQ(Read(text), 0);
  ASSERT_EQ(Chain().size(), 3u);
  // No SetDefaults in between: the second read has to drop the extra locations of the first
  // itself, or the chain would grow beyond three.
  ASSERT_EQ(Read(text), 0);
  std::vector<ScanLocation*> chain = Chain();
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(EntriesOf(chain[2]), (std::vector<EntryView>{{"C:\\C", DRIVE_PATH, 1}}));
}

TEST_F(ProfileReadTest, EntryThatCannotBeMadeIsReportedAsOutOfMemory) {
  const struct {
    ProgramKind kind;
    const char* text;
    // The paths that must all be held afterwards if the read claims success.
    std::vector<std::string> paths;
  } cases[] = {
      {ProgramKind::Scanner, "[Object]\r\nNames=*C:\\A;.C:\\B\r\nExcludeDir=C:\\T\r\n", {"C:\\A", "C:\\B", "C:\\T"}},
      {ProgramKind::Shell, "[Object]\r\nNames=*C:\\A;*C:\\B\r\n", {"C:\\A", "C:\\B"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetDefaults(), 0);
    // With no failure armed, this first read only counts the nothrow allocations of a good run,
    // which sets how far the loop below has to go.
    gNothrowCalls = 0;
    ASSERT_EQ(Read(c.text, c.kind), 0) << c.text;
    const int allocations = gNothrowCalls;
    for (int failAt = 1; failAt <= allocations; ++failAt) {
      // Reset before the count starts, so that the allocations of SetDefaults neither count nor
      // fail.
      ASSERT_EQ(SetDefaults(), 0);
      gNothrowCalls = 0;
      gNothrowFailAt = failAt;
      uint8_t status = Read(c.text, c.kind);
      // Disarmed before anything else runs, so that the failure can hit only the read.
      gNothrowFailAt = 0;
      // Gathers paths from all locations, because the shell spreads them over several while the
      // scanner keeps them in one.
      std::set<std::string> held;
      for (ScanLocation* loc : Chain())
        for (const LocationEntry* e = loc->EntryHead; e; e = e->Next) held.insert(e->Path);
      bool complete = true;
      for (const std::string& path : c.paths) complete = complete && held.count(path) == 1;
      // A drive root lost before the status is reset is not the profile's; a lost path of the profile is.
      EXPECT_TRUE(status == READ_NO_MEMORY || (status == READ_OK && complete))
          << c.text << " failing allocation " << failAt << " of " << allocations << ": status " << int(status);
    }
  }
}

}  // namespace
