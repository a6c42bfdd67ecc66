// Names block: preparation, display of compressed and "#" lines, and the builder's compression.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bases/names_block.h"

using namespace zorbase;

namespace {

// A names text prepared as the reader prepares it, with the offset of each line.
struct Prepared {
  std::vector<char> block;
  std::vector<uint32_t> lineOffsets;
  explicit Prepared(const std::string& text) : block(text.size() + 2, '\0') {
    PrepareNamesBlock(text.data(), static_cast<uint32_t>(text.size()), block.data());
    uint32_t start = 0;
    for (uint32_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineOffsets.push_back(start), start = i + 1;
    }
  }
  std::string Show(size_t line) const {
    char out[kNameResultSize];
    NamesDisplayName(block.data(), static_cast<uint32_t>(block.size() - 1), block.data() + 1 + lineOffsets[line], out);
    return out;
  }
};

TEST(NamesBlock, PrepareMovesTextUpAndTerminatesLines) {
  const std::string text = "A.B\n.C\n";
  std::vector<char> out(text.size() + 1);
  EXPECT_EQ(PrepareNamesBlock(text.data(), static_cast<uint32_t>(text.size()), out.data()), 2u);
  EXPECT_EQ(std::string(out.data(), out.size()), std::string("\nA.B\0.C\0", 8));
}

TEST(NamesBlock, DisplaysCompressedAndAliasLines) {
  struct Case {
    const char* text;
    size_t line;
    const char* expected;
  } cases[] = {
      {"Alpha.Beta\n.Gamma\n..Delta\n", 0, "Alpha.Beta"},
      {"Alpha.Beta\n.Gamma\n..Delta\n", 1, "Alpha.Gamma"},
      {"Alpha.Beta\n.Gamma\n..Delta\n", 2, "Alpha.Gamma.Delta"},
      {"A.B\n.C\n..X\n", 2, "A.C.X"},
      // A "#" line shows the nearest line above it that does not start with "#"...
      {"Virus.One\n#alias\n#alias2\n", 2, "Virus.One"},
      // ...and is skipped when an earlier component is looked for.
      {"Family.Sub.One\n#x\n..Two\n", 2, "Family.Sub.Two"},
      // A "#" line with nothing above it has no name.
      {"#orphan\nA\n", 0, ""},
      // Running out of lines ends the expansion with what was built.
      {"..Lonely\n", 0, "Lonely"},
      // At most sixteen dots count; the rest stay part of the name.
      {"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q\n.................Z\n", 1, "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p..Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Prepared(c.text).Show(c.line), c.expected) << c.text << " line " << c.line;
  }
}

TEST(NamesBlock, NullOrOutsideEntryGivesEmptyName) {
  Prepared p("A.B\n");
  char out[kNameResultSize] = "junk";
  NamesDisplayName(p.block.data(), static_cast<uint32_t>(p.block.size() - 1), nullptr, out);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "junk");
  NamesDisplayName(p.block.data(), static_cast<uint32_t>(p.block.size() - 1), p.block.data() + 100, out);
  EXPECT_STREQ(out, "");
}

TEST(NamesBlock, LongNamesStayInsideTheResult) {
  std::string first(300, 'x');
  std::string text = first + "." + std::string(127, 'y') + "\n." + std::string(400, 'z') + "\n";
  std::string shown = Prepared(text).Show(1);
  EXPECT_LT(shown.size(), kNameResultSize);
  EXPECT_EQ(shown.substr(shown.size() - 400), std::string(400, 'z'));
}

TEST(NamesBlock, WrittenNamesDisplayAsGiven) {
  const std::vector<std::string> names = {
      "Demo.Appender.COM", "Demo.Appender.EXE", "Demo.Prepender", "Demo.Appender.COM", "Demo",
      "Other.Family.A.B.C", "Other.Family.A.D", "Other.X", "Single", "Demo.Appender.COM.v2"};
  std::string text, error;
  std::vector<uint32_t> offsets;
  uint32_t lines = 0;
  ASSERT_TRUE(WriteNamesBlock(names, text, offsets, lines, error)) << error;
  ASSERT_EQ(offsets.size(), names.size());
  EXPECT_EQ(lines, names.size() - 1);  // the repeated name shares its line
  EXPECT_EQ(offsets[3], offsets[0]);
  EXPECT_LT(text.size(), 120u);  // shared leading components are left out
  Prepared p(text);
  for (size_t i = 0; i < names.size(); ++i) {
    char out[kNameResultSize];
    NamesDisplayName(p.block.data(), static_cast<uint32_t>(p.block.size() - 1), p.block.data() + 1 + offsets[i], out);
    EXPECT_EQ(std::string(out), names[i]);
  }
}

TEST(NamesBlock, UnstorableNamesAreRefused) {
  for (const char* bad : {"", "#hash", "A..B", ".Lead", "Trail.", "Tab\there"}) {
    std::string text, error;
    std::vector<uint32_t> offsets;
    uint32_t lines;
    EXPECT_FALSE(WriteNamesBlock({bad}, text, offsets, lines, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
