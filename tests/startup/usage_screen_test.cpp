// The usage screen: its exact text on the screen, and its wait for Enter, which ends at Enter and
// when the input ends, but not at other keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "scanner/console_output.h"
#include "scanner/start_banner.h"
#include "scanner/usage_screen.h"
#include "string_terminal.h"

namespace {

class UsageScreen : public ::testing::Test {
 protected:
  std::string Written() { return terminal_.Written(); }
  void SetInput(const std::string& keys) { terminal_.SetInput(keys); }
  size_t InputRead() const { return terminal_.InputRead(); }
  StringTerminal terminal_;
};

// The screen form of a text written with ConsoleText: every line feed preceded by a carriage return.
std::string ScreenForm(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(UsageScreen, ShowsEveryLineAndEndsWithoutInput) {
  ShowUsageScreen();
  std::string expected;
  size_t count = 0;
  const UsageLine* lines = UsageScreenLines(&count);
  for (size_t i = 0; i < count; ++i) expected += lines[i].text;
  EXPECT_EQ(Written(), ScreenForm(expected));
  ASSERT_EQ(count, 22u);
  EXPECT_EQ(lines[0].number, 0x943Fu);
  EXPECT_STREQ(lines[count - 1].text, "Press Enter to finish...\n");
  EXPECT_EQ(lines[count - 2].number, 0x9452u);
  EXPECT_EQ(lines[count - 3].number, 0x9465u);  // the virus-list line comes before the last two
}

struct WaitCase {
  const char* input;
  size_t consumed;  // bytes read when the wait ends
};

TEST_F(UsageScreen, WaitEndsAtEnterOrAtTheEndOfInput) {
  const WaitCase cases[] = {
      {"\r", 1},
      {"\n", 1},               // the Enter of a pipe
      {"abc\rxyz", 4},         // other keys are read and passed over; what follows stays
      {"\x1b" "a\r", 3},       // an Esc with more input behind it does not end the wait
      {"xyz", 3},              // input ends without Enter
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.input);
    SetInput(c.input);
    ShowUsageScreen();
    EXPECT_EQ(InputRead(), c.consumed);
  }
}

int DiscardOutput(const char*, uint32_t) { return 1; }
int InputHasEnded(uint8_t*) { return 0; }
int AlwaysReady() { return 1; }

// Shows the usage screen on a terminal whose input has ended, then ends the process with 0.
void UsageScreenOnAnEndedTerminal() {
  alarm(20);  // guards the test run against the fault it looks for
  const TerminalSinks sinks{DiscardOutput, DiscardOutput, InputHasEnded, AlwaysReady, 0, 1, 1, 0, nullptr, nullptr};
  TerminalSetSinks(&sinks);
  ConsoleOutputReset();
  ShowUsageScreen();
  std::_Exit(0);
}

// A terminal whose input has gone (hung up, or unreadable for a background job) answers every key
// read with Esc; the wait for Enter must end there too instead of spinning for ever.
TEST(UsageScreenOnATerminal, WaitEndsWhenTheTerminalInputHasEnded) {
  EXPECT_EXIT(UsageScreenOnAnEndedTerminal(), ::testing::ExitedWithCode(0), "");
}

TEST(StartBanner, FrameIs53ColumnsInsideWithTheVersion) {
  const std::string text = BannerText();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  ASSERT_EQ(lines.size(), 6u);
  // Each box character is three bytes of UTF-8: 53 + 2 columns per line.
  EXPECT_EQ(lines[0], "\u2554" + [] { std::string s; for (int i = 0; i < 53; ++i) s += "\u2550"; return s; }() + "\u2557");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(lines[i].size(), 53u + 6u) << i;
    EXPECT_EQ(lines[i].substr(0, 3), "\u2551");
    EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "\u2551");
  }
  EXPECT_NE(lines[3].find("3.0 build 135"), std::string::npos);
  EXPECT_EQ(lines[4], "\u2551" + std::string(53, ' ') + "\u2551");
  EXPECT_EQ(lines[5].substr(0, 3), "\u255A");
}

// The screen column where each written line of the banner starts its frame: what follows the
// line's last carriage return, counted in characters (a box character is three bytes of UTF-8).
std::vector<size_t> FrameColumns(const std::string& written) {
  std::vector<size_t> columns;
  size_t start = 0;
  for (;;) {
    const size_t nl = written.find('\n', start);
    std::string line = written.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line = line.substr(cr + 1);
    const size_t box = line.find('\xE2');
    if (box != std::string::npos) {
      size_t column = 0;
      for (size_t i = 0; i < box; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
      columns.push_back(column);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return columns;
}

TEST_F(UsageScreen, BannerFrameStandsInOneColumnOnTheScreen) {
  ShowStartBanner();
  const std::vector<size_t> columns = FrameColumns(Written());
  ASSERT_EQ(columns.size(), 6u) << Written();
  for (size_t i = 1; i < columns.size(); ++i) EXPECT_EQ(columns[i], columns[0]) << "line " << i;
}

TEST(StartBanner, CentredText) {
  EXPECT_EQ(CentredText("ab", 5), " ab  ");
  EXPECT_EQ(CentredText("abc", 5), " abc ");
  EXPECT_EQ(CentredText("abcdef", 4), "abcd");
  EXPECT_EQ(CentredText("", 3), "   ");
}

}  // namespace
