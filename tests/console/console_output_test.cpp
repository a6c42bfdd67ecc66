// The scanner's console channels, colours, tabs, prompts and key reads, on a string terminal.
#include "scanner/console_output.h"

#include "platform/console.h"
#include "scanner/run_state.h"
#include "tests/console/fake_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kShowCursor[] = "\x1b[?25h";
const char kHideCursor[] = "\x1b[?25l";

// The sequence is built from the returned length, so the code needs no terminating zero in the
// buffer. The longest one expected in these tests, for 0x8C, is 12 bytes and fits in the 24.
std::string Ansi(uint8_t attribute) {
  char code[24];
  int n = AnsiForAttribute(attribute, code);
  return std::string(code, n);
}

// One character cell as a terminal would draw it from the screen bytes.
struct Cell {
  int row;
  int column;
  char ch;
  std::string colour;  // the last colour sequence in force ("" = none sent yet)
};

// Replays screen bytes the way a terminal does (carriage return, line feed, colour sequences).
std::vector<Cell> Replay(const std::string& bytes) {
  std::vector<Cell> cells;
  int row = 0, column = 0;
  std::string colour;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1b') {
      // The first m, h or l closes the sequence. For "\x1b[0;97;41m" at index 0 the end is index
      // 9, the 10 bytes form one sequence and the loop goes on at index 10, so no part of it
      // becomes a cell.
      size_t end = bytes.find_first_of("mhl", i);
      EXPECT_NE(end, std::string::npos) << "unfinished escape sequence";
      std::string seq = bytes.substr(i, end - i + 1);
      // Only sequences ending in m set a colour; the cursor codes, ending in h or l, are skipped
      // without leaving a cell.
      if (seq.back() == 'm') colour = seq;
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // A line feed also returns to column 0, so "\n", "\r\n" and "\n\r" all lead to the start of
      // the next row.
      ++row;
      column = 0;
    } else {
      cells.push_back({row, column, c, colour});
      ++column;
    }
  }
  return cells;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Starts from a new FakeTerminal, so captured text and the read count of an earlier case are
  // gone. The flags must be set before Install, which copies them into the sinks; a test that
  // changes one afterwards has to install again.
  void Use(bool screenIsTerminal, bool stdoutOnScreen, bool screenIsStdout, const std::string& keys = "") {
    term_ = FakeTerminal();
    term_.screenIsTerminal = screenIsTerminal;
    term_.stdoutOnScreen = stdoutOnScreen;
    term_.screenIsStdout = screenIsStdout;
    term_.input = keys;
    term_.Install();
  }
  // The sinks reach term_ through a pointer, so they are taken out before the fixture is
  // destroyed. SkipDialogs lives in the global run state and would otherwise carry over into later
  // tests.
  void TearDown() override {
    FakeTerminal::Uninstall();
    gRun.options.SkipDialogs = 0;
  }
  FakeTerminal term_;
};

// --- Ask --------------------------------------------------------------------------------------

struct KeyAnswer {
  char key;
  int answer;
};

// Both forms of Enter mean OK, and Esc is ANSWER_OTHER rather than ANSWER_CANCEL. The style has no
// part in the mapping: C answers cancel even at a Yes/No question.
const KeyAnswer kKeyMap[] = {
    {'Y', ANSWER_YES},    {'y', ANSWER_YES},    {'N', ANSWER_NO},   {'n', ANSWER_NO},
    {'C', ANSWER_CANCEL}, {'c', ANSWER_CANCEL}, {'O', ANSWER_OK},   {'o', ANSWER_OK},
    {'\r', ANSWER_OK},    {'\n', ANSWER_OK},    {'x', ANSWER_OTHER}, {' ', ANSWER_OTHER},
    {'\x1b', ANSWER_OTHER}, {'1', ANSWER_OTHER},
};

TEST_F(ConsoleTest, AskMapsEveryKeyTheSameInEveryStyle) {
  for (int style : {ASK_NOTICE, ASK_OK_CANCEL, ASK_YES_NO, 2}) {
    for (const KeyAnswer& c : kKeyMap) {
      Use(true, false, false, std::string(1, c.key));
      EXPECT_EQ(Ask("Question?", style, 0), c.answer) << "style " << style << " key 0x" << std::hex << int(c.key);
      EXPECT_EQ(term_.reads, 1) << "style " << style << " reads exactly one key";
    }
  }
}

// The waiting key is "n", which would give ANSWER_NO if it were read, so the expected answers can
// only come from the style. Yes/No is answered with yes, the other styles listed with OK.
TEST_F(ConsoleTest, AskWithSkipAnswersWithoutReadingAKey) {
  const struct {
    int style;
    int answer;
  } cases[] = {{ASK_NOTICE, ANSWER_OK}, {ASK_OK_CANCEL, ANSWER_OK}, {ASK_YES_NO, ANSWER_YES}, {3, ANSWER_OK}};
  for (const auto& c : cases) {
    Use(true, false, false, "n");
    EXPECT_EQ(Ask("Question?", c.style, 1), c.answer) << "style " << c.style;
    EXPECT_EQ(term_.reads, 0);
    EXPECT_EQ(ReadKey(), 'n') << "the key is still there for the next read";
  }
}

// Code that compares the answer with ANSWER_YES therefore does not take a bare Enter as consent to
// delete.
TEST_F(ConsoleTest, EnterAtYesNoIsOkNotYes) {
  Use(true, false, false, "\r");
  int answer = Ask("Delete file?", ASK_YES_NO, 0);
  EXPECT_EQ(answer, ANSWER_OK);
  EXPECT_NE(answer, ANSWER_YES);
}

// The line feed before the question belongs to standard output, while the choices, the cursor
// codes and the closing line end belong to the screen. Style 7 has no choices, yet the cursor is
// still shown and hidden and the line ended.
TEST_F(ConsoleTest, AskWritesQuestionToStdoutAndChoicesToScreen) {
  const struct {
    int style;
    const char* choices;
  } cases[] = {{ASK_NOTICE, "\r\n\r\nPress any key"}, {ASK_OK_CANCEL, " [Ok/Cancel]"}, {ASK_YES_NO, " [Yes/No]"}, {7, ""}};
  for (const auto& c : cases) {
    Use(true, false, false, "y");
    Ask("Cure C:\\A.COM?", c.style, 0);
    EXPECT_EQ(term_.out, "\nCure C:\\A.COM?") << "style " << c.style;
    EXPECT_EQ(term_.screen, std::string(kShowCursor) + c.choices + kHideCursor + "\r\n") << "style " << c.style;
  }
}

// With screenIsStdout both channels append to the same string, so one comparison checks the order
// of question and choices as well as the absence of cursor codes.
TEST_F(ConsoleTest, WithoutTerminalPromptStaysInOrderOnStdoutWithoutCodes) {
  Use(false, true, true, "n");
  EXPECT_EQ(Ask("Cancel scan process?", ASK_YES_NO, 0), ANSWER_NO);
  EXPECT_EQ(term_.out, "\nCancel scan process? [Yes/No]\r\n");
  EXPECT_TRUE(term_.screen.empty());
}

// --- Notify -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, NotifyWaitsForAKeyOnlyWhenAskedAndDialogsAreNotSkipped) {
  const struct {
    int wait;
    uint8_t skipDialogs;
    const char* out;
    int reads;
  } cases[] = {
      {1, 0, "\nInsert next disk\nPress any key\n", 1},
      {1, 1, "\nInsert next disk\n", 0},
      {0, 0, "\nInsert next disk\n", 0},
  };
  for (const auto& c : cases) {
    Use(true, false, false, "k");
    // Must follow Use, because Install sets SkipDialogs back to 0.
    gRun.options.SkipDialogs = c.skipDialogs;
    Notify("Insert next disk", c.wait);
    EXPECT_EQ(term_.out, c.out) << "wait " << c.wait << " /Y " << int(c.skipDialogs);
    EXPECT_EQ(term_.reads, c.reads) << "wait " << c.wait << " /Y " << int(c.skipDialogs);
  }
}

// --- Keys -------------------------------------------------------------------------------------

TEST_F(ConsoleTest, KeysEndInEscAndNothingWaitsAfterTheEnd) {
  Use(true, false, false, "a\n");
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0x0D) << "a line feed from a pipe is Enter";
  // The fake's byteReady answers 1 even when no input is left, so KeyWaiting can learn of the end
  // only by trying to read a byte.
  EXPECT_EQ(KeyWaiting(), 0) << "an ended input has no key waiting, or every poll would find Esc";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadKey(), 0x1B);
}

// Looking for a key consumes a byte from the input, which must be held for ReadKey. A second look
// must neither drop the held z nor replace it with q.
TEST_F(ConsoleTest, KeyWaitingKeepsTheByteItLookedAt) {
  Use(true, false, false, "zq");
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(ConsoleTest, PushedBackKeyComesFirstAndCountsAsWaiting) {
  Use(true, false, false, "b");
  PushBackKey('a');
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(KeyWaiting(), 0);
  PushBackKey('c');
  EXPECT_EQ(KeyWaiting(), 1) << "a pushed-back key waits even after the input ended";
  EXPECT_EQ(ReadKey(), 'c');
  EXPECT_EQ(ReadKey(), 0x1B);
}

// An extended key takes two reads: 0, then the BIOS scan code. Cursor up, "\x1b[A", gives 0 and
// 0x48; F1, "\x1bOP", gives 0 and 0x3B. An unknown sequence gives 0 and 0, and the byte after its
// final letter is a key again.
TEST_F(ConsoleTest, TerminalKeySequencesBecomeExtendedKeys) {
  const struct {
    bool fromTerminal;
    const char* input;
    std::vector<int> keys;
  } cases[] = {
      {true, "\x1b[A\x1bOP", {0, 0x48, 0, 0x3B}},
      {true, "\x1b[6~\x1b[3~", {0, 0x51, 0, 0x53}},
      {true, "\x1bx", {0x1B, 'x'}},         // Esc, then a key of its own
      {true, "\x1b[1;5A|", {0, 0, '|'}},    // a sequence not known is swallowed whole
      {true, "\x1b", {0x1B, 0x1B}},         // Esc alone, then the end of the input
      {false, "\x1b[A", {0x1B, '[', 'A'}},  // a pipe has no key sequences
  };
  for (const auto& c : cases) {
    Use(true, false, false, c.input);
    term_.inputIsTerminal = c.fromTerminal;
    // Installed a second time because Use had already copied the default inputIsTerminal into the
    // sinks; the input text stays as it was.
    term_.Install();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(ReadKey(), c.keys[i]) << "key " << i << " of " << testing::PrintToString(c.input);
    }
  }
}

// --- PrintOut and the other channels ----------------------------------------------------------

TEST_F(ConsoleTest, PrintOutStopsAtDollarOtherChannelsDoNot) {
  Use(true, false, false);
  PrintOut("infected: %s\n", "C:\\DIR\\A$B.COM");
  EXPECT_EQ(term_.out, "infected: C:\\DIR\\A");
  term_.out.clear();
  PrintOut("%s", "$leading");
  EXPECT_EQ(term_.out, "");
  PrintOut("plain %d%%\n", 5);
  EXPECT_EQ(term_.out, "plain 5%\n");
  term_.out.clear();
  PrintStream("I think you want %s\n", "A$B");
  EXPECT_EQ(term_.out, "I think you want A$B\n");
  ConsoleText("C:\\A$B.COM");
  EXPECT_EQ(term_.screen, "C:\\A$B.COM");
}

// A line feed that already has its carriage return is not given another: "%s\r\n" ends in one
// "\r\n".
TEST_F(ConsoleTest, ConsoleTextEmptyWritesNothingAndLineFeedsBecomeCrLf) {
  Use(true, false, false);
  ConsoleText("");
  ConsoleText(nullptr);
  EXPECT_EQ(term_.screen, "");
  ConsoleText("a\nb\n");
  ConsolePrintf("%s\r\n", "c");
  ConsoleChar('\b');
  EXPECT_EQ(term_.screen, "a\r\nb\r\nc\r\n\b");
}

// The expected blanks depend on the column reached so far: after "a" the cursor is at 1 and the
// tab gives 7 blanks; at column 8 it gives a full 8, up to 16. "abc" on standard output counts
// only when that shares the screen: 5 blanks instead of 8.
TEST_F(ConsoleTest, TabsGoToTheNextMultipleOfEight) {
  const struct {
    const char* before;   // written first, to the screen
    const char* stdoutBefore;
    bool stdoutOnScreen;
    const char* text;
    const char* expected;  // screen after "before"
  } cases[] = {
      {"", "", false, "a\tb", "a       b"},
      {"", "", false, "\tx", "        x"},
      {"abcdefgh", "", false, "\t|", "        |"},
      {"abcdefg", "", false, "\t|", " |"},
      {"ab\n", "", false, "\tc", "        c"},
      {"", "abc", true, "\t|", "     |"},   // standard output on the screen moves the cursor
      {"", "abc", false, "\t|", "        |"},  // redirected standard output does not
  };
  for (const auto& c : cases) {
    Use(true, c.stdoutOnScreen, false);
    ConsoleText(c.before);
    PrintOut("%s", c.stdoutBefore);
    // The comparison begins here, so the text that only positions the cursor is left out.
    size_t start = term_.screen.size();
    ConsoleText(c.text);
    EXPECT_EQ(term_.screen.substr(start), c.expected) << "after \"" << c.before << "\" / \"" << c.stdoutBefore << "\"";
  }
}

// --- ColorText --------------------------------------------------------------------------------

TEST_F(ConsoleTest, ColorTextNeverWritesTheLastColumnAndKeepsItsColour) {
  // From column 78 just one letter fits on the first row before the text must move on. The count
  // of 200 shows that long text is wrapped and not cut.
  for (int startColumn : {0, 5, 78}) {
    Use(true, false, false);
    ConsoleText(std::string(startColumn, '.').c_str());
    ColorText(std::string(200, 'A').c_str(), 0x4F);
    std::vector<Cell> cells = Replay(term_.screen);
    int letters = 0;
    for (const Cell& cell : cells) {
      EXPECT_LT(cell.column, 79) << "start " << startColumn << ": a cell in the 80th column";
      if (cell.ch != 'A') continue;
      ++letters;
      EXPECT_EQ(cell.colour, Ansi(0x4F)) << "start " << startColumn << " row " << cell.row;
    }
    EXPECT_EQ(letters, 200) << "start " << startColumn;
    // Compares the last four bytes, the length of "\x1b[0m".
    EXPECT_EQ(term_.screen.substr(term_.screen.size() - 4), Ansi(kNormalAttribute))
        << "the terminal is left in its own colours";
  }
}

// A line feed gets a blank on both sides of it, a carriage return only one after it. So "c" lands
// in column 1, and after "\r" the new blank and "e" go over the cells of the earlier blank and
// "c". The tracked cursor ends at 2, just past "e".
TEST_F(ConsoleTest, ColorTextLineEndsStartWithABlankInTheNormalAttribute) {
  Use(true, false, false);
  ColorText("ab\ncd\re", 0x1E);
  std::vector<Cell> cells = Replay(term_.screen);
  const std::string normal = Ansi(kNormalAttribute), colour = Ansi(0x1E);
  const std::vector<Cell> expected = {
      {0, 0, 'a', colour}, {0, 1, 'b', colour}, {0, 2, ' ', normal}, {1, 0, ' ', normal}, {1, 1, 'c', colour},
      {1, 2, 'd', colour}, {1, 0, ' ', normal}, {1, 1, 'e', colour},
  };
  ASSERT_EQ(cells.size(), expected.size()) << term_.screen;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].row, expected[i].row) << i;
    EXPECT_EQ(cells[i].column, expected[i].column) << i;
    EXPECT_EQ(cells[i].ch, expected[i].ch) << i;
    EXPECT_EQ(cells[i].colour, expected[i].colour) << i;
  }
  EXPECT_EQ(BiosCursorColumn(), 2);
}

// The blanks around the line end stay without a terminal, and the line feed comes before the
// carriage return; only the colour codes are dropped.
TEST_F(ConsoleTest, ColorTextWithoutTerminalWritesPlainText) {
  Use(false, true, true);
  ConsoleText("Current object: ");
  ColorText("C:\\A.COM\n", 0x0A);
  PrintOut("%s", "ok.");
  EXPECT_EQ(term_.out, "Current object: C:\\A.COM \n\r ok.");
}

// The low four bits are the text colour, the next three the background and the top bit blinking.
// BIOS and ANSI number red and blue the other way round: in 0x4F background 4 is red, ANSI 41, and
// text 15 is bright white, 97. 0x07 becomes a plain reset.
TEST(ConsoleColours, BiosAttributesBecomeAnsiColours) {
  const struct {
    uint8_t attribute;
    const char* ansi;
  } cases[] = {
      {0x07, "\x1b[0m"},          {0x4F, "\x1b[0;97;41m"}, {0x1E, "\x1b[0;93;44m"},
      {0x70, "\x1b[0;30;47m"},    {0x0A, "\x1b[0;92;40m"}, {0x03, "\x1b[0;36;40m"},
      {0x8C, "\x1b[0;91;40;5m"},  {0x0F, "\x1b[0;97;40m"}, {0x25, "\x1b[0;35;42m"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ansi(c.attribute), c.ansi) << std::hex << int(c.attribute);
}

// --- Cursor -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, CursorCodesOnlyOnATerminal) {
  Use(true, false, false);
  ShowCursor(0);
  ShowCursor(1);
  EXPECT_EQ(term_.screen, std::string(kHideCursor) + kShowCursor);
  // Here screen text would land in out, so an empty out shows that neither channel got a code.
  Use(false, true, true);
  ShowCursor(0);
  ShowCursor(1);
  EXPECT_EQ(term_.out, "");
}

}  // namespace
