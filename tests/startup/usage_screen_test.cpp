// The usage screen: its exact text on the screen, and its wait for Enter, which ends at Enter and
// when the input ends, but not at other keys.
#include <gtest/gtest.h>

#include <string>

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

TEST(StartBanner, CentredText) {
  EXPECT_EQ(CentredText("ab", 5), " ab  ");
  EXPECT_EQ(CentredText("abc", 5), " abc ");
  EXPECT_EQ(CentredText("abcdef", 4), "abcd");
  EXPECT_EQ(CentredText("", 3), "   ");
}

}  // namespace
