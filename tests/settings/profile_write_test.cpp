// The profile writer: its line primitives, grouping, the round trip through the reader, keeping
// foreign keys, converting the old layout, and never leaving a half-written profile.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/host_calls.h"
#include "settings/profile.h"
#include "settings_fixture.h"

namespace {

// Braces do not protect commas inside a macro argument, so a bare list could not be passed to
// EXPECT_EQ; the call's parentheses do.
std::vector<std::string> Lines(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(ProfileText, ParseAndRender) {
  // Mixes both kinds of line end, has blank lines at the start and in the middle, and leaves the
  // last line open. Parsing drops the blank lines and the ends alike.
  ProfileText text = ParseProfileText("\r\n[A]\r\nx=1\n\n\r\n[B]\r\ny=2");
  EXPECT_EQ(text.lines, Lines({"[A]", "x=1", "[B]", "y=2"}));
  // The blank line between sections is made when rendering and not stored, so the editing
  // functions never meet one. None is put before the first section.
  EXPECT_EQ(RenderProfileText(text), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  // An empty text must stay empty and not turn into a lone line end.
  EXPECT_EQ(RenderProfileText(ProfileText()), "");
}

TEST(ProfileText, Primitives) {
  // Each case runs one edit on a list of lines and compares the whole list, so a change in a line
  // that should be left alone is caught too. The edits capture nothing and so fit a plain function
  // pointer.
  struct Case {
    const char* name;
    std::vector<std::string> before;
    void (*edit)(ProfileText&);
    std::vector<std::string> after;
  };
  // A key is matched together with its "=", or "Report=" would hit ReportFileName. Headers ignore
  // case, but Names must match to the letter: for *C:\B a block with *c:\b does not count, and a
  // new [Object] is added at the end, holding only the key. A new key goes to the end of its
  // section, before the next header.
  const Case cases[] = {
      {"replace key in section", Lines({"[Report]", "Report=Yes", "[Other]", "Report=Yes"}),
       [](ProfileText& t) { WriteKey(t, "[Report]", "Report=", "No"); },
       Lines({"[Report]", "Report=No", "[Other]", "Report=Yes"})},
      {"key compared with its =", Lines({"[Report]", "ReportFileName=a", "[X]"}),
       [](ProfileText& t) { WriteKey(t, "[Report]", "Report=", "No"); },
       Lines({"[Report]", "ReportFileName=a", "Report=No", "[X]"})},
      {"header ignores case", Lines({"[report]", "report=Yes"}),
       [](ProfileText& t) { WriteKey(t, "[Report]", "Report=", "No"); }, Lines({"[report]", "Report=No"})},
      {"missing section appended", Lines({"[A]", "a=1"}),
       [](ProfileText& t) { WriteKey(t, "[Report]", "Report=", "No"); }, Lines({"[A]", "a=1", "[Report]", "Report=No"})},
      {"empty file", Lines({}), [](ProfileText& t) { WriteKey(t, "[Report]", "Report=", "No"); },
       Lines({"[Report]", "Report=No"})},
      {"remove every matching section", Lines({"top", "[Object]", "a=1", "[Objects]", "b=2", "[object]", "c=3", "[K]"}),
       [](ProfileText& t) { RemoveSection(t, "[Object]"); }, Lines({"top", "[Objects]", "b=2", "[K]"})},
      {"object key finds its block by names", Lines({"[Object]", "Names=*C:\\A", "Memory=Yes", "[Object]", "Names=*C:\\B",
                                                     "Memory=Yes"}),
       [](ProfileText& t) { WriteObjectKey(t, "*C:\\B", "Memory=", "No"); },
       Lines({"[Object]", "Names=*C:\\A", "Memory=Yes", "[Object]", "Names=*C:\\B", "Memory=No"})},
      {"names compared exactly", Lines({"[Object]", "Names=*c:\\b"}),
       [](ProfileText& t) { WriteObjectKey(t, "*C:\\B", "Memory=", "No"); },
       Lines({"[Object]", "Names=*c:\\b", "[Object]", "Memory=No"})},
      {"empty names match an empty Names line", Lines({"[Object]", "Names=", "[X]"}),
       [](ProfileText& t) { WriteObjectKey(t, "", "Memory=", "No"); }, Lines({"[Object]", "Names=", "Memory=No", "[X]"})},
  };
  for (const Case& c : cases) {
    ProfileText text;
    text.lines = c.before;
    c.edit(text);
    EXPECT_EQ(text.lines, c.after) << c.name;
  }
  ProfileText block;
  block.lines = Lines({"[Object]", "Memory=Yes", "[Object]", "Names=x"});
  // The index is the first line after a header. From 1 the search ends at the second [Object] and
  // so misses Names=x; from 3 it finds it.
  EXPECT_FALSE(FindObjectBlock(block, 1, "x"));  // looks at its own block only
  EXPECT_TRUE(FindObjectBlock(block, 3, "x"));
}

// Runs as the shell, with a floppy A: and a local C:, so that the first location holds two drive
// roots before a test adds anything.
class ProfileWriteTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SettingsHost().DriveCode = [](char letter) -> uint32_t {
      return letter == 'A' ? DRIVE_FLOPPY : letter == 'C' ? DRIVE_LOCAL : DRIVE_NONE;
    };
    SetProgramKind(ProgramKind::Shell);
    ASSERT_EQ(SetDefaults(), 0);
    // Reading a missing profile returns 2 and changes nothing but the drive entries, which the
    // tests want in place before they write.
    ASSERT_EQ(ReadProfile("C:\\none.prf", nullptr), 2);  // just the drive entries
  }

  // A record in which every written setting differs from its default.
  void FillEverything() {
    Settings& s = gSettings;
    ScanLocation* a = s.Locations;
    // Joins the drive roots in the first location. This mix is what makes the shell split the
    // location when it reads the file back.
    AddEntry(a, "C:\\WORK", ENTRY_SELECTED);
    a->Memory = 0;
    a->Sectors = 0;
    a->Files = 0;
    a->FileMask = 3;
    a->UserMask = "*.com *.exe";
    a->ExcludeFiles = 3;
    a->ExcludeMask = "*.bak";
    a->ExcludeDir = "C:\\TMP;C:\\WIN";
    a->Packed = a->Archives = a->MailBases = a->MailPlain = a->Embedded = 0;
    // The byte and the field below must tell the same story: the reader turns IfDisinfImpossible=3
    // into 2 in the high half, and 0x22 holds just that beside action 2.
    a->ActionByte = 0x22;
    a->IfDisinfImpossible = 3;
    a->BackupInfected = 1;
    a->Warnings = a->CodeAnalyser = a->SubDirectories = 0;
    a->RedundantScan = 1;
    // A second location that differs from the first, so that the writer cannot put both into one
    // block.
    ScanLocation* b = ResetLocation(nullptr);
    AppendLocation(b);
    AddEntry(b, "C:\\OTHER", ENTRY_EXCLUDED);
    SetInfectedAction(*b, ACTION_DELETE);
    b->IfDisinfImpossible = 0;
    // Comes after the field is set, since it works from the location as it stands at the call.
    FoldDisinfImpossible(*b);
    s.ScanRemovable = 0;
    s.ScanSubDirAtEnd = s.ScanAllSectors = 1;
    s.Report = 0;
    s.ReportFileName = "C:\\LOG\\x.rep";
    s.Append = s.ReportFileLimit = 1;
    s.ReportFileSize = 512;
    s.ExtReport = 0;
    s.RepForEachDisk = 0;
    s.LongStrings = 1;
    s.ShowMask = ShowOk | ShowWarning;
    // The values go by position, so a new order of the members of ActionWith would shift them. The
    // folders are full paths because the scanner puts ProgramDir in front of others, and the read
    // back would then differ.
    s.Infected = {1, 1, 1, "vir", "C:\\Q\\INF"};
    s.Suspicious = {1, 0, 1, "sus", "C:\\Q\\SUS"};
    s.Corrupted = {1, 1, 0, "", "C:\\Q\\BAD"};
    s.UseMemoryFiles = 1;
    s.LimitForMemFiles = 100;
    s.MemFilesMaxSize = -1;
    // The folder has to exist, because the reader swaps a TempPath that it cannot find for the
    // default one.
    MakeFolder("T");
    s.TempPath = "C:\\T";
    s.Sound = s.UpdateCheck = 1;
    s.UpdateInterval = -1;
    s.MessageMask = RedundantMessage | DeleteAllMessage;
    s.ExitOnBadBases = 0;
    s.UseExtendedExitCode = 1;
    // Set for the check of the [Monitor] section only; ExpectSameWrittenSettings leaves it out, as
    // it does not come back.
    s.Color = 1;
  }

  // Compares what the writer puts in the file, w being the record written and r the one read back.
  // Settings that it does not write, such as Verbose or OpenHandles, are left out. A newly written
  // setting needs a line here and a value in FillEverything, or the round trip will not cover it.
  static void ExpectSameWrittenSettings(const Settings& w, const Settings& r) {
    EXPECT_EQ(r.ScanRemovable, w.ScanRemovable);
    EXPECT_EQ(r.ScanSubDirAtEnd, w.ScanSubDirAtEnd);
    EXPECT_EQ(r.ScanAllSectors, w.ScanAllSectors);
    EXPECT_EQ(r.Report, w.Report);
    EXPECT_EQ(r.ReportFileName, w.ReportFileName);
    EXPECT_EQ(r.Append, w.Append);
    EXPECT_EQ(r.ReportFileLimit, w.ReportFileLimit);
    EXPECT_EQ(r.ReportFileSize, w.ReportFileSize);
    EXPECT_EQ(r.ExtReport, w.ExtReport);
    EXPECT_EQ(r.RepForEachDisk, w.RepForEachDisk);
    EXPECT_EQ(r.LongStrings, w.LongStrings);
    EXPECT_EQ(r.ShowMask, w.ShowMask);
    // The index is added to each message and tells the class: 0 infected, 1 suspicious, 2
    // corrupted.
    for (int c = 0; c < 3; ++c) {
      const ActionWith& x = c == 0 ? w.Infected : c == 1 ? w.Suspicious : w.Corrupted;
      const ActionWith& y = c == 0 ? r.Infected : c == 1 ? r.Suspicious : r.Corrupted;
      EXPECT_EQ(y.Copy, x.Copy) << c;
      EXPECT_EQ(y.CopyWithPath, x.CopyWithPath) << c;
      EXPECT_EQ(y.ChangeExt, x.ChangeExt) << c;
      EXPECT_EQ(y.NewExtension, x.NewExtension) << c;
      EXPECT_EQ(y.Folder, x.Folder) << c;
    }
    EXPECT_EQ(r.UseMemoryFiles, w.UseMemoryFiles);
    EXPECT_EQ(r.LimitForMemFiles, w.LimitForMemFiles);
    EXPECT_EQ(r.MemFilesMaxSize, w.MemFilesMaxSize);
    EXPECT_EQ(r.TempPath, w.TempPath);
    EXPECT_EQ(r.Sound, w.Sound);
    EXPECT_EQ(r.UpdateCheck, w.UpdateCheck);
    EXPECT_EQ(r.UpdateInterval, w.UpdateInterval);
    EXPECT_EQ(r.MessageMask, w.MessageMask);
    EXPECT_EQ(r.ExitOnBadBases, w.ExitOnBadBases);
    EXPECT_EQ(r.UseExtendedExitCode, w.UseExtendedExitCode);
  }

  // Leaves out SelfExtArchives, which is not written, and the entries and ExcludeDir, which shell
  // and scanner arrange in different ways; the test checks those for the shell by hand.
  static void ExpectSameLocation(const ScanLocation& w, const ScanLocation& r) {
    EXPECT_EQ(r.Memory, w.Memory);
    EXPECT_EQ(r.Sectors, w.Sectors);
    EXPECT_EQ(r.Files, w.Files);
    EXPECT_EQ(r.FileMask, w.FileMask);
    EXPECT_EQ(r.UserMask, w.UserMask);
    EXPECT_EQ(r.ExcludeFiles, w.ExcludeFiles);
    EXPECT_EQ(r.ExcludeMask, w.ExcludeMask);
    EXPECT_EQ(r.Packed, w.Packed);
    EXPECT_EQ(r.Archives, w.Archives);
    EXPECT_EQ(r.MailBases, w.MailBases);
    EXPECT_EQ(r.MailPlain, w.MailPlain);
    EXPECT_EQ(r.Embedded, w.Embedded);
    EXPECT_EQ(r.ActionByte, w.ActionByte);
    EXPECT_EQ(r.IfDisinfImpossible, w.IfDisinfImpossible);
    EXPECT_EQ(r.BackupInfected, w.BackupInfected);
    EXPECT_EQ(r.Warnings, w.Warnings);
    EXPECT_EQ(r.CodeAnalyser, w.CodeAnalyser);
    EXPECT_EQ(r.RedundantScan, w.RedundantScan);
    EXPECT_EQ(r.SubDirectories, w.SubDirectories);
  }

  // Snapshot of the written record: settings and per-location copies without entries.
  struct Snapshot {
    Settings settings;
    std::vector<ScanLocation> locations;
  };
  // Has to be called before SetDefaults, which resets the record that it copies.
  static Snapshot Take() {
    Snapshot snap;
    snap.settings = gSettings;
    for (ScanLocation* l = gSettings.Locations; l; l = l->Next) {
      ScanLocation copy = *l;
      // The copy would otherwise share the entries and the next location with the live chain, and
      // its pointers would be stale after the next reset.
      copy.EntryHead = copy.EntryTail = nullptr;
      copy.Next = nullptr;
      snap.locations.push_back(copy);
    }
    // The locations are kept by value in the list instead.
    snap.settings.Locations = snap.settings.CurrentLocation = nullptr;
    return snap;
  }
};

TEST_F(ProfileWriteTest, RoundTripReproducesEveryWrittenSetting) {
  FillEverything();
  // Taken before the write, so that a writer which altered the live settings could not hide it
  // from the comparison.
  Snapshot written = Take();
  ASSERT_EQ(WriteProfile("C:\\round"), 0);
  std::string text = ReadFile("round.prf");
  // Keys that the shell does not write must not turn up in a file that it makes from nothing.
  for (const char* absent : {"SelfExtArchives", "LongNames", "Verbose", "OpenHandles", "NextDiskPrompt"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("\r\n\r\n[Monitor]\r\nColor=Yes\r\n"), std::string::npos);
  EXPECT_NE(text.find("ShowOK=Yes\r\n"), std::string::npos);
  // The marks are the reader's: "*" for a selected entry, "." for an excluded one. The line ends
  // right after C:\WORK, so the unselected drive roots of the same location are not listed.
  EXPECT_NE(text.find("Names=*C:\\WORK\r\n"), std::string::npos);
  EXPECT_NE(text.find("Names=.C:\\OTHER\r\n"), std::string::npos);

  // The same file must give the same settings in both programs; only the chain of locations
  // differs.
  for (ProgramKind kind : {ProgramKind::Shell, ProgramKind::Scanner}) {
    SetProgramKind(kind);
    // Without the reset, values left from FillEverything would pass the comparison even if the
    // reader set nothing.
    ASSERT_EQ(SetDefaults(), 0);
    ASSERT_EQ(ReadProfile("C:\\round.prf", nullptr), 0);
    ExpectSameWrittenSettings(written.settings, gSettings);
    EXPECT_EQ(gSettings.Color, 0);  // written under [Monitor], which the reader does not read
    std::vector<ScanLocation*> chain;
    for (ScanLocation* l = gSettings.Locations; l; l = l->Next) chain.push_back(l);
    ASSERT_GE(chain.size(), 2u);
    if (kind == ProgramKind::Shell) {
      // Drives stay in the first location; a path listed with them gets a copy of it at the end.
      ASSERT_EQ(chain.size(), 3u);
      ExpectSameLocation(written.locations[0], *chain[0]);
      ExpectSameLocation(written.locations[1], *chain[1]);
      EXPECT_EQ(chain[1]->EntryHead->Path, "C:\\OTHER");
      EXPECT_EQ(chain[1]->EntryHead->Kind, ENTRY_EXCLUDED);
      // C:\WORK comes after C:\OTHER because its copy is added once both blocks have been read. It
      // has to carry all settings of the location it came from.
      ExpectSameLocation(written.locations[0], *chain[2]);
      EXPECT_EQ(chain[2]->ExcludeDir, "C:\\TMP;C:\\WIN");
      EXPECT_EQ(chain[2]->EntryHead->Path, "C:\\WORK");
    } else {
      // The scanner keeps C:\WORK beside the drives, so two blocks give two locations.
      ASSERT_EQ(chain.size(), 2u);
      ExpectSameLocation(written.locations[1], *chain[1]);
      EXPECT_EQ(chain[0]->FileMask, 3);
      EXPECT_EQ(chain[0]->ActionByte, 0x22);
    }
  }
}

TEST_F(ProfileWriteTest, WritingTwiceGivesTheSameFile) {
  FillEverything();
  ASSERT_EQ(WriteProfile("C:\\twice.prf"), 0);
  std::string first = ReadFile("twice.prf");
  // The second write finds a file that already has all sections and keys, so it must replace and
  // never add.
  ASSERT_EQ(WriteProfile("C:\\twice.prf"), 0);
  EXPECT_EQ(ReadFile("twice.prf"), first);
  // And after reading it back in the shell, as a user who loads and saves does.
  ASSERT_EQ(SetDefaults(), 0);
  // The read turns two locations into three, and the writer has to group them again.
  ASSERT_EQ(ReadProfile("C:\\twice.prf", nullptr), 0);
  ASSERT_EQ(WriteProfile("C:\\twice.prf"), 0);
  ASSERT_EQ(WriteProfile("C:\\twice.prf"), 0);
  // Compared with the next write and not with the first text, so the test asks only that the file
  // settles after loading and saving.
  std::string again = ReadFile("twice.prf");
  ASSERT_EQ(WriteProfile("C:\\twice.prf"), 0);
  EXPECT_EQ(ReadFile("twice.prf"), again);
  // The writer works through a temporary file beside the profile, and none may be left behind.
  EXPECT_FALSE(FileThere("twice.$$$"));
}

TEST_F(ProfileWriteTest, EqualLocationsShareOneBlockAndTheChainIsUntouched) {
  ScanLocation* first = gSettings.Locations;
  AddEntry(first, "C:\\ONE", ENTRY_SELECTED);
  ScanLocation* second = ResetLocation(nullptr);
  AppendLocation(second);
  AddEntry(second, "C:\\TWO", ENTRY_SELECTED);
  // Same masks in another order: the writer has to compare them as a set, or the two locations
  // would get separate blocks.
  second->ExcludeMask = "*.dbf;*.txt";  // the same set of masks
  ASSERT_EQ(WriteProfile("C:\\group"), 0);
  std::string text = ReadFile("group.prf");
  // First and last position are equal only if there is at most one header; the Names check below
  // rules out that there is none.
  EXPECT_EQ(text.find("[Object]"), text.rfind("[Object]"));
  EXPECT_NE(text.find("Names=*C:\\ONE;*C:\\TWO\r\n"), std::string::npos);
  // The block was joined only in the file. The links and the entries of the live chain must be as
  // they were, as the shell goes on using them.
  EXPECT_EQ(first->Next, second);
  EXPECT_EQ(second->Next, nullptr);
  EXPECT_EQ(first->EntryTail->Path, "C:\\ONE");
  EXPECT_EQ(second->EntryHead, second->EntryTail);
  // No entry may keep the mark bit, which would otherwise be part of its kind from then on.
  for (ScanLocation* l = first; l; l = l->Next)
    for (LocationEntry* e = l->EntryHead; e; e = e->Next) EXPECT_EQ(e->Kind & ENTRY_MARK, 0);

  ASSERT_EQ(SetDefaults(), 0);
  ASSERT_EQ(ReadProfile("C:\\group", nullptr), 0);
  int locations = 0;
  for (ScanLocation* l = gSettings.Locations; l; l = l->Next) ++locations;
  EXPECT_EQ(locations, 3);  // drives, C:\ONE, C:\TWO
}

TEST_F(ProfileWriteTest, ForeignKeysSurviveAndOldLayoutIsConverted) {
  // An old layout with three sorts of lines: settings that the shell writes in the new form, known
  // keys that it reads but does not write, and a section that is not its own.
  WriteFile("old.prf",
            "[Location]\r\nList=*C:\\OLD\r\nSubDirectories=No\r\n"
            "[Objects]\r\nMemory=No\r\n"
            "[Actions]\r\nInfectedAction=3\r\nInfectedFolder=C:\\INF\r\n"
            "[Options]\r\nWarnings=No\r\nLongNames=Yes\r\n"
            "[Customize]\r\nVerbose=Yes\r\nOpenHandles=30\r\nNextDiskPrompt=No\r\n"
            "[Mine]\r\nkeep=this\r\n");
  // Read first, because the writer takes the values from gSettings and the old sections are
  // removed from the file.
  ASSERT_EQ(ReadProfile("C:\\old", nullptr), 0);
  ASSERT_EQ(WriteProfile("C:\\old"), 0);
  std::string text = ReadFile("old.prf");
  EXPECT_EQ(text.find("[Location]"), std::string::npos);
  EXPECT_EQ(text.find("[Actions]"), std::string::npos);
  for (const char* kept : {"[Mine]\r\nkeep=this\r\n", "LongNames=Yes\r\n", "Verbose=Yes\r\n", "OpenHandles=30\r\n",
                           "NextDiskPrompt=No\r\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  EXPECT_EQ(text.back(), '\n');

  // The texts above only show what the file contains. Reading it as the scanner proves that the
  // moved values are found in their new places.
  SetProgramKind(ProgramKind::Scanner);
  ASSERT_EQ(SetDefaults(), 0);
  ASSERT_EQ(ReadProfile("C:\\old", nullptr), 0);
  const ScanLocation& l = *gSettings.Locations;
  EXPECT_EQ(l.Memory, 0);
  EXPECT_EQ(l.SubDirectories, 0);
  EXPECT_EQ(l.Warnings, 0);
  EXPECT_EQ(InfectedActionOf(l), ACTION_DELETE);
  EXPECT_EQ(gSettings.Infected.Folder, "C:\\INF");
  EXPECT_EQ(gSettings.Verbose, 1);
  // C:\OLD is the tail because the drive roots are added before the paths of the profile.
  EXPECT_EQ(l.EntryTail->Path, "C:\\OLD");
}

TEST_F(ProfileWriteTest, ObjectLinesOfOtherProgramsDoNotSurvive) {
  // SelfExtArchives and OwnKey stand in an [Object] block, LongNames in [Report]. The object
  // blocks are made anew on each write, so their foreign lines go, while other sections are edited
  // line by line and keep theirs.
  WriteFile("obj.prf", "[Object]\r\nNames=*C:\\X\r\nSelfExtArchives=No\r\nOwnKey=1\r\n[Report]\r\nLongNames=Yes\r\n");
  ASSERT_EQ(ReadProfile("C:\\obj", nullptr), 0);
  ASSERT_EQ(WriteProfile("C:\\obj"), 0);
  std::string text = ReadFile("obj.prf");
  EXPECT_EQ(text.find("SelfExtArchives"), std::string::npos);
  EXPECT_EQ(text.find("OwnKey"), std::string::npos);
  EXPECT_NE(text.find("LongNames=Yes"), std::string::npos);
}

TEST_F(ProfileWriteTest, ActionByteOnlyWritesWhatItCanName) {
  AddEntry(gSettings.Locations, "C:\\W", ENTRY_SELECTED);
  // The high half 3 matches no value of IfDisinfImpossible, so that key is left out, while the low
  // half still gives InfectedAction=1.
  gSettings.Locations->ActionByte = 0x31;
  ASSERT_EQ(WriteProfile("C:\\nib"), 0);
  std::string text = ReadFile("nib.prf");
  EXPECT_EQ(text.find("IfDisinfImpossible"), std::string::npos);
  EXPECT_NE(text.find("InfectedAction=1\r\n"), std::string::npos);
  // Rename (4) is written as it is and read back as it was.
  gSettings.Locations->ActionByte = 0x04;
  ASSERT_EQ(WriteProfile("C:\\nib"), 0);
  text = ReadFile("nib.prf");
  // The text runs over a line end, which shows that BackupInfected follows directly.
  EXPECT_NE(text.find("InfectedAction=4\r\nBackupInfected"), std::string::npos);
  // The high half of 0x04 is 0, which is written as 1.
  EXPECT_NE(text.find("IfDisinfImpossible=1\r\n"), std::string::npos);
  ASSERT_EQ(SetDefaults(), 0);
  ASSERT_EQ(ReadProfile("C:\\nib", nullptr), 0);
  EXPECT_EQ(InfectedActionOf(*gSettings.Locations), ACTION_RENAME);
}

TEST_F(ProfileWriteTest, RemoveSectionOnAFile) {
  // The std::string picks the overload that works on a file. Nothing to remove counts as success
  // and must not create the file.
  EXPECT_EQ(RemoveSection(std::string("C:\\missing.prf"), "[Object]"), 0);
  EXPECT_FALSE(FileThere("missing.prf"));
  WriteFile("cut.prf", "[Object]\r\nNames=x\r\n[Report]\r\nReport=No");
  EXPECT_EQ(RemoveSection(std::string("C:\\cut.prf"), "[object]"), 0);
  // The header was matched without regard to case, and the last line, open in the input, now has
  // its line end.
  EXPECT_EQ(ReadFile("cut.prf"), "[Report]\r\nReport=No\r\n");
}

TEST_F(ProfileWriteTest, HookRunsBeforeWriting) {
  // Static, since the hook is a lambda without captures, and set to 0 here so that the count is
  // right if the test is repeated.
  static int calls;
  calls = 0;
  SetControlsToSettingsHook([] {
    ++calls;
    // The change can reach the file only if the hook runs before the settings are read for
    // writing.
    gSettings.Sound = 1;
  });
  ASSERT_EQ(WriteProfile("C:\\hook"), 0);
  // Removed at once, so that later tests do not write through this hook.
  SetControlsToSettingsHook(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(ReadFile("hook.prf").find("Sound=Yes"), std::string::npos);
}

// Fault injection: the n-th write or a rename of the host fails.
int gWritesLeft;
// Lets gWritesLeft calls through and then fails all others as a full disk would; with 0 the very
// first one fails. It passes on to the defaults and not to the table, where it would call itself.
ssize_t FailingWrite(int fd, const void* buffer, size_t length) {
  if (gWritesLeft-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return HostCallDefaults().write(fd, buffer, length);
}
// The new profile cannot take the old one's place: neither renamed nor copied there.
int FailingRename(const char* from, const char* to) {
  // Looks at the source name only, so just the move of the temporary file fails and other renames
  // go through.
  if (std::strstr(from, ".$$$")) {
    errno = EIO;
    return -1;
  }
  return HostCallDefaults().rename(from, to);
}
int FailingCreateOfProfile(const char* path, int flags, mode_t mode) {
  // Fails only opens that may create the profile, so it can still be read. Together with
  // FailingRename this also blocks copying the new text into place.
  if ((flags & O_CREAT) && std::strstr(path, "safe.prf")) {
    errno = EACCES;
    return -1;
  }
  return HostCallDefaults().open(path, flags, mode);
}
int FailingOpen(const char* path, int flags, mode_t mode) {
  // Any open of the temporary file fails, whatever the flags, so the writer stops before it has
  // written a byte.
  if (std::strstr(path, ".$$$")) {
    errno = EACCES;
    return -1;
  }
  return HostCallDefaults().open(path, flags, mode);
}

TEST_F(ProfileWriteTest, FailedWriteLeavesTheOldProfile) {
  const std::string old = "[Report]\r\nReport=Yes\r\n[Mine]\r\nkeep=this\r\n";
  // The file says Report=Yes, so a write that went through would change the text and be noticed.
  gSettings.Report = 0;
  struct Fault {
    const char* name;
    // Expected result of WriteProfile: 2 if the temporary file cannot be created, 3 if a later
    // step fails.
    int expected;
    void (*install)();
  };
  static int shown;
  shown = 0;
  SetProfileMessageSink([](const char*) { ++shown; });
  // The message check after the loop wants the create fault last, since it looks at the latest
  // message.
  const Fault faults[] = {
      {"write", 3, [] { HostCallTable().write = FailingWrite; gWritesLeft = 0; }},
      {"rename", 3, [] {
         HostCallTable().rename = FailingRename;
         HostCallTable().open = FailingCreateOfProfile;
       }},
      {"create", 2, [] { HostCallTable().open = FailingOpen; }},
  };
  for (const Fault& f : faults) {
    WriteFile("safe.prf", old);
    f.install();
    int result = WriteProfile("C:\\safe.prf");
    // Restored before the checks, so that the faults cannot touch the files that they look at.
    HostCallsRestore();
    EXPECT_EQ(result, f.expected) << f.name;
    // The whole old text has to be there, byte for byte, including the foreign section.
    EXPECT_EQ(ReadFile("safe.prf"), old) << f.name;
    EXPECT_FALSE(FileThere("safe.$$$")) << f.name;
    EXPECT_FALSE(FileThere("safe.$$B")) << f.name;
  }
  EXPECT_EQ(LastProfileMessage(), "Cannot open or create file C:\\safe.prf in C:\\");
  EXPECT_EQ(shown, 1);  // only the failed create is the user's to hear about
  // The same call succeeds once the host works again, so the failures above came from the faults
  // and left nothing in the way.
  ASSERT_EQ(WriteProfile("C:\\safe.prf"), 0);
  EXPECT_NE(ReadFile("safe.prf").find("Report=No"), std::string::npos);
}

}  // namespace
