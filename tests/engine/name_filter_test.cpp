// Mask matching: wildcard patterns and folder prefixes.
#include <gtest/gtest.h>

#include "engine/name_filter.h"

namespace {

// Checks WildcardMatch on single patterns and NameFilterMatch on lists of masks, each case pairing
// an input with the expected answer. The whole text must match, so ABC does not match ABCD.
TEST(NameFilter, WildcardPatterns) {
  struct { const char* pattern; const char* text; bool match; } cases[] = {
      {"*.COM", "A.COM", true},        {"*.COM", "A.EXE", false},      {"*", "", true},
      {"*.*", "README", false},        {"?.COM", "AB.COM", false},     {"??.COM", "AB.COM", true},
      {"A*B*C", "AXXBYYC", true},      {"A*B*C", "AXXBYY", false},     {"*C", "ABC", true},
      {"[A-C]*.EXE", "BETA.EXE", true}, {"[A-C]*.EXE", "DELTA.EXE", false},
      {"[!A-C]*.EXE", "DELTA.EXE", true}, {"[!A-C]*.EXE", "ALPHA.EXE", false},
      {"[XYZ].DAT", "Y.DAT", true},    {"[XYZ].DAT", "W.DAT", false},
      {"[AB", "[AB", true},            // an unterminated set is literal
      {"ABC", "ABCD", false},          {"ABC*", "ABCD", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Masks with many stars against long names end at once (no search over every way to split the name).
TEST(NameFilter, ManyStarsStayCheap) {
  std::string text(500, 'A');
  std::string pattern;
  // Builds 40 copies of *A. With *B added the match must fail, as the text has no B, and trying
  // every split of 500 letters among the stars would practically never finish.
  for (int i = 0; i < 40; ++i) pattern += "*A";
  EXPECT_FALSE(WildcardMatch((pattern + "*B").c_str(), text.c_str()));
  EXPECT_TRUE(WildcardMatch((pattern + "*").c_str(), text.c_str()));
  EXPECT_TRUE(WildcardMatch("*[A-B]*?A", text.c_str()));
  EXPECT_TRUE(WildcardMatch("**", ""));
  EXPECT_FALSE(WildcardMatch("*?", ""));
}

TEST(NameFilter, MasksMatchNamesOrFolderPrefixesIgnoringCase) {
  std::vector<std::string> masks = {UpperCase("*.com"), UpperCase("c:\\dos\\")};
  struct { const char* object; const char* name; bool match; } cases[] = {
      {"C:\\WORK\\a.com", "a.com", true},
      {"C:\\WORK\\a.exe", "a.exe", false},
      {"c:\\dos\\edit.exe", "edit.exe", true},  // folder prefix
      {"C:\\DOSX\\edit.exe", "edit.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NameFilterMatch(c.object, c.name, masks), c.match) << c.object;
  // An empty list matches nothing.
  EXPECT_FALSE(NameFilterMatch("C:\\A.COM", "A.COM", {}));
}

}  // namespace
