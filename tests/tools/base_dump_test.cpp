// The dumper: what it lists for a built base, and that damaged bases never make it read astray.
#include <gtest/gtest.h>

#include "bases/base_layout.h"
#include "tools/base_definition.h"
#include "tools/base_dump.h"
#include "tools/base_writer.h"

using namespace zorbase;

namespace {

// Builds small bases in memory from definition text and checks how DumpBase reads them. Build
// takes the text through the parser and the writer, and its checks put the error text in the test
// log. One test looks for expected pieces of the listing. The other cuts the base short at each
// length and changes it byte by byte, looking at the status DumpBase returns.
std::vector<uint8_t> Build(const std::string& text) {
  BaseDefinition def;
  std::string error;
  std::vector<uint8_t> out;
  EXPECT_TRUE(ParseBaseDefinition(text, "d.def", def, error)) << error;
  EXPECT_TRUE(WriteBase(def, "d.def", out, error)) << error;
  return out;
}

const char* const kDemo = R"(
[base]
date = 2026-01-02
[module]
type = file
label = demo
bytes = 4C 01 00 00  00 00 00 00  14 00 00 00  01 00 00 00  00 00 00 00  "_decode" 00  00 00 00 00  01 00  20 00  02 00
[file]
name = Demo.Appender.COM
check1 = 0x400 : E9 "ZORDEMO"
proc = demo
[file]
name = Demo.Appender.EXE
check1 = 0x400 : "MZ"
[packer]
name = Pack.Toy
check1 = 0 : "TOY"
)";

TEST(BaseDump, ListsHeaderRecordsNamesAndSymbols) {
  std::vector<uint8_t> base = Build(kDemo);
  std::string out;
  ASSERT_EQ(DumpBase(base.data(), static_cast<uint32_t>(base.size()), out), kLayoutOk) << out;
  // The quick value is the first two check bytes with the low byte first: E9 and "Z" (0x5A) give
  // 0x5AE9. The 8 in "8@0x400" is E9 plus the seven letters of "ZORDEMO".
  for (const char* expected : {"header at 64: date 2026-01-02, 4 blocks",
                               "module 0 \"demo\"",
                               "symbol _decode                  section 1 value 0x0 class 2 function",
                               "file 0: \"Demo.Appender.COM\" mask 0xFF quick 0x5AE9 check1 8@0x400",
                               "proc 0",
                               "file 1: \"Demo.Appender.EXE\"",
                               "packer 0: \"Pack.Toy\"",
                               "name line 1 @18 \"..EXE\" = \"Demo.Appender.EXE\""}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
}

TEST(BaseDump, DamagedBasesAreReportedNotOverrun) {
  std::vector<uint8_t> base = Build(kDemo);
  // Every truncation loses the block table, which sits at the end.
  for (uint32_t len = 0; len < base.size(); ++len) {
    std::string out;
    EXPECT_NE(DumpBase(base.data(), len, out), kLayoutOk) << len;
  }
  // Every single-byte change either still reads or is reported; none may crash.
  for (size_t i = 0; i < base.size(); ++i) {
    std::vector<uint8_t> damaged = base;
    // XOR with a nonzero value changes the byte whatever it held, so no round tests an undamaged
    // base.
    damaged[i] ^= 0xA5;
    std::string out;
    int status = DumpBase(damaged.data(), static_cast<uint32_t>(damaged.size()), out);
    // The header lies at 64 because kDemo sets no "header" key; with one of its first four bytes
    // changed it must not be found.
    if (i >= 64 && i < 68) {
      EXPECT_EQ(status, kLayoutNoHeader) << i;
    }
  }
}

}  // namespace
