// The base definition format: byte lists, computed record fields, and errors that name the line.
#include <gtest/gtest.h>

#include "bases/base_format.h"
#include "bases/check_sum.h"
#include "tools/base_definition.h"
#include "tools/base_writer.h"

using namespace zorbase;

namespace {

// Feeds small definition texts to ParseByteList, ParseBaseDefinition and WriteBase and compares
// the bytes, record images or error messages that come back. Parsing reports mistakes in the text
// itself, while WriteBase takes a definition that parsed well and reports what shows only when
// records and modules are put together, such as a procedure label without a fitting module. The
// writer cases therefore require a successful parse first.
TEST(ByteList, HexQuotedAndWild) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> wild;
  } cases[] = {
      {"E9 00 0x1f", {0xE9, 0x00, 0x1F}, {0, 0, 0}},
      {"\"MZ\" 90", {'M', 'Z', 0x90}, {0, 0, 0}},
      {"\"a\\\"b\\\\\\x41\\0\\n\"", {'a', '"', 'b', '\\', 'A', 0, '\n'}, {0, 0, 0, 0, 0, 0, 0}},
      {"E9 ?? ??, 90", {0xE9, 0, 0, 0x90}, {0, 1, 1, 0}},
      {"\"semi ; colon # hash\"", {'s', 'e', 'm', 'i', ' ', ';', ' ', 'c', 'o', 'l', 'o', 'n', ' ', '#', ' ', 'h', 'a', 's', 'h'}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes, wild;
    std::string error;
    ASSERT_TRUE(ParseByteList(c.text, bytes, &wild, error)) << c.text << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.text;
    // An empty expected list means the flags are not compared, as for the long quoted text.
    if (!c.wild.empty()) {
      EXPECT_EQ(wild, c.wild) << c.text;
    }
  }
  // In order: a single digit, no hex digits, three digits, an unclosed quote, an unknown escape,
  // and \x with one digit instead of two.
  for (const char* bad : {"E", "GG", "123", "\"open", "\"\\q\"", "\"\\x4\""}) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ParseByteList(bad, bytes, nullptr, error)) << bad;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(ParseByteList("??", bytes, nullptr, error)) << "wild bytes only where allowed";
}

TEST(BaseDefinition, ComputesChecksFromBytes) {
  BaseDefinition def;
  std::string error;
  ASSERT_TRUE(ParseBaseDefinition(R"(
; a comment
[base]
date = 2025-02-28   # trailing comment
pack = no
header = 128
[file]
name = "Quoted.Name"
check1 = 0x400 : 41                ; one byte: the quick value is the byte
check2 = 0x10 : "abc"
[file]
name = X.Y
check1 = 0x800 : 4D 5A
[analyser]
name = H.Only
check1 = 0x400 : 12 34
quick = 0
)", "t.def", def, error)) << error;
  EXPECT_EQ(def.year, 2025);
  EXPECT_EQ(def.month, 2);
  EXPECT_EQ(def.day, 28);
  EXPECT_FALSE(def.pack);
  EXPECT_EQ(def.headerOffset, 128u);
  ASSERT_EQ(def.records.size(), 3u);
  const FileRecord* a = reinterpret_cast<const FileRecord*>(def.records[0].image.data());
  EXPECT_EQ(def.records[0].name, "Quoted.Name");
  // The unary plus hands gtest a promoted copy, so a byte-sized field prints as a number and no
  // reference to the record field is bound.
  EXPECT_EQ(+a->length1, 1);
  EXPECT_EQ(+a->quickValue, 0x41);
  // The single byte 41 is fully covered by the quick value, which leaves the checksum 0.
  EXPECT_EQ(+a->checkSum1, 0u);
  EXPECT_EQ(+a->length2, 3);
  EXPECT_EQ(+a->offset2, 0x10);
  // A literal value, so the checksum of "abc" is pinned without relying on CheckSum, which is used
  // for the last record.
  EXPECT_EQ(+a->checkSum2, 0x616260u);
  EXPECT_EQ(+a->subTypeMask, 0xFF);  // applies to every sub-type unless a mask is given
  const FileRecord* b = reinterpret_cast<const FileRecord*>(def.records[1].image.data());
  // The two bytes 4D 5A are read low byte first, giving 0x5A4D.
  EXPECT_EQ(+b->quickValue, 0x5A4D);
  EXPECT_EQ(+b->offset1, 0x800);
  // A code-analyser record with quick value 0 is checked by its checksum alone, whatever its length.
  const ShortRecord* h = reinterpret_cast<const ShortRecord*>(def.records[2].image.data());
  EXPECT_EQ(+h->quickValue, 0);
  // With "quick = 0" both bytes go into the checksum; in the second record above, two bytes went
  // into the quick value instead.
  const uint8_t two[] = {0x12, 0x34};
  EXPECT_EQ(+h->checkSum1, CheckSum(two, 2));
}

TEST(BaseDefinition, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expected;  // start of the error message
  } cases[] = {
      {"[file]\nname = A\ncheck1 = 0x400 E9\n", "t.def:3: \"check1\" needs"},
      {"[file]\ncheck1 = 0x400 : E9\n", "t.def:1: [file] needs a \"name\""},
      {"[file]\nname = A\nname = B\n", "t.def:3: key \"name\" given twice"},
      {"[file]\nname = A\ncolour = red\n", "t.def:3: key \"colour\" not known"},
      {"[virus]\n", "t.def:1: unknown section"},
      {"name = A\n", "t.def:1: key outside a section"},
      {"[file\n", "t.def:1: section header"},
      {"[base]\ndate = 2025-13-01\n", "t.def:2: \"date\""},
      {"[base]\nheader = 100\n", "t.def:2: \"header\" is 64, 128 or 144"},
      {"[jump]\ncode = " "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
       "t.def:2: \"code\" needs 1 to 64 bytes"},
      {"[memory]\nname = M\nwrite = 0x10 : 01 02 03 04 05 06\n", "t.def:3: \"write\" needs"},
      {"[analyser]\nname = A\ncheck1 = 0 : 01\ncheck2 = 0 : 02\n", "t.def:4: an [analyser] record has no"},
      {"[knowngood]\nname = A\ncheck1 = 0 : 01\n", "t.def:1: a [knowngood] record needs"},
      {"[file]\nname = A\ncure = 1 2 3\n", "t.def:3: \"cure\" needs 6 numbers"},
      {"[sector]\nname = A\ncureA = 0x100 0 0 0\n", "t.def:3: selector and last parameter"},
      {"[module]\ntype = file\nlabel = m\n", "t.def:1: [module] needs exactly one of"},
      {"[module]\ntype = file\nlabel = m\nbytes = 4C 01\n[module]\ntype = file\nlabel = m\nbytes = 4C 01\n",
       "t.def:5: module label \"m\" used twice"},
  };
  for (const Case& c : cases) {
    BaseDefinition def;
    std::string error;
    EXPECT_FALSE(ParseBaseDefinition(c.text, "t.def", def, error)) << c.text;
    // Only the start of the message is compared, so the wording after it may change without
    // breaking the test.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}

TEST(BaseWriter, ErrorsNameTheRecordOrModule) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[file]\nname = A\nproc = nowhere\n", "t.def:1: no module labelled \"nowhere\""},
      // A module of another record type does not serve a file record.
      {"[module]\ntype = packer\nlabel = p\nbytes = 4C 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
       "[file]\nname = A\nproc = p\n",
       "t.def:5: no module labelled \"p\""},
      {"[module]\ntype = file\nlabel = m\nbytes = 64 86 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
       "t.def:1: module \"m\" is not an i386 COFF object"},
      {"[file]\nname = Bad..Name\n", "t.def: name \"Bad..Name\""},
      {"[raw]\nbytes = 01\nproc = 1\n", "t.def:1: this record type has no procedure"},
  };
  for (const Case& c : cases) {
    BaseDefinition def;
    std::string error;
    std::vector<uint8_t> out;
    // Has to succeed, so that the error compared below comes from WriteBase and not from the
    // parser.
    ASSERT_TRUE(ParseBaseDefinition(c.text, "t.def", def, error)) << error;
    EXPECT_FALSE(WriteBase(def, "t.def", out, error)) << c.text;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}

}  // namespace
