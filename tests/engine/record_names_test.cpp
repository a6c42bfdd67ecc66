// Display names of names-block entries: dot expansion, "#" lines, limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// A names block as it sits in memory once loaded: an LF in front, every line ended by a zero byte.
class NamesBlock {
 public:
  explicit NamesBlock(const std::vector<std::string>& lines) {
    text_.push_back('\n');
    for (const std::string& l : lines) {
      starts_.push_back(text_.size());
      text_.insert(text_.end(), l.begin(), l.end());
      text_.push_back('\0');
    }
  }
  const char* Line(size_t i) const { return text_.data() + starts_[i]; }

 private:
  std::vector<char> text_;
  std::vector<size_t> starts_;
};

std::string Display(const NamesBlock& b, size_t line) {
  char out[512];
  return GetRecordName(out, b.Line(line));
}

TEST(RecordNames, DotsTakeLeadingComponentsFromLinesAbove) {
  struct Case {
    std::vector<std::string> lines;
    size_t entry;
    std::string expected;
  } cases[] = {
      {{"Alpha.Beta", ".Gamma", "..Delta"}, 0, "Alpha.Beta"},
      {{"Alpha.Beta", ".Gamma", "..Delta"}, 1, "Alpha.Gamma"},
      {{"Alpha.Beta", ".Gamma", "..Delta"}, 2, "Alpha.Gamma.Delta"},
      {{"A.B", ".C", "..X"}, 2, "A.C.X"},
      {{"Virus.DOS.Demo", "..Other", ".Win.Third"}, 1, "Virus.DOS.Other"},
      {{"Virus.DOS.Demo", "..Other", ".Win.Third"}, 2, "Virus.Win.Third"},
      // "#" lines are passed over when components are looked up.
      {{"Fam.Sub", "#extra", ".Next"}, 2, "Fam.Next"},
      // A compressed line with nothing above keeps what it has.
      {{".Orphan"}, 0, "Orphan"},
      {{"Plain"}, 0, "Plain"},
  };
  for (const Case& c : cases) {
    NamesBlock b(c.lines);
    EXPECT_EQ(Display(b, c.entry), c.expected) << c.lines[c.entry];
  }
}

TEST(RecordNames, HashLinesShowTheNearestNameAbove) {
  NamesBlock b({"Demo.Appender", "..Variant", "#alias", "#second alias"});
  EXPECT_EQ(Display(b, 2), "Demo.Appender.Variant");
  EXPECT_EQ(Display(b, 3), "Demo.Appender.Variant");
  NamesBlock onlyHash({"#nothing above"});
  EXPECT_EQ(Display(onlyHash, 0), "");
}

TEST(RecordNames, NullEntryIsEmptyAndLongNamesStayInTheBuffer) {
  char out[512] = "junk";
  EXPECT_STREQ(GetRecordName(out, nullptr), "");
  std::string longPart(300, 'L');
  NamesBlock b({longPart + "." + longPart, "." + std::string(400, 'T')});
  std::string shown = Display(b, 1);
  EXPECT_LE(shown.size(), 511u);
  // The tail is kept whole; a component from above is cut to 128 characters or to the room left.
  EXPECT_EQ(shown.substr(shown.size() - 400), std::string(400, 'T'));
  EXPECT_LE(shown.size() - 400, 129u);
}

}  // namespace
