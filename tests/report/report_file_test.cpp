// The report file: truncate or append, the size limit cut exactly at the limit, the 0xFE header byte
// and the extended header, per-drive sections, final results, and a report that cannot be opened.
#include "tests/report/report_fixture.h"

#include "platform/clock.h"
#include "scanner/json_lines.h"

namespace {

class ReportFileTest : public ReportTest {};

// 0xFE is outside the range of a signed char. The cast gives the same value that a char read back
// from the file has, so the two compare equal whether char is signed or not.
const char kFe = static_cast<char>(0xFE);

// The time of the start line comes from the real clock, so only its shape is checked, digit by
// digit, while the text around it is compared exactly.
TEST_F(ReportFileTest, PlainHeaderIsTheMarkByteAndOneStartLine) {
  gSettings.ExtReport = 0;
  OpenReport();
  ASSERT_TRUE(ReportIsOpen());
  CloseReport();
  std::string text = ReadHostFile("TEST.REP");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], kFe);
  // "   ZOR for DOS32 start dd.mm.yyyy hh:mm:ss\r\n", then the final results.
  const std::string start = "   ZOR for DOS32 start ";
  ASSERT_EQ(text.compare(1, start.size(), start), 0) << text;
  // The mark byte takes position 0 and the start text follows it. The date, a blank and the time
  // are 10 + 1 + 8 = 19 characters.
  std::string stamp = text.substr(1 + start.size(), 19);
  const char shape[] = "dd.dd.dddd dd:dd:dd";
  for (size_t i = 0; i < stamp.size(); ++i)
    EXPECT_TRUE(shape[i] == 'd' ? (stamp[i] >= '0' && stamp[i] <= '9') : stamp[i] == shape[i]) << stamp;
  EXPECT_EQ(text.compare(1 + start.size() + 19, 2, "\r\n"), 0);
  // The 19 characters of the stamp and the CR LF make 21. A second CR LF right there belongs to
  // the final results, so no further header line came between.
  EXPECT_EQ(text.compare(1 + start.size() + 21, 2, "\r\n"), 0) << "the results follow the single start line";
}

TEST_F(ReportFileTest, HeaderTextFormatsTheDateAndTheExtendedPart) {
  // A fixed time with one-digit month, day, hour, minute and second, so that each expected field
  // needs its leading zero: 07.03.2024 09:05:02.
  LocalDateTime when{2024, 3, 7, 9, 5, 2, 4};
  gBaseFigures.newestYear = 2023;
  gBaseFigures.newestMonth = 12;
  gBaseFigures.newestDay = 1;
  gBaseFigures.records = 4711;
  // The extended header takes this text over with its own line breaks and adds one empty line
  // after it. The plain header leaves it out.
  gRun.CommandLineText = "\r\n\r\nCommand line: R:\\\r\nProfile defdos32.prf loaded\r\n";
  const struct {
    int ext;
    std::string expected;
  } cases[] = {
      {0, std::string(1, kFe) + "   ZOR for DOS32 start 07.03.2024 09:05:02\r\n"},
      {1, std::string(1, kFe) + "   ZOR for DOS32 start 07.03.2024 09:05:02\r\n" +
              "         Version 3.0 build 135             \r\n" + "  Last update: 01.12.2023, 4711 records." +
              "\r\n\r\nCommand line: R:\\\r\nProfile defdos32.prf loaded\r\n" + "\r\n"},
  };
  for (const auto& c : cases) {
    gSettings.ExtReport = static_cast<uint8_t>(c.ext);
    EXPECT_EQ(ReportHeaderText(when), c.expected) << "ExtReport " << c.ext;
  }
}

TEST_F(ReportFileTest, AppendKeepsTheOldTextTruncateReplacesIt) {
  const std::string old = "old report text\r\n";
  for (int append = 0; append <= 1; ++append) {
    // Written anew for each round, so the append round starts from the known old text and not from
    // the report of the round before.
    WriteHostFile("TEST.REP", old);
    gSettings.Report = 1;
    gSettings.Append = static_cast<uint8_t>(append);
    gSettings.ExtReport = 0;
    OpenReport();
    ASSERT_TRUE(ReportIsOpen());
    ReportWrite("R:\\A.COM\tok.\r\n");
    CloseReport();
    std::string text = ReadHostFile("TEST.REP");
    if (append) {
      ASSERT_EQ(text.compare(0, old.size(), old), 0) << "append keeps the old text first";
      ASSERT_GT(text.size(), old.size());
      EXPECT_EQ(text[old.size()], kFe) << "the new header follows the end of the old text";
    } else {
      EXPECT_EQ(text.find("old report"), std::string::npos) << "truncate replaces the old report";
      EXPECT_EQ(text[0], kFe);
    }
    EXPECT_NE(text.find("R:\\A.COM\tok.\r\n"), std::string::npos) << "append " << append;
  }
}

// The limit covers the whole file, header included. An exact fit is the edge case: it must go in
// whole, and everything after it must be dropped.
TEST_F(ReportFileTest, LimitCutsTheTextExactlyAtTheLimit) {
  gSettings.ExtReport = 0;
  gSettings.ReportFileLimit = 1;
  gSettings.ReportFileSize = 1;  // 1024 bytes
  OpenReport();
  ASSERT_TRUE(ReportIsOpen());
  const uint32_t header = gReport.written;
  // Makes sure that the subtraction for the filler below cannot wrap around in unsigned
  // arithmetic.
  ASSERT_LT(header, 100u);

  // Fill up to 10 bytes before the limit, then: an exact fit, then nothing more fits.
  std::string filler(1024 - header - 10, 'x');
  ReportWrite(filler.c_str());
  EXPECT_EQ(gReport.written, 1014u);
  ReportWrite("0123456789");  // exactly the room left
  EXPECT_EQ(gReport.written, 1024u) << "a text that exactly fits is written whole";
  ReportWrite("more");
  // The formatted way of writing has to respect the limit in the same way as the plain one.
  ReportPrintf("%s", "and more");
  EXPECT_EQ(gReport.written, 1024u);
  // Closing normally adds the final results; here the file is already full, so its size must stay
  // at 1024.
  CloseReport();
  std::string text = ReadHostFile("TEST.REP");
  ASSERT_EQ(text.size(), 1024u) << "the final results are not added beyond the limit";
  EXPECT_EQ(text.substr(1014), "0123456789");
}

// The size setting is in units of 1024 bytes, so 2 means 2048. With 5 bytes left, "ABCDEFGH" is
// cut to "ABCDE"; with none left the file still ends in filler.
TEST_F(ReportFileTest, TextCrossingTheLimitIsCutInTheMiddle) {
  const struct {
    uint32_t before;      // bytes of filler written after the header, counted from the limit
    std::string text;
    std::string tail;     // what the file ends with
  } cases[] = {
      {5, "ABCDEFGH", "ABCDE"},  // 5 bytes of room: the first 5 of 8 bytes
      {1, "ABC", "A"},
      {0, "ABC", "x"},           // no room: nothing of it
  };
  for (const auto& c : cases) {
    gSettings.Report = 1;
    gSettings.Append = 0;
    gSettings.ExtReport = 0;
    gSettings.ReportFileLimit = 1;
    gSettings.ReportFileSize = 2;
    OpenReport();
    ASSERT_TRUE(ReportIsOpen());
    std::string filler(2048 - gReport.written - c.before, 'x');
    // The filler takes the header into account through gReport.written, so exactly c.before bytes
    // of room remain whatever the header's length.
    ReportWrite(filler.c_str());
    ReportWrite(c.text.c_str());
    EXPECT_EQ(gReport.written, 2048u) << c.text;
    CloseReport();
    std::string text = ReadHostFile("TEST.REP");
    ASSERT_EQ(text.size(), 2048u) << c.text;
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << c.text;
  }
}

// Opening cuts the old 3000 bytes to 1024 and counts them as written. No room is left, so header,
// line and final results are all dropped and only old text remains.
TEST_F(ReportFileTest, AppendToAReportAboveTheLimitCutsItAndAddsNothing) {
  WriteHostFile("TEST.REP", std::string(3000, 'o'));
  gSettings.Append = 1;
  gSettings.ReportFileLimit = 1;
  gSettings.ReportFileSize = 1;
  OpenReport();
  ASSERT_TRUE(ReportIsOpen());
  EXPECT_EQ(gReport.written, 1024u);
  EXPECT_EQ(gReport.limit, 1024u);
  ReportWrite("line\r\n");
  CloseReport();
  EXPECT_EQ(ReadHostFile("TEST.REP"), std::string(1024, 'o'));
}

TEST_F(ReportFileTest, WithoutLimitEverythingIsWritten) {
  gSettings.ReportFileLimit = 0;
  gSettings.ReportFileSize = 1;  // ignored while the limit is off
  gSettings.ExtReport = 0;
  OpenReport();
  // A limit of 0 stands for no limit, not for a file without room.
  EXPECT_EQ(gReport.limit, 0u);
  std::string big(5000, 'y');
  ReportWrite(big.c_str());
  CloseReport();
  EXPECT_NE(ReadHostFile("TEST.REP").find(big), std::string::npos);
}

TEST_F(ReportFileTest, AReportThatCannotBeOpenedSwitchesReportOff) {
  const char* names[] = {"Q:\\NODRIVE.REP", "R:\\NO\\SUCH\\FOLDER\\X.REP"};
  for (const char* name : names) {
    // A failed open sets Report to 0, so it has to be switched on again for the second name.
    gSettings.Report = 1;
    gSettings.ReportFileName = name;
    OpenReport();
    EXPECT_FALSE(ReportIsOpen()) << name;
    EXPECT_EQ(gSettings.Report, 0) << name;
    ReportWrite("nothing\r\n");  // harmless without a report
    CloseReport();
  }
  // OpenReport starts the scan clock even if the file cannot be opened. The elapsed time is at
  // least 1, although hardly any time has passed here.
  EXPECT_GE(ScanElapsed(MillisecondTicks()), 1u) << "the scan clock still runs without a report";
}

TEST_F(ReportFileTest, ReportOffWritesNoFile) {
  gSettings.Report = 0;
  OpenReport();
  ReportWrite("x");
  CloseReport();
  EXPECT_FALSE(std::filesystem::exists(HostFile("TEST.REP")));
}

// One file is counted before the drive section and one after it. The section must therefore show 1
// and the totals at the end 2, which tells the two sets of figures apart.
TEST_F(ReportFileTest, DriveSectionAndFinalResultsFollowTheirLayout) {
  gSettings.ExtReport = 0;
  OpenReport();
  // Starts the figures and the clock of the drive, and has to come before the first file is
  // counted for it.
  ResetDriveValues(MillisecondTicks());
  CountStatistic(STAT_FILES);
  ReportDriveSection("R:\\GAMES");
  ASSERT_GE(gStats.driveSeconds, 1u) << "the section ends the drive clock";
  // Built only after the section was written, since that is what fixes driveSeconds. The second
  // argument of FormatStatistics picks the per-drive values with 1 and the totals with 0.
  std::string section = "\r\nCurrent object: R:\\GAMES\r\n" + FormatStatistics("\r\n", 1, gStats.driveSeconds);
  CountStatistic(STAT_FILES);
  gRun.ScanIncomplete = 0;
  CloseReport();
  std::string text = ReadHostFile("TEST.REP");
  size_t at = text.find(section);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(section.find("Files :      1"), std::string::npos) << "per-drive values in the section";

  std::string final = std::string("\r\nScan process completed.\n\r\n") + "\r\nResult for all objects:\r\n" +
                      FormatStatistics("\r\n", 0, gStats.scanSeconds);
  ASSERT_GT(text.size(), final.size());
  // Comparing the tail of the file proves that nothing is written after the totals.
  EXPECT_EQ(text.substr(text.size() - final.size()), final) << "totals close the report";
  EXPECT_NE(final.find("Files :      2"), std::string::npos);
}

TEST_F(ReportFileTest, IncompleteScanSaysSo) {
  gSettings.ExtReport = 0;
  OpenReport();
  // Set after the report was opened: the flag is looked at when closing, which is where the
  // wording is chosen.
  gRun.ScanIncomplete = 1;
  CloseReport();
  EXPECT_NE(ReadHostFile("TEST.REP").find("\r\nScan process incompleted.\n\r\n"), std::string::npos);
}

}  // namespace

// JSON-lines strings: quotes and backslashes escaped, control characters and code-page bytes as \u
// escapes of their byte, so that a DOS name of any bytes gives a valid ASCII line.
TEST(JsonLines, StringsAreEscapedToAscii) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"", "\"\""},
      {"C:\\WORK\\A.COM", "\"C:\\\\WORK\\\\A.COM\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"tab\there\r\n", "\"tab\\u0009here\\u000d\\u000a\""},
      {"\xe9t\xe9\x7f", "\"\\u00e9t\\u00e9\\u007f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}
