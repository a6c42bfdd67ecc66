// The engine event handler driven directly with hand-made objects: the result lines each outcome
// produces in the report and on the console, the counters, the 54-column shortening, the progress
// line and spinner, Esc cancellation through the pushed-back key, and the service events.
#include "tests/report/report_fixture.h"

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "bases/engine_events.h"
#include "engine/scan_object.h"
#include "platform/file_access.h"
#include "platform/keyboard.h"
#include "platform/signature.h"
#include "scanner/actions.h"

namespace {

// A loaded names block: an LF in front, every line ended by a zero byte.
const char kNames[] = "\nEICAR-Test\0#eicar copy\0PKLITE\0ZIP\0Heuristic\0Variant\0";

// Walks the block from the byte after the leading LF, stepping over one entry and its zero byte at
// a time. For "#eicar copy", p starts at index 1, "EICAR-Test" is 10 long, so p moves by 11 to
// index 12 and matches. The text must be one of the block's entries, because only a match ends the
// loop.
const char* Name(const char* text) {
  const char* p = kNames + 1;
  while (std::strcmp(p, text) != 0) p += std::strlen(p) + 1;
  // The pointer stays inside kNames, so the entry's neighbours can be reached from it. The
  // expected lines for "#eicar copy" print EICAR-Test, the entry just before it, which a separate
  // literal could not provide.
  return p;
}

// Builds an object with nothing set but type, name, flags and size. The default of 100 bytes shows
// up as 1 in the kilobytes counter of the outcome cases, so a part of a kilobyte counts as a whole
// one.
ScanObject MakeFile(const char* path, uint32_t rflags = 0, uint32_t size = 100) {
  ScanObject o;
  std::memset(&o, 0, sizeof o);
  o.Object_Type = OBJECT_FILE;
  // Copies at most one byte less than the array holds. The memset above has already zeroed the
  // last byte, so a path that is too long is cut but still terminated.
  std::strncpy(o.Object_Name, path, sizeof o.Object_Name - 1);
  o.RFlags = rflags;
  o.Size = size;
  return o;
}

class EngineEventTest : public ReportTest {
 protected:
  // The base fixture is set up first and the settings here are applied on top of it. TearDown
  // undoes this in reverse, releasing the engine before the base fixture goes.
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_EQ(EngineCreate(), 1);
    SetStopFlag(0);
    // ReportLines() takes the first CR LF as the end of the header. The extended header has
    // several lines, which would then be mistaken for result lines.
    gSettings.ExtReport = 0;
    // The outcome cases write Warnings through this pointer, so it has to point at a real location
    // before any event is sent.
    gSettings.CurrentLocation = gSettings.Locations;
  }
  void TearDown() override {
    EngineRelease();
    ReportTest::TearDown();
  }

  // The result lines of the report: everything between the header line and the final results.
  std::string ReportLines() {
    // Closing writes the final results, and their "Scan process" line is the end marker searched
    // for below. A test can therefore call this once per opened report, after its last event.
    CloseReport();
    std::string text = ReadHostFile("TEST.REP");
    size_t begin = text.find("\r\n");
    size_t end = text.rfind("\r\nScan process");
    // Without this check a missing marker would give a wrapped, huge length in the substr below.
    // The returned text equals no expected result, so the comparison fails visibly.
    if (begin == std::string::npos || end == std::string::npos || end < begin + 2) return "<no report>";
    // The CR LF that ends the header is skipped and the last result line keeps its own. With no
    // result lines the two markers touch, end equals begin + 2, and the result is the empty
    // string.
    return text.substr(begin + 2, end - begin - 2);
  }
};

// Counters a case checks, in this order.
constexpr int kCheckedSlots[] = {SLOT_SECTOR_OBJECTS, SLOT_FILES,       SLOT_ARCHIVES,   SLOT_PACKED,
                                 SLOT_SPEED,          SLOT_KNOWN_VIRUSES, SLOT_VIRUS_BODIES, SLOT_DISINFECTED,
                                 SLOT_DELETED,        SLOT_WARNINGS,    SLOT_SUSPICIOUS, SLOT_CORRUPTED,
                                 SLOT_IO_ERRORS};
// Also sizes the counts array of OutcomeCase, so the list of slots and the expected figures must
// change together. A figure left out at the end of a case would silently be zero.
constexpr int kChecked = sizeof kCheckedSlots / sizeof kCheckedSlots[0];

// One row of the table below. Rows are filled by position, so a field added or moved here shifts
// the values in all of them.
struct OutcomeCase {
  const char* name;
  uint16_t type;
  uint32_t rflags;            // set by "the engine" before the events
  // Put into Entry_Index. With 2 the expected line carries "Entry #2", and the object itself adds
  // neither to the sector objects nor to the kilobytes.
  uint32_t entryIndex;
  // With level 1 in a nested object the packed line is still expected, but neither a file nor a
  // packer is counted.
  uint16_t packedLevel;
  bool nested;                // an entry of an open container (Open_File set)
  // Decides which lines appear, not what is counted: a corrupted file with its line masked still
  // adds one to the corrupted counter and gets "ok." instead.
  uint32_t showMask;
  // Stronger than the mask: with 0 here a warning is neither shown nor counted, and the object
  // ends as "ok.".
  uint8_t locationWarnings;
  std::vector<int> events;    // sent in order; EV_OBJECT_DONE last
  const char* virus;          // Virus_Name (also used as Warning_Name / Suspicion_Name)
  const char* lines;          // expected report lines; "%N" stands for the object name
  // sector, files, archives, packed, kilobytes, known, bodies, disinfected, deleted, warnings,
  // suspicious, corrupted, I/O errors
  uint32_t counts[kChecked];
};

// Replaces each "%N" with the name and copies everything else as it is, a lone percent sign
// included. Looking at p[1] stays within the string, since at the last character it reads the
// terminating zero.
std::string Expand(const char* pattern, const std::string& name) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 'N') {
      out += name;
      // Passes the 'N'; the loop's own increment has only the '%' to account for.
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Runs each row as a complete small scan: reset, open the report, send the events, then compare
// answer, lines and counters. Lines and counters are checked apart because several rows hide a
// line and still expect its count.
TEST_F(EngineEventTest, EachOutcomeGivesItsLinesAndCounters) {
  constexpr uint32_t kAll = ShowOk | ShowPack | ShowPassworded | ShowSuspision | ShowWarning | ShowCorrupted | ShowUnknown;
  const OutcomeCase cases[] = {
      {"clean, ok shown", OBJECT_FILE, 0, 0, 0, false, kAll, 1, {EV_OBJECT_BEGIN, EV_OBJECT_DONE}, nullptr,
       "%N\tok.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"clean, ok not shown", OBJECT_FILE, 0, 0, 0, false, kAll & ~ShowOk, 1, {EV_OBJECT_DONE}, nullptr, "",
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"packed clean file keeps its final line", OBJECT_FILE, 0, 0, 0, false, kAll, 1, {EV_PACKED, EV_OBJECT_DONE},
       "PKLITE", "%N\tpacked: PKLITE\r\n%N\tok.\r\n", {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"encrypted", OBJECT_FILE, RF_ENCRYPTED, 0, 0, false, kAll, 1, {EV_PACKED, EV_OBJECT_DONE}, "PKLITE",
       "%N\tencrypted by: PKLITE\r\n%N\tok.\r\n", {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"packed line not shown", OBJECT_FILE, 0, 0, 0, false, kAll & ~ShowPack, 1, {EV_PACKED, EV_OBJECT_DONE},
       "PKLITE", "%N\tok.\r\n", {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"inner packed level counts neither file nor packer", OBJECT_FILE, 0, 0, 1, true, kAll, 1,
       {EV_PACKED, EV_OBJECT_DONE}, "PKLITE", "%N\tpacked: PKLITE\r\n%N\tok.\r\n",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"infected then disinfected", OBJECT_FILE, RF_INFECTED | RF_DISINFECTED, 0, 0, false, kAll, 1,
       {EV_INFECTED, EV_ASK_ACTION, EV_DISINFECTED, EV_OBJECT_DONE}, "EICAR-Test",
       "%N\tinfected: EICAR-Test\r\n%N\tdisinfected: EICAR-Test\r\n", {0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
      {"infected then deleted", OBJECT_FILE, RF_INFECTED | RF_DELETED, 0, 0, false, kAll, 1,
       {EV_INFECTED, EV_ASK_ACTION, EV_DELETED, EV_OBJECT_DONE}, "#eicar copy",
       "%N\tinfected: EICAR-Test\r\n%N\tdeleted: EICAR-Test\r\n", {0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0}},
      {"cure failed", OBJECT_FILE, RF_INFECTED | RF_CURE_FAILED, 0, 0, false, kAll, 1,
       {EV_INFECTED, EV_ASK_ACTION, EV_CURE_FAILED, EV_OBJECT_DONE}, "EICAR-Test",
       "%N\tinfected: EICAR-Test\r\n%N\tdisinfection failed: EICAR-Test\r\n",
       {0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"corrupted", OBJECT_FILE, RF_CORRUPTED, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr, "%N\tcorrupted.\r\n",
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"corrupted, line not shown, still counted", OBJECT_FILE, RF_CORRUPTED, 0, 0, false, ShowOk, 1,
       {EV_OBJECT_DONE}, nullptr, "%N\tok.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"disk full is not counted as corrupted", OBJECT_FILE, RF_CORRUPTED | RF_DISK_FULL, 0, 0, false, kAll, 1,
       {EV_OBJECT_DONE}, nullptr, "%N\tdisk out of space.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"I/O error", OBJECT_FILE, RF_IO_ERROR, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr, "%N\tI/O error.\r\n",
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"cannot open", OBJECT_FILE, RF_CANT_OPEN | RF_IO_ERROR, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr,
       "%N\tnot found.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},  // named and counted, why from the host
      {"not scanned: only its kilobytes", OBJECT_FILE, RF_NOT_SCANNED, 0, 0, false, kAll, 1, {EV_OBJECT_DONE},
       nullptr, "", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"password protected", OBJECT_FILE, RF_PASSWORD, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr,
       "%N\tpassword protected.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"warning", OBJECT_FILE, RF_WARNING, 0, 0, false, kAll, 1, {EV_WARNING, EV_OBJECT_DONE}, "Variant",
       "%N\twarning: Variant\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"warning while the location has warnings off", OBJECT_FILE, RF_WARNING, 0, 0, false, kAll, 0,
       {EV_WARNING, EV_OBJECT_DONE}, "Variant", "%N\tok.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"warning counted but not shown", OBJECT_FILE, RF_WARNING, 0, 0, false, ShowOk, 1, {EV_WARNING, EV_OBJECT_DONE},
       "Variant", "%N\tok.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"suspicion", OBJECT_FILE, RF_SUSPICION, 0, 0, false, kAll, 1, {EV_SUSPICION, EV_OBJECT_DONE}, "Heuristic",
       "%N\tsuspicion: Heuristic\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"archive", OBJECT_FILE, RF_ARCHIVE, 0, 0, false, kAll, 1, {EV_ARCHIVE, EV_OBJECT_DONE}, "ZIP",
       "%N\tarchive: ZIP\r\n", {0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"unknown format", OBJECT_FILE, 0, 0, 0, false, kAll, 1, {EV_UNKNOWN_FORMAT, EV_OBJECT_DONE}, "ZIP",
       "%N\tZIP: unknown format.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"entry inside an archive: a file, but no kilobytes", OBJECT_FILE, 0, 0, 0, true, kAll, 1, {EV_OBJECT_DONE},
       nullptr, "%N\tok.\r\n", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"interface fault", OBJECT_FILE, RF_INTERFACE_FAULT, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr,
       "%N\tintrface fault.\r\n", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"clean master boot record", OBJECT_MBR, 0, 0, 0, false, kAll, 1, {EV_OBJECT_DONE}, nullptr, "%N\tok.\r\n",
       {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"infected partition entry of a boot record", OBJECT_MBR, RF_INFECTED, 2, 0, false, kAll, 1,
       {EV_INFECTED, EV_ASK_ACTION, EV_OBJECT_DONE}, "EICAR-Test", "%N  Entry #2\t\tinfected: EICAR-Test\r\n",
       {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The figures are compared as absolute totals, so every row starts from fresh ones. This also
    // makes EICAR-Test a newly known virus again in each row that uses it.
    gStats = Statistics();
    SetStatisticsLabels();
    gSettings.Report = 1;
    gSettings.ShowMask = c.showMask;
    gSettings.CurrentLocation->Warnings = c.locationWarnings;
    // Opened only after the settings above are in place, and once for every row, because
    // ReportLines() closes it at the end of each.
    OpenReport();
    ASSERT_TRUE(ReportIsOpen());

    // The name plays no part in choosing the outcome; it is what "%N" expands to. The object type
    // is set separately below.
    const char* path = c.type == OBJECT_FILE ? "R:\\GAMES\\PLAY.COM" : "Master Boot Record of HDD1";
    ScanObject o = MakeFile(path, c.rflags, 100);
    o.Object_Type = c.type;
    o.Entry_Index = c.entryIndex;
    o.Packed_Level = c.packedLevel;
    CachedFile* container = reinterpret_cast<CachedFile*>(&o);  // only its being non-null matters here
    if (c.nested) {
      o.Open_File = container;
      o.Archive_Level = 1;
    }
    // The same name goes into all three fields, so a row needs one name whichever of the
    // infection, warning or suspicion events it sends. Rows without a name leave the fields null
    // from the memset.
    if (c.virus) o.Virus_Name = o.Warning_Name = o.Suspicion_Name = Name(c.virus);

    // Neither expected answer is -1, so a row that forgets EV_OBJECT_DONE fails at the check
    // below.
    int doneAnswer = -1;
    for (int code : c.events) {
      int answer = EngineEvent(code, &o);
      // The answers to the other events are not checked here; those to EV_ASK_ACTION and
      // EV_CURE_IMPOSSIBLE have a test of their own.
      if (code == EV_OBJECT_DONE) doneAnswer = answer;
    }
    EXPECT_EQ(doneAnswer, (c.rflags & RF_NOT_SCANNED) ? 0 : 1) << "EV_OBJECT_DONE answers ScanActive";
    EXPECT_EQ(ReportLines(), Expand(c.lines, path));
    for (int i = 0; i < kChecked; ++i) EXPECT_EQ(StatTotal(kCheckedSlots[i]), c.counts[i]) << "slot " << kCheckedSlots[i];
    EXPECT_EQ(o.RFlags & RF_ENCRYPTED, 0u) << "the encrypted mark never outlives the packer event";
  }
}

// Five infected objects alternate between two names, three times EICAR-Test and twice "#eicar
// copy". Bodies count all five, while both names stand for the same virus and so give one known
// virus.
TEST_F(EngineEventTest, ReportOnlyCountsEveryBodyAndEachVirusOnce) {
  for (int i = 0; i < 5; ++i) {
    ScanObject o = MakeFile("R:\\X.COM", RF_INFECTED);
    o.Virus_Name = Name(i % 2 ? "#eicar copy" : "EICAR-Test");
    EXPECT_EQ(EngineEvent(EV_ASK_ACTION, &o), ANSWER_REPORT_ONLY);
  }
  EXPECT_EQ(StatTotal(SLOT_KNOWN_VIRUSES), 1u);
  EXPECT_EQ(StatTotal(SLOT_VIRUS_BODIES), 5u);
  ScanObject o = MakeFile("R:\\X.COM", RF_INFECTED);
  // This object has no virus name set, so the answer has to come without one.
  EXPECT_EQ(EngineEvent(EV_CURE_IMPOSSIBLE, &o), 1) << "keep";
}

// The bell is looked for as '\a' in the console output. The question about an infection rings
// whatever the mask is, while a warning or suspicion rings only if its line is shown as well.
TEST_F(EngineEventTest, SoundsAreTheBellAndOnlyWithSoundOn) {
  const struct {
    const char* name;
    int code;
    uint8_t sound;
    uint32_t showMask;
    bool bell;
  } cases[] = {
      {"infection, report only", EV_ASK_ACTION, 1, 0, true},
      {"infection, sound off", EV_ASK_ACTION, 0, 0, false},
      {"warning shown", EV_WARNING, 1, ShowWarning, true},
      {"warning not shown", EV_WARNING, 1, 0, false},
      {"suspicion shown", EV_SUSPICION, 1, ShowSuspision, true},
      {"suspicion, sound off", EV_SUSPICION, 0, ShowSuspision, false},
      {"plain infected line", EV_INFECTED, 1, 0, false},
  };
  for (const auto& c : cases) {
    gSettings.Sound = c.sound;
    gSettings.ShowMask = c.showMask;
    ScanObject o = MakeFile("R:\\A.COM", RF_INFECTED);
    o.Virus_Name = o.Warning_Name = o.Suspicion_Name = Name("EICAR-Test");
    // Emptied for every case, or the bell of an earlier one would be found again.
    term_.screen.clear();
    EngineEvent(c.code, &o);
    EXPECT_EQ(term_.screen.find('\a') != std::string::npos, c.bell) << c.name;
  }
}

// The limit is 24 leading characters, a five-character " ... " and 25 trailing ones, together 54.
// Long strings switch the shortening off.
TEST_F(EngineEventTest, ResultNamesAreShortenedTo54ColumnsOnTheConsoleOnly) {
  const std::string n53(53, 'a');
  // Exactly 54 characters, and still shortened: the five in the middle give way to " ... ", so the
  // length stays the same. The longest name left alone has 53.
  const std::string n54 = std::string(24, 'h') + std::string(5, 'm') + std::string(25, 't');
  // 24 + 11 + 25 = 60 characters. The eleven in the middle become five, which gives 54.
  const std::string n60 = std::string(24, 'H') + std::string(11, 'M') + std::string(25, 'T');
  const struct {
    std::string name;
    uint8_t longStrings;
    std::string console;
  } cases[] = {
      {n53, 0, n53},
      {n54, 0, std::string(24, 'h') + " ... " + std::string(25, 't')},
      {n60, 0, std::string(24, 'H') + " ... " + std::string(25, 'T')},
      {n60, 1, n60},
  };
  for (const auto& c : cases) {
    gSettings.LongStrings = c.longStrings;
    EXPECT_EQ(ShortResultName(c.name.c_str()), c.console) << c.name.size() << " long " << int(c.longStrings);
  }

  // Through a real line: the console shows 54 columns, the report keeps all 60 characters.
  gSettings.LongStrings = 0;
  gSettings.ShowMask = ShowOk;
  OpenReport();
  // The first three characters are swapped for the drive prefix, so the path is still 60 long.
  const std::string path = "R:\\" + n60.substr(3);
  ScanObject o = MakeFile(path.c_str());
  term_.screen.clear();
  EngineEvent(EV_OBJECT_DONE, &o);
  std::string shortName = path.substr(0, 24) + " ... " + path.substr(path.size() - 25);
  // Compares the carriage return and the 54 columns after it. What stands between the name and
  // "ok." is left open, and the next check only asks that "ok." is there.
  EXPECT_EQ(term_.screen.compare(0, 1 + 54, "\r" + shortName), 0) << term_.screen;
  EXPECT_NE(term_.screen.find("ok."), std::string::npos);
  EXPECT_EQ(ReportLines(), path + "\tok.\r\n");
}

// The progress line shortens earlier than the result lines: 49 characters are the longest kept
// whole. Before each name the line is overwritten with 54 blanks, so a shorter name leaves no rest
// of a longer one.
TEST_F(EngineEventTest, ProgressLineClearsThenShowsTheNameWithTwoBlanks) {
  const std::string n49(49, 'p');
  // 24 + 1 + 25 = 50 characters, one over the limit. The single 'B' is replaced by five
  // characters, so the shown text is longer than the name, 54 columns.
  const std::string n50 = std::string(24, 'A') + "B" + std::string(25, 'C');
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {n49, n49},
      {n50, std::string(24, 'A') + " ... " + std::string(25, 'C')},
  };
  for (const auto& c : cases) {
    ResetEventState();  // the first name of a run is shown at once
    term_.screen.clear();
    EXPECT_EQ(EngineEvent(EV_OBJECT_NAME, const_cast<char*>(c.name.c_str())), 0) << "never skips";
    EXPECT_EQ(term_.screen, "\r" + std::string(54, ' ') + "\r" + c.shown + "  ");
  }
  // The names that follow within a tenth of a second are passed over; the next result line clears
  // what the line still shows of an older name.
  static uint32_t now;
  now = 1000;
  // The clock reads a static variable because the lambda captures nothing. The test moves time by
  // changing that variable and never has to wait.
  SetProgressClock([] { return now; });
  ResetEventState();
  EngineEvent(EV_OBJECT_NAME, const_cast<char*>("R:\\FIRST.COM"));
  // The first name was shown at 1000 and it is now 1099, one millisecond short of the tenth of a
  // second.
  now += 99;
  term_.screen.clear();
  EngineEvent(EV_OBJECT_NAME, const_cast<char*>("R:\\NEXT.COM"));
  EXPECT_EQ(term_.screen, "");
  gSettings.ShowMask = ShowOk;
  ScanObject o = MakeFile("R:\\NEXT.COM");
  EngineEvent(EV_OBJECT_DONE, &o);
  // The length is 1 + 54 + 1 = 56 for the blanked line and 11 for the name. The blanks are
  // expected because FIRST.COM is still on the line although NEXT.COM was never shown there.
  EXPECT_EQ(term_.screen.compare(0, 56 + 11, "\r" + std::string(54, ' ') + "\rR:\\NEXT.COM"), 0) << term_.screen;
  // At 1100 a full 100 ms have passed since FIRST.COM was shown. The wait is measured from the
  // last name shown; the one passed over at 1099 does not restart it.
  now += 1;
  term_.screen.clear();
  EngineEvent(EV_OBJECT_NAME, const_cast<char*>("R:\\THIRD.COM"));
  EXPECT_EQ(term_.screen, "\r" + std::string(54, ' ') + "\rR:\\THIRD.COM  ");
  // The replaced clock must not stay installed for the tests that follow.
  SetProgressClock(nullptr);
  gRun.SelfScan = 1;
  term_.screen.clear();
  EngineEvent(EV_OBJECT_NAME, const_cast<char*>("R:\\ZORDOS32"));
  EXPECT_EQ(term_.screen, "") << "the self-scan shows no progress";
}

// Each turn writes a backspace and one character, so it replaces the one before it. The first 30
// calls write nothing and the 31st writes the first character.
TEST_F(EngineEventTest, SpinnerTurnsEveryThirtyFirstKeepAliveCall) {
  term_.screen.clear();
  for (int i = 0; i < 30; ++i) EngineEvent(EV_YIELD, nullptr);
  EXPECT_EQ(term_.screen, "");
  EngineEvent(EV_YIELD, nullptr);
  EXPECT_EQ(term_.screen, "\b|");
  // 124 more calls make four further turns, which run through '/', '-' and '\\' and come back to
  // '|'.
  for (int i = 0; i < 31 * 4; ++i) EngineEvent(EV_YIELD, nullptr);
  EXPECT_EQ(term_.screen, "\b|\b/\b-\b\\\b|");

  gSettings.LongStrings = 1;
  term_.screen.clear();
  // 100 calls would be enough for three turns, so the empty screen shows that the spinner is off
  // and not merely waiting.
  for (int i = 0; i < 100; ++i) EngineEvent(EV_YIELD, nullptr);
  EXPECT_EQ(term_.screen, "") << "no spinner with long strings";
}

// Esc is put in as a pushed-back key, and the answer to the question is then read from the
// terminal input. The cases cover who gets asked and what each answer changes.
TEST_F(EngineEventTest, EscOffersToCancelTheScan) {
  const struct {
    const char* name;
    uint8_t noAbort;
    int scanActive;
    const char* answer;  // keys after Esc ("" = the input has ended)
    bool asked;
    bool cancelled;
  } cases[] = {
      {"Y cancels", 0, 1, "Y", true, true},
      {"y cancels", 0, 1, "y", true, true},
      {"n continues", 0, 1, "n", true, false},
      {"ended input continues", 0, 1, "", true, false},
      {"NoAbort ignores Esc", 1, 1, "Y", false, false},
      {"no scan running: no question", 0, 0, "Y", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The Esc poll depends on this flag, and the terminal is installed again once it is set. The
    // test with piped answers below leaves it alone and expects no key to be taken.
    term_.inputIsTerminal = true;  // a person at the keyboard
    InstallTerminal(&term_);
    term_.screen.clear();
    term_.input = c.answer;
    // Replaces the whole run state, options included, so the values of the case have to be set
    // after it.
    gRun = RunState();
    gRun.ExitCode = 0;
    gRun.ScanActive = c.scanActive;
    gRun.options.NoAbort = c.noAbort;
    gSettings.ShowMask = ShowOk | ShowPack;
    // A cancelled case leaves the stop flag at 1, which would spoil the check in the next one.
    SetStopFlag(0);

    PushBackKey(kKeyEsc);
    // The event has nothing to do with the keyboard; it is sent because the handler looks for a
    // key while handling events. Its answer stays 0 even when the user cancels.
    EXPECT_EQ(EngineEvent(EV_LOAD_DONE, nullptr), 0);
    EXPECT_EQ(term_.screen.find("Cancel scan process? (Yes/No)") != std::string::npos, c.asked) << term_.screen;
    EXPECT_EQ(gRun.ScanActive, c.cancelled ? 0 : c.scanActive);
    EXPECT_EQ(gRun.ExitCode, c.cancelled ? 1 : 0);
    // Only the ShowOk bit is compared. It was set above for every case, so finding it cleared
    // means that cancelling did it.
    EXPECT_EQ((gSettings.ShowMask & ShowOk) == 0, c.cancelled) << "no more ok. lines after cancelling";
    EXPECT_EQ(StopFlag(), c.cancelled ? 1 : 0);
    if (c.asked)
      EXPECT_EQ(KeyWaiting(), 0) << "the Esc and the answer were consumed";
    else
      EXPECT_EQ(ReadKey(), 'Y') << "the Esc was consumed, the next key is still there";
  }
}

TEST_F(EngineEventTest, PipedAnswersAreNeverTakenByTheEscPoll) {
  term_.input = "y";
  ScanObject o = MakeFile("R:\\A.COM");
  // 300 calls are well past the 31 that turn the spinner, so regular work done every so many calls
  // gets its chance to take the key.
  for (int i = 0; i < 300; ++i) EngineEvent(EV_YIELD, nullptr);
  EXPECT_EQ(EngineEvent(EV_OBJECT_DONE, &o), 1);
  EXPECT_EQ(ReadKey(), 'y') << "the answer is still there for the question it was meant for";
}

// The waiting 'x' is read and dropped without a question, and the same call still writes the
// result line and answers 1.
TEST_F(EngineEventTest, AnyOtherKeyIsReadAndTheEventStillHandled) {
  term_.inputIsTerminal = true;
  InstallTerminal(&term_);
  PushBackKey('x');
  ScanObject o = MakeFile("R:\\A.COM");
  gSettings.ShowMask = ShowOk;
  OpenReport();
  EXPECT_EQ(EngineEvent(EV_OBJECT_DONE, &o), 1);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(term_.screen.find("Cancel scan"), std::string::npos);
  EXPECT_EQ(ReportLines(), "R:\\A.COM\tok.\r\n");
}

// A clean self-scan goes on with answer 1. An infected one answers 0, sets exit code 7, ends the
// scan and raises the stop flag.
TEST_F(EngineEventTest, InfectedSelfScanEndsTheRun) {
  gRun.SelfScan = 1;
  gSettings.ShowMask = ShowOk;
  OpenReport();
  ScanObject clean = MakeFile("R:\\ZORDOS32");
  EXPECT_EQ(EngineEvent(EV_OBJECT_DONE, &clean), 1);
  // Marked as already reported, so EV_OBJECT_DONE has no line to add and the report stays empty
  // for both objects.
  ScanObject infected = MakeFile("R:\\ZORDOS32", RF_INFECTED | RF_REPORTED);
  EXPECT_EQ(EngineEvent(EV_OBJECT_DONE, &infected), 0);
  EXPECT_EQ(gRun.ExitCode, 7);
  EXPECT_EQ(gRun.ScanActive, 0);
  EXPECT_EQ(StopFlag(), 1);
  EXPECT_EQ(ReportLines(), "") << "the self-scan writes no ok. line";
}

// Two separate effects of one event: the figures are copied to gBaseFigures, and a percentage is
// printed only if the base has a size and no virus list is being made.
TEST_F(EngineEventTest, LoadProgressKeepsFiguresAndShowsPercentOnlyForRealBases) {
  BaseLoadStats stats;
  std::memset(&stats, 0, sizeof stats);
  stats.Names = 12;
  stats.Records = 345;
  stats.NewestYear = 2024;
  stats.NewestMonth = 5;
  stats.NewestDay = 17;
  stats.PerType[3] = 9;
  stats.CurrentPath = "R:\\KERNEL.QBC";
  const struct {
    uint32_t size, read;
    uint8_t virusList;
    const char* shown;  // nullptr: no Loading line
  } cases[] = {
      {200, 50, 0, "Loading R:\\KERNEL.QBC 25%"},
      {3000000000u, 2999999999u, 0, "Loading R:\\KERNEL.QBC 99%"},  // no 32-bit overflow
      {0, 0, 0, nullptr},
      {200, 200, 1, nullptr},
  };
  // In the large case 2999999999 * 100 does not fit in 32 bits, while the true quotient, just
  // under 100, is cut to 99. A size of zero gives no line, so there is nothing to divide by.
  for (const auto& c : cases) {
    term_.out.clear();
    stats.CurrentSize = c.size;
    stats.CurrentRead = c.read;
    gRun.options.VirusList = c.virusList;
    EXPECT_EQ(EngineEvent(EV_LOAD_PROGRESS, &stats), 0);
    if (c.shown)
      EXPECT_EQ(term_.out, c.shown);
    else
      EXPECT_EQ(term_.out, "");
  }
  // The last two cases print nothing, and the figures are expected all the same.
  EXPECT_EQ(gBaseFigures.records, 345u);
  EXPECT_EQ(gBaseFigures.names, 12u);
  EXPECT_EQ(gBaseFigures.newestYear, 2024);
  EXPECT_EQ(gBaseFigures.newestDay, 17);
  EXPECT_EQ(gBaseFigures.perType[3], 9u);
  EXPECT_EQ(gBaseFigures.currentPath, "R:\\KERNEL.QBC");
}

TEST_F(EngineEventTest, VirusListLinesGoToTheListFileWhenOneIsOpen) {
  // Each list line begins with this path, and the record event brings only the name. In a load it
  // is filled by the progress event, so here it is set by hand.
  gBaseFigures.currentPath = "R:\\DEMO.QBC";
  FileHandle* list = FileCreate("R:\\LIST.TXT", ACCESS_WRITE, SHARE_READ, nullptr, CREATE_ALWAYS_FILE, 0, nullptr);
  ASSERT_NE(list, INVALID_FILE_HANDLE);
  SetVirusListFile(list);
  EngineEvent(EV_RECORD_NAME, const_cast<char*>(Name("EICAR-Test")));
  EngineEvent(EV_RECORD_NAME, const_cast<char*>(Name("ZIP")));
  // The test closes the handle itself, before the file is read back. No event may be sent between
  // this and SetVirusListFile(nullptr), as the closed handle is still set as the list file.
  FileClose(list);
  EXPECT_EQ(ReadHostFile("LIST.TXT"), "R:\\DEMO.QBC\tEICAR-Test\r\nR:\\DEMO.QBC\tZIP\r\n");

  SetVirusListFile(nullptr);
  term_.screen.clear();
  EngineEvent(EV_RECORD_NAME, const_cast<char*>(Name("ZIP")));
  // Path and name are looked for separately, because the spacing between them on the console is
  // not fixed by this test.
  EXPECT_NE(term_.screen.find("R:\\DEMO.QBC"), std::string::npos);
  EXPECT_NE(term_.screen.find("ZIP\r\n"), std::string::npos) << term_.screen;
}

TEST_F(EngineEventTest, ServiceEventsAnswerAsTheEngineExpects) {
  // No input is supplied in this test, so with this option the questions have to be answered
  // without waiting for a key.
  gRun.options.SkipDialogs = 1;
  EXPECT_EQ(EngineEvent(EV_CANT_OPEN, const_cast<char*>("R:\\QEB.SET")), ANSWER_OK);
  EXPECT_NE(term_.out.find("Can't open file: R:\\QEB.SET"), std::string::npos) << term_.out;
  EXPECT_EQ(EngineEvent(0x106, const_cast<char*>("Go on?")), ANSWER_YES);
  EXPECT_EQ(EngineEvent(0x105, const_cast<char*>("Go on?")), ANSWER_OK);
  EXPECT_EQ(EngineEvent(EV_ASK_BASE_DISK, const_cast<char*>("R:\\MISSING.QBC")), 0) << "give up";

  term_.out.clear();
  // A damaged base does not stop the load, as the answer is 0, but it leaves the BaseDamaged mark
  // in BaseStatus for later.
  EXPECT_EQ(EngineEvent(EV_BASE_CORRUPTED, const_cast<char*>("R:\\BAD.QBC")), 0) << "loading goes on";
  EXPECT_EQ(term_.out, "File R:\\BAD.QBC was corrupted\r\n");
  EXPECT_NE(gRun.BaseStatus & BaseDamaged, 0u);

  EXPECT_EQ(EngineEvent(EV_VERIFY_FILE, const_cast<char*>("R:\\NOSUCH.QBC")), SIG_CANT_OPEN);
  // The pointer argument carries a number that selects the image, not an address, and must not be
  // followed.
  EXPECT_EQ(EngineEvent(EV_GET_SECTOR_IMAGE, reinterpret_cast<void*>(SECTOR_IMAGE_MBR)), 0);
  EXPECT_EQ(EngineEvent(EV_SET_CORRUPTED, const_cast<char*>("R:\\QEB.SET")), 0) << "the set is still loaded";

  term_.screen.clear();
  EXPECT_EQ(EngineEvent(EV_PRINTF, const_cast<char*>("hello")), 0);
  EXPECT_EQ(term_.screen, "hello\r\n");
  term_.screen.clear();
  EngineEvent(EV_FIXUP_ERROR, const_cast<char*>("_sym"));
  // Sent twice because the message carries a running number: the second one has to read "error 2".
  EngineEvent(EV_FIXUP_ERROR, const_cast<char*>("_sym"));
  EXPECT_NE(term_.screen.find("FIXUPP error 2"), std::string::npos) << term_.screen;
  // This code comes with a null argument, so the handler must answer 0 without reading any data.
  EXPECT_EQ(EngineEvent(0x7777, nullptr), 0);
}

}  // namespace
