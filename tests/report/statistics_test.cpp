// Statistics: label fields, counting by entry number, the distinct-virus list, the clocks and the
// exact eight-line results block with totals and per-drive values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scanner/statistics.h"

namespace {

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStats = Statistics();
    SetStatisticsLabels();
  }
};

TEST(StatLabel, TextIsRightAlignedInTwentyFiveColumns) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"Files :", "                  Files :"},
      {"Sector Objects :", "         Sector Objects :"},
      {"exactly twenty-five chars", "exactly twenty-five chars"},
      {"a label of thirty characters!!", "el of thirty characters!!"},  // keeps the last 25
      {"", "                         "},
  };
  for (const auto& c : cases) {
    char field[STAT_LABEL_BYTES];
    MakeStatLabel(field, c.text);
    EXPECT_EQ(std::string(field), c.field) << '"' << c.text << '"';
    EXPECT_EQ(std::strlen(field), 25u);
  }
}

// A translation's letters reach the labels in UTF-8: a letter of two bytes is one column, and a
// long label is cut before a letter, never inside one.
TEST(StatLabel, TranslatedLettersTakeOneColumnEach) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"Gel\xC3\xB6scht :", "               Gel\xC3\xB6scht :"},
      {"\xC3\xA4\xC3\xA4" "cdefghijklmnopqrstuvwxyz", "\xC3\xA4" "cdefghijklmnopqrstuvwxyz"},
      {"\xC3\xA4\xC3\xA4\xC3\xA4" "abcdefghijklmnopqrstuvw", "\xC3\xA4\xC3\xA4" "abcdefghijklmnopqrstuvw"},
  };
  for (const auto& c : cases) {
    char field[STAT_LABEL_BYTES];
    MakeStatLabel(field, c.text);
    EXPECT_EQ(std::string(field), c.field) << '"' << c.text << '"';
  }
}

TEST_F(StatisticsTest, EachEntryNumberCountsItsOwnCounterOnly) {
  const struct {
    int entry;
    int slot;  // -1: nothing counts
  } cases[] = {
      {STAT_SECTOR_OBJECTS, SLOT_SECTOR_OBJECTS}, {STAT_FILES, SLOT_FILES}, {STAT_FOLDERS, SLOT_FOLDERS},
      {STAT_ARCHIVES, SLOT_ARCHIVES}, {STAT_PACKED, SLOT_PACKED}, {STAT_KNOWN_VIRUSES, SLOT_KNOWN_VIRUSES},
      {STAT_VIRUS_BODIES, SLOT_VIRUS_BODIES}, {STAT_DISINFECTED, SLOT_DISINFECTED}, {STAT_DELETED, SLOT_DELETED},
      {STAT_WARNINGS, SLOT_WARNINGS}, {STAT_SUSPICIOUS, SLOT_SUSPICIOUS}, {STAT_CORRUPTED, SLOT_CORRUPTED},
      {STAT_IO_ERRORS, SLOT_IO_ERRORS}, {0, -1}, {4, -1}, {15, -1}, {-3, -1},
  };
  for (const auto& c : cases) {
    gStats = Statistics();
    CountStatistic(c.entry);
    CountStatistic(c.entry);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
      uint32_t expected = slot == c.slot ? 2u : 0u;
      EXPECT_EQ(StatTotal(slot), expected) << "entry " << c.entry << " slot " << slot;
      EXPECT_EQ(StatDrive(slot), expected) << "entry " << c.entry << " slot " << slot;
    }
  }
}

TEST_F(StatisticsTest, PerDriveValuesRestartWhileTotalsGoOn) {
  CountStatistic(STAT_FILES);
  AddScannedKilobytes(3);
  ResetDriveValues(5000);
  CountStatistic(STAT_FILES);
  CountStatistic(STAT_FILES);
  AddScannedKilobytes(4);
  EXPECT_EQ(StatTotal(SLOT_FILES), 3u);
  EXPECT_EQ(StatDrive(SLOT_FILES), 2u);
  EXPECT_EQ(StatTotal(SLOT_SPEED), 7u);
  EXPECT_EQ(StatDrive(SLOT_SPEED), 4u);
  ResetTotals();
  EXPECT_EQ(StatTotal(SLOT_FILES), 0u);
  EXPECT_EQ(StatDrive(SLOT_FILES), 2u);
}

// A loaded names block: an LF in front, every line ended by a zero byte.
const char kNames[] = "\nVirus.Alpha\0#alpha variant\0#alpha other\0Virus.Beta\0#beta x\0";

const char* Line(const char* text) {
  const char* p = kNames + 1;
  while (std::strcmp(p, text) != 0) p += std::strlen(p) + 1;
  return p;
}

TEST_F(StatisticsTest, HashLinesBelongToTheLineAboveThem) {
  const struct {
    const char* entry;
    const char* identity;
  } cases[] = {
      {"Virus.Alpha", "Virus.Alpha"},   {"#alpha variant", "Virus.Alpha"}, {"#alpha other", "Virus.Alpha"},
      {"Virus.Beta", "Virus.Beta"},     {"#beta x", "Virus.Beta"},
  };
  for (const auto& c : cases) EXPECT_EQ(VirusIdentityLine(Line(c.entry)), Line(c.identity)) << c.entry;

  // A "#" line at the very start of a block has no line above it: it stands for itself.
  const char firstIsHash[] = "\n#orphan\0Next\0";
  EXPECT_EQ(VirusIdentityLine(firstIsHash + 1), firstIsHash + 1);
  EXPECT_EQ(VirusIdentityLine(nullptr), nullptr);
}

TEST_F(StatisticsTest, KnownVirusesCountDistinctLinesVirusBodiesEveryFind) {
  // Five finds of one virus, two of them through "#" lines, and one find of another.
  const char* finds[] = {"Virus.Alpha", "#alpha variant", "Virus.Alpha", "#alpha other", "Virus.Alpha", "#beta x"};
  int newOnes = 0;
  for (const char* f : finds) newOnes += CountKnownVirus(Line(f));
  EXPECT_EQ(newOnes, 2);
  EXPECT_EQ(StatTotal(SLOT_KNOWN_VIRUSES), 2u);
  EXPECT_EQ(StatDrive(SLOT_KNOWN_VIRUSES), 2u);

  // A new drive: an old virus found again is not new there either; a new one counts once per drive.
  ResetDriveValues(0);
  EXPECT_EQ(CountKnownVirus(Line("Virus.Alpha")), 0);
  EXPECT_EQ(StatDrive(SLOT_KNOWN_VIRUSES), 0u);
  ClearVirusList();
  EXPECT_EQ(CountKnownVirus(Line("Virus.Beta")), 1);
  EXPECT_EQ(StatTotal(SLOT_KNOWN_VIRUSES), 1u) << "the total is the length of the list";
  EXPECT_EQ(StatDrive(SLOT_KNOWN_VIRUSES), 1u);
  EXPECT_EQ(CountKnownVirus(nullptr), 0);
}

TEST_F(StatisticsTest, ClocksGiveAtLeastOneSecondAndKeepTheEndValue) {
  StartScanClock(10000);
  EXPECT_EQ(ScanElapsed(10000), 1u) << "a scan shorter than a second shows one second";
  EXPECT_EQ(ScanElapsed(13999), 3u) << "before the end the block shows time elapsed, not a time stamp";
  EndScanClock(15500);
  EXPECT_EQ(ScanElapsed(99999), 5u) << "the ended scan keeps its elapsed seconds";
  EndScanClock(99999);
  EXPECT_EQ(ScanElapsed(0), 5u) << "ending twice does not change it";

  ResetDriveValues(0xFFFFF000u);  // the tick wraps during the drive
  EndDriveClock(0x00001000u);
  EXPECT_EQ(DriveElapsed(0), 8u);
  StartScanClock(50);
  EXPECT_EQ(ScanElapsed(50), 1u) << "a new scan runs again";
}

struct BlockCase {
  const char* name;
  int perDrive;
  const char* lineEnd;
  uint32_t seconds;
  const char* expected;
};

TEST_F(StatisticsTest, ResultsBlockIsExactlyTheEightLines) {
  // Totals: 1 sector object, 3 files, 4 folders, 0 archives, 2 packed, 300 KB, 2 known viruses,
  // 5 bodies, 1 disinfected, 1 deleted, 6 warnings, 7 suspicious, 8 corrupted, 9 I/O errors.
  // Per drive (after the reset): 1 file, 100 KB, 1 I/O error.
  CountStatistic(STAT_SECTOR_OBJECTS);
  for (int i = 0; i < 2; ++i) CountStatistic(STAT_FILES);
  for (int i = 0; i < 4; ++i) CountStatistic(STAT_FOLDERS);
  for (int i = 0; i < 2; ++i) CountStatistic(STAT_PACKED);
  AddScannedKilobytes(200);
  for (int i = 0; i < 2; ++i) CountStatistic(STAT_KNOWN_VIRUSES);
  for (int i = 0; i < 5; ++i) CountStatistic(STAT_VIRUS_BODIES);
  CountStatistic(STAT_DISINFECTED);
  CountStatistic(STAT_DELETED);
  for (int i = 0; i < 6; ++i) CountStatistic(STAT_WARNINGS);
  for (int i = 0; i < 7; ++i) CountStatistic(STAT_SUSPICIOUS);
  for (int i = 0; i < 8; ++i) CountStatistic(STAT_CORRUPTED);
  for (int i = 0; i < 8; ++i) CountStatistic(STAT_IO_ERRORS);
  ResetDriveValues(0);
  CountStatistic(STAT_FILES);
  AddScannedKilobytes(100);
  CountStatistic(STAT_IO_ERRORS);

  const BlockCase cases[] = {
      {"totals on the console", 0, "\n", 3725,
       "\n"
       "         Sector Objects :      1              Known viruses :      2\n"
       "                  Files :      3               Virus bodies :      5\n"
       "                Folders :      4                Disinfected :      1\n"
       "               Archives :      0                    Deleted :      1\n"
       "                 Packed :      2                   Warnings :      6\n"
       "                                                 Suspicious :      7\n"
       "         Speed (Kb/sec) :      0                  Corrupted :      8\n"
       "              Scan time :  01:02:05              I/O Errors :      9\n"
       "\n"},
      {"per drive in the report", 1, "\r\n", 1,
       "\r\n"
       "         Sector Objects :      0              Known viruses :      0\r\n"
       "                  Files :      1               Virus bodies :      0\r\n"
       "                Folders :      0                Disinfected :      0\r\n"
       "               Archives :      0                    Deleted :      0\r\n"
       "                 Packed :      0                   Warnings :      0\r\n"
       "                                                 Suspicious :      0\r\n"
       "         Speed (Kb/sec) :    100                  Corrupted :      0\r\n"
       "              Scan time :  00:00:01              I/O Errors :      1\r\n"
       "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatStatistics(c.lineEnd, c.perDrive, c.seconds), c.expected) << c.name;
}

TEST_F(StatisticsTest, SpeedIsKilobytesPerSecondAndLayoutColumnsHold) {
  AddScannedKilobytes(1000);
  std::string block = FormatStatistics("\n", 0, 3);
  EXPECT_NE(block.find("Speed (Kb/sec) :    333 "), std::string::npos) << block;
  // Every line of the two-column layout is 25 + 1 + 6 + 4 + 25 + 1 + 6 = 68 columns wide.
  size_t start = 1;
  for (int line = 0; line < 7; ++line) {
    size_t end = block.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - start, 68u) << "line " << line + 1 << ": " << block.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
