// The scan driver: the list file, entry targets with a mask part, the confirmations, "nothing to scan",
// deselection of entries and the verdict rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_calls.h"
#include "platform/terminal.h"
#include "scanner/console_output.h"
#include "scanner/scan_driver.h"
#include "tests/driver/driver_fixture.h"

namespace {

using Names = std::vector<std::string>;

class ScanAllTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ScanLocation* loc = gSettings.Locations;
    loc->Memory = 0;
    loc->Sectors = 0;
    gRun.options.SkipDialogs = 1;
  }
};

TEST_F(ScanAllTest, ListFileScansExactlyTheNamedFiles) {
  Make("work/one.com");
  Make("work/two.exe");
  Make("work/three.txt");
  MakeDir("work/sub");
  Make("list.txt", "C:\\work\\one.com\r\n\r\n\r\nc:\\work\\two.exe\nC:\\work\\sub\r\nC:\\work\\gone.com");
  AddEntry(gSettings.Locations, "C:\\work", ENTRY_SELECTED);  // not walked while a list is given
  gRun.options.ListFile = "C:\\list.txt";
  ScanAll();
  // Each line names its file exactly as written: the platform finds the host's spelling.
  EXPECT_EQ(ScannedNames(), (Names{"C:\\work\\one.com", "c:\\work\\two.exe", "C:\\work\\gone.com"}));
  EXPECT_EQ(gSettings.Locations->FileMask, 2);  // restored after the list
  EXPECT_TRUE(FileExists("C:\\list.txt"));
}

// Stat calls that name a file of the list by its path, counted through the host call table.
int gNamedStats = 0;
bool NamesListedFile(const char* path) { return std::strstr(path, "/work/f") != nullptr; }

TEST_F(ScanAllTest, ListFileNamesAreLookedUpOnceForTheirScan) {
  std::string list;
  for (int i = 0; i < 20; ++i) {
    Make("work/f" + std::to_string(i) + ".com");
    list += "C:\\work\\f" + std::to_string(i) + ".com\r\n";
  }
  Make("list.txt", list);
  gRun.options.ListFile = "C:\\list.txt";
  const HostCalls saved = HostCallTable();
  gNamedStats = 0;
  HostCallTable().stat = [](const char* p, struct stat* st) { return gNamedStats += NamesListedFile(p), ::stat(p, st); };
  HostCallTable().lstat = [](const char* p, struct stat* st) {
    return gNamedStats += NamesListedFile(p), ::lstat(p, st);
  };
  ScanAll();
  HostCallTable() = saved;
  EXPECT_EQ(ScannedNames().size(), 20u);
  // The search that tells file from folder finds the name (its spelling, then the entry); attributes
  // and the open take what it found. Each further lookup of the same name used to cost a stat.
  EXPECT_LE(gNamedStats, 2 * 20);
}

TEST_F(ScanAllTest, ListFileDeletedAfterScanWhenAsked) {
  Make("a.com");
  Make("list.txt", "C:\\a.com\r\n");
  gRun.options.ListFile = "C:\\list.txt";
  gRun.options.DeleteListAfterScan = 1;
  ScanAll();
  EXPECT_EQ(ScannedNames(), (Names{"C:\\a.com"}));
  EXPECT_FALSE(FileExists("C:\\list.txt"));
}

// Fills the stack below the caller with a pattern, so that a record the driver forgets to
// initialise holds garbage rather than a lucky zero.
__attribute__((noinline)) void PaintStack() {
  volatile unsigned char area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = 0xA5;
}

TEST_F(ScanAllTest, ListFileLinesNamingFoldersAreSkippedWhereverTheyStand) {
  Make("work/one.com");
  MakeDir("work/sub");
  // A drive root and a link to a folder are no entries a search lists: still folders, still skipped.
  ASSERT_EQ(symlink((root_ + "/work/sub").c_str(), (root_ + "/work/link").c_str()), 0);
  Make("list.txt", "C:\\work\\sub\r\nC:\\work\r\nC:\\\r\nC:\\work\\sub\\\r\nC:\\work\\link\r\nC:\\work\\one.com\r\nC:\\work\\sub\r\n");
  gRun.options.ListFile = "C:\\list.txt";
  PaintStack();
  ScanAll();
  EXPECT_EQ(ScannedNames(), (Names{"C:\\work\\one.com"}));
}

int CancelAtFirstObject(int code, void* arg) {
  if (code == EV_OBJECT_BEGIN) {
    ScannedNames().push_back(static_cast<ScanObject*>(arg)->Object_Name);
    gRun.ScanActive = 0;  // as Esc and "Y" do
  }
  return 0;
}

TEST_F(ScanAllTest, CancelledListScanKeepsTheListFile) {
  Make("a.com");
  Make("b.com");
  Make("list.txt", "C:\\a.com\r\nC:\\b.com\r\n");
  gRun.options.ListFile = "C:\\list.txt";
  gRun.options.DeleteListAfterScan = 1;
  SetEngineEventFunction(CancelAtFirstObject);
  ScanAll();
  EXPECT_EQ(ScannedNames(), (Names{"C:\\a.com"}));
  EXPECT_TRUE(FileExists("C:\\list.txt"));  // the files not yet scanned are still named in it
}

TEST_F(ScanAllTest, MaskPartOfAMissingPathBecomesTheUserMask) {
  Make("GAMES/doom.com");
  Make("GAMES/readme.txt");
  ScanLocation* loc = gSettings.Locations;
  loc->FileMask = 0;
  AddEntry(loc, "C:\\GAMES\\*.COM", ENTRY_SELECTED);
  AddEntry(loc, "C:\\GAMES", ENTRY_SELECTED);
  ScanAll();
  EXPECT_EQ(loc->FileMask, 0);          // back to the location's own value after the entry
  EXPECT_EQ(loc->UserMask, "*.COM");    // keeps the entry's mask
  for (LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next) EXPECT_EQ(e->Kind, ENTRY_UNSELECTED) << e->Path;
  EXPECT_EQ(StatTotal(SLOT_FOLDERS), 2u);  // the folder was walked once for each entry
}

TEST_F(ScanAllTest, MissingTargetIsNamedAndCountedNeverSkippedInSilence) {
  Make("work/here.com");
  // A missing name without wildcards is a missing file, not a mask; so is a missing folder.
  for (const char* path : {"C:\\nowhere\\deeper", "C:\\work\\typo.com"}) {
    SCOPED_TRACE(path);
    ScannedNames().clear();
    AddEntry(gSettings.Locations, path, ENTRY_SELECTED);
    ScanAll();
    EXPECT_TRUE(ScannedNames().empty());
    EXPECT_EQ(StatTotal(SLOT_FOLDERS), 0u);
    EXPECT_EQ(StatTotal(SLOT_IO_ERRORS), 1u);
    EXPECT_EQ(gRun.ExitCode, 8);
  }
}

TEST_F(ScanAllTest, FileEntryIsScannedItself) {
  Make("single.bin", "12345");
  AddEntry(gSettings.Locations, "C:\\single.bin", ENTRY_SELECTED);
  ScanAll();
  EXPECT_EQ(ScannedNames(), (Names{"C:\\single.bin"}));
}

TEST_F(ScanAllTest, NothingSelectedShowsHelpWithExitCodeZero) {
  ScanAll();
  EXPECT_EQ(gRun.options.ShowHelp, 1);
  EXPECT_EQ(gRun.ExitCode, 0);
}

TEST_F(ScanAllTest, NoObjectKindShowsHelp) {
  Make("x.com");
  gSettings.Locations->Files = 0;
  AddEntry(gSettings.Locations, "C:\\", ENTRY_SELECTED);
  ScanAll();
  EXPECT_EQ(gRun.options.ShowHelp, 1);
  EXPECT_TRUE(ScannedNames().empty());
  EXPECT_EQ(gRun.ExitCode, 0);
}

TEST_F(ScanAllTest, DeclinedRedundantScanScansNothing) {
  Make("x.com");
  gRun.options.SkipDialogs = 0;  // the key read at the end of input is Esc: not Yes
  gSettings.MessageMask |= RedundantMessage;
  gSettings.Locations->RedundantScan = 1;
  AddEntry(gSettings.Locations, "C:\\", ENTRY_SELECTED);
  ScanAll();
  EXPECT_TRUE(ScannedNames().empty());
  EXPECT_EQ(gRun.ExitCode, 0);
  EXPECT_EQ(gRun.options.ShowHelp, 0);
}

TEST_F(ScanAllTest, ConfirmedWithSkipDialogs) {
  Make("x.com");
  gSettings.MessageMask |= RedundantMessage | DeleteAllMessage;
  gSettings.Locations->RedundantScan = 1;
  SetInfectedAction(*gSettings.Locations, ACTION_DELETE);
  AddEntry(gSettings.Locations, "C:\\", ENTRY_SELECTED);
  ScanAll();
  EXPECT_EQ(ScannedNames(), (Names{"C:\\x.com"}));
}

// Keys for the prompts and what they wrote; the input ends after the keys.
struct PromptTerminal {
  static std::string& Keys() { static std::string keys; return keys; }
  static std::string& Written() { static std::string text; return text; }
  static int Write(const char* data, uint32_t size) {
    Written().append(data, size);
    return 1;
  }
  static int Read(uint8_t* byte) {
    if (Keys().empty()) return 0;
    *byte = static_cast<uint8_t>(Keys()[0]);
    Keys().erase(0, 1);
    return 1;
  }
  static int Ready() { return 1; }
  static void Install(const std::string& keys) {
    Keys() = keys;
    Written().clear();
    TerminalSinks sinks{};
    sinks.writeOut = Write;
    sinks.writeScreen = Write;
    sinks.readByte = Read;
    sinks.byteReady = Ready;
    TerminalSetSinks(&sinks);
    ConsoleOutputReset();
  }
  static int Prompts() {
    int count = 0;
    for (size_t at = Written().find("Insert next floppy disk..."); at != std::string::npos;
         at = Written().find("Insert next floppy disk...", at + 1))
      ++count;
    return count;
  }
};

class FloppyTest : public ScanAllTest {
 protected:
  void TearDown() override {
    TerminalSetSinks(nullptr);
    ScanAllTest::TearDown();
  }
  // A: stands for the host folder "floppy" below the root, which may or may not exist.
  void MapFloppy() { ASSERT_TRUE(DrivesMap('A', (root_ + "/floppy").c_str(), nullptr)); }
};

TEST_F(FloppyTest, MissingDisketteIsAskedForOnlyWhenRemovableDrivesAreScanned) {
  struct Case { uint8_t scanRemovable; uint8_t allLocalDisks; const char* keys; int prompts; };
  const Case cases[] = {
      {1, 0, "", 1},      // Cancel (the input has ended): A: is skipped
      {1, 0, "\r", 2},    // Enter tries again; still no diskette, then Cancel
      {0, 0, "\r", 0},    // removable drives are not scanned: no question
      {1, 1, "\r", 0},    // "*" never waits for a diskette
  };
  MapFloppy();
  for (const Case& c : cases) {
    PromptTerminal::Install(c.keys);
    gSettings.ScanRemovable = c.scanRemovable;
    gRun.options.AllLocalDisks = c.allLocalDisks;
    AddEntry(gSettings.Locations, "A:", ENTRY_SELECTED);
    ScanAll();
    EXPECT_EQ(PromptTerminal::Prompts(), c.prompts) << c.keys;
    EXPECT_TRUE(ScannedNames().empty());
    EXPECT_EQ(StatTotal(SLOT_FOLDERS), 0u);
  }
}

TEST_F(FloppyTest, OkAfterAFloppyScansTheNextDiskette) {
  struct Case { uint8_t nextDiskPrompt; uint8_t allLocalDisks; const char* keys; size_t passes; int prompts; };
  const Case cases[] = {
      {1, 0, "\r", 2, 2},  // Ok: a second pass, then Cancel
      {1, 0, "", 1, 1},    // Cancel ends the entry
      {0, 0, "\r", 1, 0},  // /1: one diskette only
      {1, 1, "\r", 1, 0},  // "*": no question
  };
  Make("floppy/x.com");
  MapFloppy();
  gSettings.Locations->Sectors = 1;  // every pass reads the diskette's boot sector first
  for (const Case& c : cases) {
    PromptTerminal::Install(c.keys);
    ScannedNames().clear();
    gSettings.NextDiskPrompt = c.nextDiskPrompt;
    gRun.options.AllLocalDisks = c.allLocalDisks;
    AddEntry(gSettings.Locations, "A:", ENTRY_SELECTED);
    ScanAll();
    Names expected;
    for (size_t pass = 0; pass < c.passes; ++pass) {
      expected.push_back("Boot sector of drive A:\\");
      expected.push_back("A:\\x.com");
    }
    EXPECT_EQ(ScannedNames(), expected) << c.keys;
    EXPECT_EQ(StatTotal(SLOT_FOLDERS), c.passes);
    EXPECT_EQ(PromptTerminal::Prompts(), c.prompts);
  }
}

TEST(Verdict, LaterRulesOverrideEarlierOnes) {
  struct Case { std::vector<int> counts; int start; int expected; };
  const Case cases[] = {
      {{}, 0, 0},
      {{}, 1, 1},  // a cancelled scan that found nothing
      {{STAT_IO_ERRORS}, 0, 8},
      {{STAT_CORRUPTED, STAT_SUSPICIOUS}, 0, 3},
      {{STAT_SUSPICIOUS, STAT_WARNINGS}, 0, 2},
      {{STAT_WARNINGS, STAT_VIRUS_BODIES}, 0, 4},
      {{STAT_VIRUS_BODIES, STAT_DISINFECTED}, 1, 5},
      {{STAT_VIRUS_BODIES, STAT_DELETED}, 0, 6},
      {{STAT_VIRUS_BODIES, STAT_VIRUS_BODIES, STAT_DELETED, STAT_DISINFECTED}, 0, 4},
  };
  for (const Case& c : cases) {
    ResetTotals();
    for (int entry : c.counts) CountStatistic(entry);
    EXPECT_EQ(VerdictFromTotals(c.start), c.expected);
  }
  ResetTotals();
}

}  // namespace
