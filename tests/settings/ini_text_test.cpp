// The INI value readers, section headers, file loading, lists and configuration path lookup.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/dos_paths.h"
#include "platform/host_calls.h"
#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings/program_ini.h"
#include "settings_fixture.h"

namespace {

// recognised and rejected are separate answers: "Sound=Y" belongs to the key, so the reader claims
// the line, yet its value is refused and the old one stays.
struct YesNoCase {
  const char* line;
  int recognised;
  int out;       // expected value; -1 for unchanged
  bool rejected; // ReadStatus becomes 4
};

// One blank after Yes is accepted, but two blanks or a tab are refused. "Yes No" still reads as
// Yes, and None counts as No.
TEST(IniReaders, YesNo) {
  const YesNoCase cases[] = {
      {"Sound=Yes", 1, 1, false},      {"sound = yes", 1, 1, false},   {"SOUND  =YES", 1, 1, false},
      {"Sound=   Yes", 1, 1, false},   {"Sound=Yes ", 1, 1, false},    {"Sound=Yes  ", 1, -1, true},
      {"Sound=No", 1, 0, false},       {"Sound=None", 1, 0, false},    {"Sound=nOnE", 1, 0, false},
      {"Sound=Y", 1, -1, true},        {"Sound=", 1, -1, true},        {"Sound=Yes\t", 1, -1, true},
      {"Sound=Yes No", 1, 1, false},   {"Sounds=Yes", 0, -1, false},   {"Sound Yes", 0, -1, false},
      {"Soun=Yes", 0, -1, false},      {"Soun", 0, -1, false},
  };
  for (const YesNoCase& c : cases) {
    // Cleared for each row, so that a 4 left by a refused value cannot fail the row after it.
    gSettings.ReadStatus = 0;
    // 7 is neither 0 nor 1, so a write by the reader shows even where the value ought to stay
    // unchanged.
    uint8_t out = 7;
    EXPECT_EQ(ReadYesNo("Sound", c.line, &out) != 0, c.recognised != 0) << c.line;
    EXPECT_EQ(out, c.out < 0 ? 7 : c.out) << c.line;
    EXPECT_EQ(gSettings.ReadStatus, c.rejected ? 4 : 0) << c.line;
  }
}

// before and after hold the whole mask, so a change to a neighbouring bit fails the row as well.
struct FlagCase {
  const char* line;
  uint32_t before, after;
  bool rejected;
};

// With bit 0x02, "0" turns 0x7E into 0x7C and "9" turns 0x40 into 0x42. None is refused here,
// although ReadYesNo takes it as No.
TEST(IniReaders, FlagBitTouchesOnlyItsBit) {
  const FlagCase cases[] = {
      {"ShowPack=1", 0x00, 0x02, false},  {"ShowPack=0", 0x7E, 0x7C, false},   {"ShowPack=9", 0x40, 0x42, false},
      {"ShowPack=Yes", 0x01, 0x03, false}, {"ShowPack = no", 0x7F, 0x7D, false}, {"ShowPack=None", 0x02, 0x02, true},
      {"ShowPack=12", 0x00, 0x00, true},  {"ShowPack=1 ", 0x00, 0x02, false},  {"ShowPack=1  ", 0x00, 0x00, true},
      {"ShowPacked=1", 0x00, 0x00, false},
  };
  for (const FlagCase& c : cases) {
    gSettings.ReadStatus = 0;
    uint32_t mask = c.before;
    ReadFlagBit("ShowPack", c.line, &mask, 2u);
    EXPECT_EQ(mask, c.after) << c.line;
    EXPECT_EQ(gSettings.ReadStatus, c.rejected ? 4 : 0) << c.line;
  }
  // The mask may also be a single byte. Its top bit is tried, and the bit is passed as uint8_t to
  // match the mask's type.
  uint8_t small = 0;
  EXPECT_EQ(ReadFlagBit("Bit", "Bit=Yes", &small, uint8_t{0x80}), 1);
  EXPECT_EQ(small, 0x80);
}

// The limit is 3, so "4" is refused, as are "23" and a blank on either side of the digit. A
// refused value keeps the old 1 and, unlike in ReadYesNo, leaves ReadStatus at 0.
TEST(IniReaders, DigitNeedsExactlyOneDigitUpToTheLimit) {
  const struct { const char* line; int recognised; int out; } cases[] = {
      {"FileMask=2", 1, 2}, {"FileMask =0", 1, 0}, {"FileMask=3", 1, 3}, {"FileMask= 2", 1, 1},
      {"FileMask=4", 1, 1}, {"FileMask=23", 1, 1}, {"FileMask=", 1, 1}, {"FileMask=x", 1, 1},
      {"FileMask=2 ", 1, 1}, {"FileMasks=2", 0, 1},
  };
  for (const auto& c : cases) {
    gSettings.ReadStatus = 0;
    uint8_t out = 1;
    EXPECT_EQ(ReadDigit("FileMask", c.line, &out, 3) != 0, c.recognised != 0) << c.line;
    EXPECT_EQ(out, c.out) << c.line;
    EXPECT_EQ(gSettings.ReadStatus, 0) << c.line;
  }
}

// A result of -1 stands both for No and for a refused value; only out tells them apart, -1 for the
// first and the old 90 for the second. Letters after the digits are case-sensitive: "30D" gives
// 30, "30d" is refused. "abc" has no digits and returns the old 90, and a number too large stops
// at INT_MAX.
TEST(IniReaders, NumberAcceptsNoAndTheTenLetters) {
  const struct { const char* line; int32_t result; int32_t out; } cases[] = {
      {"UpdateInterval=No", -1, -1},        {"UpdateInterval=none", -1, -1},   {"UpdateInterval=30", 30, 30},
      {"updateinterval  =45", 45, 45},      {"UpdateInterval= 30", -1, 90},    {"UpdateInterval=30 ", -1, 90},
      {"UpdateInterval=30x", -1, 90},       {"UpdateInterval=30abc", 30, 30},  {"UpdateInterval=30D", 30, 30},
      {"UpdateInterval=30d", -1, 90},       {"UpdateInterval=30E", -1, 90},    {"UpdateInterval=-1", -1, -1},
      {"UpdateInterval=", -1, 90},          {"UpdateInterval=abc", 90, 90},    {"UpdateInterval=+5", -1, 90},
      {"UpdateInterval=99999999999", INT_MAX, INT_MAX}, {"UpdateIntervals=5", 0, 90},
  };
  for (const auto& c : cases) {
    int32_t out = 90;
    EXPECT_EQ(ReadNumber("UpdateInterval", c.line, &out), c.result) << c.line;
    EXPECT_EQ(out, c.out) << c.line;
  }
}

// Blanks before the value are skipped and those after it are kept. A value of blanks alone counts
// as empty: the line is recognised, but the old text stays.
TEST(IniReaders, StringKeepsTrailingBlanksAndIgnoresEmptyValues) {
  const struct { const char* line; int recognised; const char* out; } cases[] = {
      {"UserMask=", 1, "*.com"},          {"UserMask=   ", 1, "*.com"},     {"UserMask=  *.exe *.com  ", 1, "*.exe *.com  "},
      {"usermask = a", 1, "a"},           {"UserMasks=b", 0, "*.com"},
  };
  for (const auto& c : cases) {
    gSettings.ReadStatus = 0;
    std::string out = "*.com";
    EXPECT_EQ(ReadString("UserMask", c.line, &out) != 0, c.recognised != 0) << c.line;
    EXPECT_EQ(out, c.out) << c.line;
    EXPECT_EQ(gSettings.ReadStatus, 0);
  }
}

// The buffer has 8 bytes: "QEB.SET" fills it with 7 characters and the ending zero, while
// "QEB.SETX" would need 9. A value that is too long makes the reader return 0, whereas an empty
// one returns 1; both keep "OLD".
TEST(IniReaders, StringBufferIgnoresValuesThatDoNotFit) {
  const struct { const char* line; int recognised; const char* out; } cases[] = {
      {"SetFile=QEB.SET", 1, "QEB.SET"}, {"SetFile=QEB.SETX", 0, "OLD"}, {"SetFile=", 1, "OLD"},
      {"SetFile =  A", 1, "A"},
  };
  for (const auto& c : cases) {
    char buffer[8] = "OLD";
    EXPECT_EQ(ReadStringBuffer("SetFile", c.line, buffer, sizeof buffer) != 0, c.recognised != 0) << c.line;
    EXPECT_STREQ(buffer, c.out) << c.line;
  }
}

// "Report" is also the start of "ReportFileName", so a match on the key's letters alone is not
// enough.
TEST(IniReaders, PrefixKeyNeverTakesTheLongerKeysLine) {
  uint8_t report = 5;
  EXPECT_EQ(ReadYesNo("Report", "ReportFileName=x.rep", &report), 0);
  EXPECT_EQ(report, 5);
}

// The names carry the closing bracket but not the opening one. The rest of the line must equal the
// name, so even a blank after the bracket gives -1.
TEST(IniSections, HeadersMatchWholeRestOfLineIgnoringCase) {
  const char* const names[] = {"Object]", "Options]"};
  const struct { const char* line; int index; } cases[] = {
      {"[Object]", 0}, {"[object]", 0}, {"[OPTIONS]", 1}, {"[Object] ", -1}, {"[Objects]", -1},
      {"[Obj", -1},    {"[]", -1},      {"Object]", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(SectionIndex(c.line, names, 2), c.index) << c.line;
}

// Runs of separators, also at either end, yield no empty parts.
TEST(IniLists, SplitAndTokens) {
  char text[] = ";;a b;;c,";
  std::vector<char*> parts;
  ASSERT_EQ(SplitList(text, "; ,", parts), 3);
  EXPECT_STREQ(parts[0], "a");
  EXPECT_STREQ(parts[1], "b");
  EXPECT_STREQ(parts[2], "c");
  EXPECT_EQ(SplitList(nullptr, ";", parts), 0);
  EXPECT_EQ(SplitTokens("  x  y ", " "), (std::vector<std::string>{"x", "y"}));

  // With a last argument of 1, a CR after a backslash does not end the token, so "sec", backslash,
  // CR, "ond" stays whole. The cursor turns null with the last token, and a further call then
  // returns null.
  char lines[] = "\r\nfirst\r\n\r\nsec\\\rond\nthird";
  char* cursor = nullptr;
  EXPECT_STREQ(NextToken(lines, "\r\n", &cursor, 0), "first");
  EXPECT_STREQ(NextToken(nullptr, "\r\n", &cursor, 1), "sec\\\rond");
  EXPECT_STREQ(NextToken(nullptr, "\r\n", &cursor, 0), "third");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(NextToken(nullptr, "\r\n", &cursor, 0), nullptr);

  // 0x100 is not zero and still gives "No", so the higher bits do not count. Four bytes are just
  // enough for "Yes" and its zero.
  char buffer[4];
  EXPECT_STREQ(YesNoText(buffer, 0x101), "Yes");
  EXPECT_STREQ(YesNoText(buffer, 0x100), "No");
}

// A dot counts only after the last backslash; the one in folder "A.B" gives NAME no extension.
TEST(IniPaths, ExtensionRule) {
  const struct { const char* name; bool lacks; } cases[] = {
      {"defdos32", true}, {"defdos32.prf", false}, {"C:\\A.B\\NAME", true}, {"C:\\A.B\\N.X", false}, {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LacksExtension(c.name), c.lacks) << c.name;
}

class IniFileTest : public SettingsTest {};

TEST_F(IniFileTest, LoaderCutsLinesAndTerminatesText) {
  WriteFile("a.ini", "12345678");  // length a multiple of 8
  IniText text;
  ASSERT_EQ(LoadIniText("C:\\a.ini", text), READ_OK);
  ASSERT_EQ(text.lines.size(), 1u);
  EXPECT_STREQ(text.lines[0], "12345678");
  // Eight bytes of text and one for the ending zero, which the last line needs when no line end
  // follows it.
  EXPECT_EQ(text.buffer.size(), 9u);

  // Blanks before a line are dropped but a tab stays, lines that are empty or all blanks vanish,
  // and a last line without a line end is kept.
  WriteFile("b.ini", "\r\n\r\n  [One]\r\nA=1\n\nB=2\r\r\n\tC=3\n   \nlast");
  ASSERT_EQ(LoadIniText("C:\\b.ini", text), READ_OK);
  std::vector<std::string> lines(text.lines.begin(), text.lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"[One]", "A=1", "B=2", "\tC=3", "last"}));

  WriteFile("empty.ini", "");
  ASSERT_EQ(LoadIniText("C:\\empty.ini", text), READ_OK);
  EXPECT_TRUE(text.lines.empty());

  EXPECT_EQ(LoadIniText("C:\\missing.ini", text), READ_NOT_FOUND);
}

// "only" gains ".prf" and is found in the start folder, and "/x/y/only.prf" gets there by its bare
// file name. A name found nowhere comes back with its extension added, not as an error.
TEST_F(IniFileTest, ConfigPathTriesNameThenProgramDirThenStartFolder) {
  WriteFile("PROG/qebdos32.ini", "[QEB32]\r\n");
  WriteFile("START/only.prf", "");
  WriteFile("WORK/here.prf", "");
  ProgramDir = "C:\\PROG\\";
  StartFolder = "C:\\START";
  ASSERT_TRUE(ChangeFolder("C:\\WORK"));
  const struct { const char* name; const char* ext; const char* path; } cases[] = {
      {"qebdos32.ini", ".ini", "C:\\PROG\\qebdos32.ini"},
      {"qebdos32", ".ini", "C:\\PROG\\qebdos32.ini"},
      {"only", ".prf", "C:\\START\\only.prf"},
      {"here", ".prf", "here.prf"},
      {"nowhere", ".prf", "nowhere.prf"},
      {"/x/y/only.prf", ".prf", "C:\\START\\only.prf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveConfigPath(c.name, c.ext), c.path) << c.name;
}

// Regular files claim 2.5 GB: more than an i386 process can hold in one block.
int HugeFstat(int fd, struct stat* st) {
  // Asks the default call directly, because the replaced one would lead back here.
  int result = HostCallDefaults().fstat(fd, st);
  // The size still fits in 32 unsigned bits, so it reaches the callers uncut. Folders keep their
  // real size.
  if (result == 0 && S_ISREG(st->st_mode)) st->st_size = 0xA0000000LL;
  return result;
}

TEST_F(IniFileTest, FilesTooLargeToHoldAreRefusedAndKept) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "only an i386 process is too small for such a file";
  const std::string text = "[Report]\r\nReport=No\r\n";
  const struct {
    const char* name;
    int (*call)();
    int expected;
  } callers[] = {
      {"loader", [] { IniText t; return int(LoadIniText("C:\\big.prf", t)); }, READ_NO_MEMORY},
      {"profile", [] { return int(ReadProfile("C:\\big.prf", nullptr)); }, READ_NO_MEMORY},
      {"program ini", [] { return ReadProgramIni("C:\\big.prf"); }, READ_NO_MEMORY},
      {"remove section", [] { return RemoveSection(std::string("C:\\big.prf"), "[Report]"); }, READ_NO_MEMORY},
      {"write profile", [] { return WriteProfile("C:\\big.prf"); }, READ_ERROR},
  };
  for (const auto& c : callers) {
    // Defaults have Report at 1 while the file says No, so a 1 at the end shows that nothing from
    // the refused file was applied.
    ASSERT_EQ(SetDefaults(), 0);
    WriteFile("big.prf", text);
    int result;
    {
      // The replacement lasts only for this block, so ReadFile below sees the file's real size.
      ScopedHostCall<decltype(HostCalls::fstat)> huge(&HostCalls::fstat, HugeFstat);
      result = c.call();
    }
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(ReadFile("big.prf"), text) << c.name;
    EXPECT_EQ(gSettings.Report, 1) << c.name;
  }
}

}  // namespace
