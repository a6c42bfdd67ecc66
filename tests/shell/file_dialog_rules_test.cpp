// The rules of the shell's file dialogs and the log viewer's line index, off the screen: name
// completion from the wildcard, what accepting a name does, and CR LF reports of many lines.
#include <gtest/gtest.h>

#include <string>

#include "shell/file_name_rules.h"
#include "shell/log_text.h"
#include "tests/settings/settings_fixture.h"

namespace {

class FileDialogRules : public SettingsTest {};

TEST_F(FileDialogRules, TypedNamesAreCompletedFromTheWildcard) {
  MakeFolder("prof");
  MakeFolder("prof/sub");
  struct Case {
    const char* typed;
    const char* wildcard;
    const char* full;
  } const cases[] = {
      {"myprof", "*.prf", "C:\\PROF\\myprof.prf"},      // no extension: the wildcard's without "*"
      {"old", "*.prf", "C:\\PROF\\old.prf"},
      {"my*", "*.prf", "C:\\PROF\\my*.prf"},            // a wild name keeps the wild extension
      {"a.txt", "*.prf", "C:\\PROF\\a.txt"},            // an extension given stays
      {".bak", "*.prf", "C:\\PROF\\*.bak"},             // no name: the wildcard's name
      {"", "*.prf", "C:\\PROF"},                        // nothing typed: the folder itself
      {"sub", "*.prf", "C:\\PROF\\SUB"},                // an existing folder is not completed
      {"C:\\other\\x", "*.prf", "C:\\OTHER\\x.prf"},    // an absolute name ignores the folder
      {"big", "zordos32.rep", "C:\\PROF\\big.rep"},     // the log dialog's wildcard is a name
  };
  for (const Case& c : cases) {
    std::string full = CompleteFileName(c.typed, "C:\\PROF", c.wildcard);
    // The drive's folders keep their case on the host; compare without it.
    for (char& ch : full) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string want = c.full;
    for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(full, want) << c.typed;
  }
}

TEST_F(FileDialogRules, AcceptingAWildcardOrFolderKeepsTheDialogOpen) {
  MakeFolder("prof");
  MakeFolder("prof/sub");
  WriteFile("prof/old.prf", "[Options]\r\n");
  std::string dir = "C:\\PROF", wildcard = "*.prf";
  EXPECT_EQ(AcceptFileName("C:\\PROF\\*.bak", dir, wildcard), AcceptResult::NewWildcard);
  EXPECT_EQ(wildcard, "*.bak");
  EXPECT_EQ(AcceptFileName("C:\\PROF\\sub", dir, wildcard), AcceptResult::NewFolder);
  EXPECT_EQ(dir, "C:\\PROF\\sub");
  EXPECT_EQ(AcceptFileName("C:\\NOWHERE\\*.prf", dir, wildcard), AcceptResult::InvalidFolder);
  EXPECT_EQ(AcceptFileName("C:\\NOWHERE\\x.prf", dir, wildcard), AcceptResult::InvalidName);
  EXPECT_EQ(AcceptFileName("C:\\PROF\\old.prf", dir, wildcard), AcceptResult::File);
  EXPECT_EQ(AcceptFileName("C:\\PROF\\new.prf", dir, wildcard), AcceptResult::File);  // a save may name a new file
}

TEST(LogText, LinesEndAtCrLfCrOrLf) {
  LogText text;
  text.SetBytes("first\r\nsecond\rthird\nlast \x82t\xe9");
  ASSERT_EQ(text.LineCount(), 4u);
  EXPECT_EQ(text.RawLine(0), "first");
  EXPECT_EQ(text.RawLine(1), "second");
  EXPECT_EQ(text.RawLine(2), "third");
  EXPECT_EQ(text.Line(3), L"last \u00e9t\u00da");  // code page 850
  EXPECT_EQ(text.ColumnRange(), 256u);
  text.SetBytes("");
  EXPECT_EQ(text.LineCount(), 0u);
  EXPECT_EQ(text.Line(0), L"");
}

TEST(LogText, AReportOfManyLinesIsIndexed) {
  std::string bytes;
  for (int i = 1; i <= 100000; ++i) bytes += "line " + std::to_string(i) + " of the report\r\n";
  bytes += std::string(300, 'x') + "\r\n";
  LogText text;
  text.SetBytes(bytes);
  ASSERT_EQ(text.LineCount(), 100001u);
  EXPECT_EQ(text.RawLine(99999), "line 100000 of the report");
  EXPECT_EQ(text.LongestLine(), 300u);
  EXPECT_EQ(text.ColumnRange(), 303u);
}

TEST(LogText, AFileThatCannotBeReadGivesAnEmptyText) {
  LogText text;
  EXPECT_FALSE(text.Load("/nonexistent/zor/report.rep"));
  EXPECT_EQ(text.LineCount(), 0u);
}

}  // namespace
