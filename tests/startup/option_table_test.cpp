// The option table: each option's effect on every location, the first location or the global
// settings and run switches, its second form, and the case rules of its letters.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "scanner/option_table.h"
#include "scanner/run_state.h"
#include "settings/settings.h"
#include "startup_fixture.h"

namespace {

// Applies option text to settings that hold two scan locations and reads the result back from
// gSettings and gRun. SetUp appends the second location to the one the base fixture provides, and
// the tests use BothLocations for options that reach the whole list and First and Second where
// they differ. ApplyOptionText works on global state, so a test that tries several texts has to
// restore the defaults between them.
class OptionTable : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // Two locations, so "every location" can be told from "the first location".
    ScanLocation* second = ResetLocation(nullptr);
    // A fatal check, because a null location must not reach AppendLocation.
    ASSERT_NE(second, nullptr);
    AppendLocation(second);
  }
  // First and Second look the location up in the list at each call, so they stay usable after
  // SetDefaults has rebuilt it. Second needs a list of at least two.
  ScanLocation& First() { return *gSettings.Locations; }
  ScanLocation& Second() { return *gSettings.Locations->Next; }
  // Runs check on both locations.
  void BothLocations(const std::function<void(ScanLocation&)>& check) {
    check(First());
    check(Second());
  }
};

// One row of the table: the text to apply and what must hold afterwards. The text may contain
// several options, applied from left to right, which lets a row such as /K/K- show that the second
// form undoes the first.
struct OptionCase {
  const char* text;
  std::function<void(ScanLocation&)> prepare;  // applied to both locations first (may be null)
  std::function<void(ScanLocation&)> check;    // checked on both locations (may be null)
  std::function<void()> checkGlobal;           // settings and run switches (may be null)
};

TEST_F(OptionTable, EveryOptionHasItsEffect) {
  // The reference stays good through the loop below, because gRun = RunState() assigns into the
  // same object. The lambdas that capture it therefore see the current case's switches.
  const RunOptions& run = gRun.options;
  // Where the default already equals the expected value, prepare sets the opposite first. /A-
  // starts with Archives at 0, for example, so the 1 found later must come from the option.
  const OptionCase cases[] = {
      {"/?", nullptr, nullptr, [&] { EXPECT_EQ(run.ShowHelp, 1); }},
      {"/-", [](ScanLocation& l) { l.ActionByte = 0x20 | ACTION_PROMPT; },
       [](ScanLocation& l) { EXPECT_EQ(l.ActionByte, 0x20 | ACTION_DISINFECT); }, nullptr},
      {"/e", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_DELETE); }, nullptr},
      {"/I0", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_REPORT); }, nullptr},
      {"/i1", [](ScanLocation& l) { l.ActionByte = ACTION_DELETE; },
       [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_PROMPT); }, nullptr},
      {"/I2", [](ScanLocation& l) { l.ActionByte = 0x40 | ACTION_PROMPT; },
       [](ScanLocation& l) { EXPECT_EQ(l.ActionByte, 0x40 | ACTION_DISINFECT); }, nullptr},
      {"/I2S", nullptr,
       [](ScanLocation& l) {
         EXPECT_EQ(l.ActionByte, IMPOSSIBLE_REPORT | ACTION_DISINFECT);
         EXPECT_EQ(l.IfDisinfImpossible, 0);
       },
       nullptr},
      {"/i2s", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.ActionByte, ACTION_DISINFECT); }, nullptr},
      {"/I2D", nullptr,
       [](ScanLocation& l) {
         // The D suffix works like S but picks deletion, which IfDisinfImpossible records as 3.
         EXPECT_EQ(l.ActionByte, IMPOSSIBLE_DELETE | ACTION_DISINFECT);
         EXPECT_EQ(l.IfDisinfImpossible, 3);
       },
       nullptr},
      {"/I3", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_DELETE); }, nullptr},
      {"/I4", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.ActionByte, ACTION_PROMPT); }, nullptr},
      {"/I", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.ActionByte, ACTION_PROMPT); }, nullptr},
      {"/T", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_REPORT); }, nullptr},
      {"/T=C:\\TMP", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_PROMPT); },
       [] { EXPECT_EQ(gSettings.TempPath, "C:\\TMP"); }},
      {"/*", [](ScanLocation& l) { l.Files = 0; },
       [](ScanLocation& l) {
         // The plain form switches file scanning on as well as setting the mask, hence Files
         // starts at 0 here.
         EXPECT_EQ(l.Files, 1);
         EXPECT_EQ(l.FileMask, 2);
       },
       nullptr},
      {"/*-", [](ScanLocation& l) { l.FileMask = 1; },
       [](ScanLocation& l) {
         // The minus form turns Files off, and the mask prepared as 1 is still 1 afterwards.
         EXPECT_EQ(l.Files, 0);
         EXPECT_EQ(l.FileMask, 1);
       },
       nullptr},
      {"/1", nullptr, nullptr, [] { EXPECT_EQ(gSettings.NextDiskPrompt, 0); }},
      {"/@=C:\\LIST.TXT", nullptr, nullptr,
       [&] {
         EXPECT_EQ(run.ListFile, "C:\\LIST.TXT");
         EXPECT_EQ(run.DeleteListAfterScan, 0);
       }},
      {"/@!=L.TXT", nullptr, nullptr,
       [&] {
         // The exclamation mark between @ and = asks for the list to be deleted after the scan.
         // Without it, as in the row above, the flag stays 0.
         EXPECT_EQ(run.ListFile, "L.TXT");
         EXPECT_EQ(run.DeleteListAfterScan, 1);
       }},
      {"/@!", nullptr, nullptr,
       [&] {
         // The deletion flag is set even when no list name follows, so code that acts on it can
         // meet an empty ListFile.
         EXPECT_EQ(run.ListFile, "");
         EXPECT_EQ(run.DeleteListAfterScan, 1);
       }},
      {"/A", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.Archives, 0); }, nullptr},
      {"/A-", [](ScanLocation& l) { l.Archives = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Archives, 1); }, nullptr},
      {"/B", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.Sectors, 1); }, [&] { EXPECT_EQ(run.SkipBootTest, 1); }},
      {"/B/B-", [](ScanLocation& l) { l.Sectors = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Sectors, 1); },
       [&] { EXPECT_EQ(run.SkipBootTest, 0); }},
      {"/P", [](ScanLocation& l) { l.Sectors = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Sectors, 0); },
       [&] { EXPECT_EQ(run.SkipMbrTest, 1); }},
      {"/P-", [](ScanLocation& l) { l.Sectors = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Sectors, 1); },
       [&] { EXPECT_EQ(run.SkipMbrTest, 0); }},
      {"/H", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.CodeAnalyser, 0); }, nullptr},
      {"/h-", [](ScanLocation& l) { l.CodeAnalyser = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.CodeAnalyser, 1); },
       nullptr},
      {"/K", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ShowMask & ShowPack, 0u); }},
      {"/K/K-", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ShowMask, 126u); }},
      {"/L", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ScanRemovable, 1); }},
      {"/L-", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ScanRemovable, 0); }},
      {"/M", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.Memory, 0); }, nullptr},
      {"/M-", [](ScanLocation& l) { l.Memory = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Memory, 1); }, nullptr},
      {"/MX", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.Memory, 0); }, nullptr},
      {"/MD", [](ScanLocation& l) { l.MailBases = 0; },
       [](ScanLocation& l) {
         // A D after the M selects mail bases and leaves Memory alone, although /M by itself
         // clears it. The sense is also reversed: /MD switches on and /MD- switches off, while /M
         // switches off and /M- on.
         EXPECT_EQ(l.MailBases, 1);
         EXPECT_EQ(l.Memory, 1);
       },
       nullptr},
      {"/md-", nullptr,
       [](ScanLocation& l) {
         EXPECT_EQ(l.MailBases, 0);
         EXPECT_EQ(l.Memory, 1);
       },
       nullptr},
      {"/MP", [](ScanLocation& l) { l.MailPlain = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.MailPlain, 1); },
       nullptr},
      {"/Mp-", nullptr,
       [](ScanLocation& l) {
         // Clearing MailPlain must leave MailBases at 1, as the two mail options are independent.
         // The lower-case p is accepted too.
         EXPECT_EQ(l.MailPlain, 0);
         EXPECT_EQ(l.MailBases, 1);
       },
       nullptr},
      {"/O", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ShowMask, 127u); }},
      {"/O-", nullptr, nullptr, [] { EXPECT_EQ(gSettings.ShowMask, 126u); }},
      {"/R", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.SubDirectories, 0); }, nullptr},
      {"/R-", [](ScanLocation& l) { l.SubDirectories = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.SubDirectories, 1); },
       nullptr},
      {"/S", nullptr, nullptr, [] { EXPECT_EQ(gSettings.Sound, 0); }},
      {"/S-", nullptr, nullptr, [] { EXPECT_EQ(gSettings.Sound, 1); }},
      {"/U", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.Packed, 0); }, nullptr},
      {"/U-", [](ScanLocation& l) { l.Packed = 0; }, [](ScanLocation& l) { EXPECT_EQ(l.Packed, 1); }, nullptr},
      {"/V", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.RedundantScan, 1); },
       [&] { EXPECT_EQ(run.VirusList, 0); }},
      {"/V/V-", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.RedundantScan, 0); }, nullptr},
      {"/vl", nullptr, [](ScanLocation& l) { EXPECT_EQ(l.RedundantScan, 0); },
       [&] {
         // With L as its second letter the option asks for the virus list and leaves RedundantScan
         // at 0, which plain /V would set to 1. Without a value the file name stays empty.
         EXPECT_EQ(run.VirusList, 1);
         EXPECT_EQ(run.VirusListFile, "");
       }},
      {"/VL=NAMES.TXT/Y", nullptr, nullptr,
       [&] {
         // The file name ends at the next slash, so /Y is read as an option of its own and sets
         // SkipDialogs.
         EXPECT_EQ(run.VirusList, 1);
         EXPECT_EQ(run.VirusListFile, "NAMES.TXT");
         EXPECT_EQ(run.SkipDialogs, 1);
       }},
      {"/Y", nullptr, nullptr, [&] { EXPECT_EQ(run.SkipDialogs, 1); }},
      {"/Y/Y-", nullptr, nullptr, [&] { EXPECT_EQ(run.SkipDialogs, 0); }},
      {"/Z", nullptr, nullptr, [&] { EXPECT_EQ(run.NoAbort, 1); }},
      {"/Z/Z-", nullptr, nullptr, [&] { EXPECT_EQ(run.NoAbort, 0); }},
      {"/XF={*.DOC;*.XLS}", nullptr,
       [](ScanLocation& l) {
         // The braces are stripped, and the masks are kept as one string with their semicolon.
         // ExcludeFiles goes to 1, the bit for file masks.
         EXPECT_EQ(l.ExcludeFiles, 1);
         EXPECT_EQ(l.ExcludeMask, "*.DOC;*.XLS");
       },
       nullptr},
      {"/xf=*.TXT", [](ScanLocation& l) { l.ExcludeFiles = 2; },
       [](ScanLocation& l) {
         // The mask bit is added to what is there: 2 from an earlier folder exclusion becomes 3.
         // Plain assignment would switch the folder exclusion off.
         EXPECT_EQ(l.ExcludeFiles, 3);
         EXPECT_EQ(l.ExcludeMask, "*.TXT");
       },
       nullptr},
      // Letters without a meaning, and D and F that reach the option text, change nothing.
      {"/G/J/N/Q/D/F=X.PRF/Q-", nullptr,
       [](ScanLocation& l) {
         EXPECT_EQ(l.ActionByte, ACTION_PROMPT);
         EXPECT_EQ(l.Memory, 1);
       },
       [&] {
         // 126 is the mask before any option, with bit 0 clear. /O gives 127 by setting that bit,
         // and /O- brings it back to 126.
         EXPECT_EQ(gSettings.ShowMask, 126u);
         // A D that reaches the option text does not start the daily check, so StartedToday stays
         // 0.
         EXPECT_EQ(run.StartedToday, 0);
         EXPECT_EQ(run.ShowHelp, 0);
       }},
      // A later option overrides an earlier one.
      {"/E/I0/-", nullptr, [](ScanLocation& l) { EXPECT_EQ(InfectedActionOf(l), ACTION_DISINFECT); }, nullptr},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string("options: ") + c.text);
    // Every case starts afresh: run switches cleared, settings back to their defaults, second
    // location appended again. Otherwise the effect of one row would leak into the next.
    gRun = RunState();
    ASSERT_EQ(SetDefaults(), 0);
    ScanLocation* second = ResetLocation(nullptr);
    ASSERT_NE(second, nullptr);
    AppendLocation(second);
    // prepare has to run before the option text, or it would overwrite the effect being tested.
    // The null tests matter because calling an empty std::function throws.
    if (c.prepare) BothLocations(c.prepare);
    ApplyOptionText(c.text);
    if (c.check) BothLocations(c.check);
    if (c.checkGlobal) c.checkGlobal();
  }
}

// Expected report settings after one /W text. The two values after report show what the modifier
// letters and signs did.
struct ReportCase {
  const char* text;
  uint8_t report, append, extReport;
  const char* fileName;
};

TEST_F(OptionTable, ReportOptionAndItsModifiers) {
  // T leads to Append 0 and A to Append 1, while a minus sign turns ExtReport off. /WT-=A.REP thus
  // gives 0 and 0, and /wa- gives 1 and 0 without touching the file name.
  const ReportCase cases[] = {
      {"/W", 1, 0, 1, "zordos32.rep"},          // the profile's name stays
      {"/WT-=A.REP", 1, 0, 0, "A.REP"},
      {"/WA+=C:\\SCAN.REP", 1, 1, 1, "C:\\SCAN.REP"},
      {"/wa-", 1, 1, 0, "zordos32.rep"},
      {"/WAXT", 1, 0, 1, "zordos32.rep"},        // other letters are skipped, the last of T and A counts
      {"/W=R.REP/M", 1, 0, 1, "R.REP"},          // the value ends at the next "/"
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::string("options: ") + c.text);
    ASSERT_EQ(SetDefaults(), 0);
    // Cleared by hand so that the 1 expected below can come from nothing but the /W option.
    gSettings.Report = 0;
    ApplyOptionText(c.text);
    EXPECT_EQ(gSettings.Report, c.report);
    EXPECT_EQ(gSettings.Append, c.append);
    EXPECT_EQ(gSettings.ExtReport, c.extReport);
    EXPECT_EQ(gSettings.ReportFileName, c.fileName);
  }
}

TEST_F(OptionTable, ExcludedFoldersReplaceTheFirstLocationsExcludedEntries) {
  // The three entries cover the three outcomes. OLD is purely excluded and is removed, KEEP is
  // also selected and just loses its excluded flag, and WORK is not excluded and stays as it is.
  AddEntry(&First(), "C:\\OLD", ENTRY_EXCLUDED);
  AddEntry(&First(), "C:\\KEEP", ENTRY_SELECTED | ENTRY_EXCLUDED);
  AddEntry(&First(), "C:\\WORK", ENTRY_SELECTED);
  ApplyOptionText("/XD={C:\\TEMP\\;C:\\A B,C:\\C}");
  // The folder bit, 2, is set on both locations, although the folder entries themselves go to the
  // first one.
  BothLocations([](ScanLocation& l) { EXPECT_EQ(l.ExcludeFiles & 2, 2); });
  std::vector<std::pair<std::string, int>> entries;
  // Collects path and kind in list order, so the comparison also checks that surviving entries
  // keep their places and new ones follow them.
  for (const LocationEntry* e = First().EntryHead; e != nullptr; e = e->Next) entries.emplace_back(e->Path, e->Kind);
  const std::vector<std::pair<std::string, int>> expected = {
      {"C:\\KEEP", ENTRY_SELECTED}, {"C:\\WORK", ENTRY_SELECTED}, {"C:\\TEMP", ENTRY_EXCLUDED},
      {"C:\\A", ENTRY_EXCLUDED},    {"B", ENTRY_EXCLUDED},        {"C:\\C", ENTRY_EXCLUDED}};
  EXPECT_EQ(entries, expected);
  // The second location had no entries and must not receive the folders.
  EXPECT_EQ(Second().EntryHead, nullptr);
  // The tail still points at the last entry: a later entry is linked, not lost.
  ASSERT_NE(First().EntryTail, nullptr);
  EXPECT_EQ(First().EntryTail->Path, "C:\\C");
}

TEST_F(OptionTable, EmptyExcludedFolderListOnlyDropsTheOldOnes) {
  // The list's sole entry is an excluded one, so removing it has to empty the list completely.
  AddEntry(&First(), "C:\\OLD", ENTRY_EXCLUDED);
  ApplyOptionText("/XD=");
  EXPECT_EQ(First().EntryHead, nullptr);
  // The tail must be reset together with the head. A tail still pointing at the removed entry
  // would make the next append link to something outside the list.
  EXPECT_EQ(First().EntryTail, nullptr);
  // The folder bit is set even though no folder was named, so a set bit does not promise that
  // excluded entries exist.
  EXPECT_EQ(First().ExcludeFiles, 2);
}

}  // namespace
