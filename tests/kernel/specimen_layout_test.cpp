// The specimens can be cured back to their originals: applying each family's cure method, with the
// parameters of its record, at the entry the kernel presents its body at gives the clean original
// byte for byte. This is the property the disinfection relies on.
#include <gtest/gtest.h>

#include <algorithm>

#include "basesrc/kernel/entry_model.h"
#include "kernel_fixture.h"
#include "tools/specimens/demo_specimens.h"

namespace {

struct Cure {
  const char* file;
  uint32_t method, p1, p2, p3;  // as in the family's record in demo.def
};

const Cure kCures[] = {
    {"app_com.com", ZOR_CURE_APPENDED, zorspec::kAppenderComSaved, 3, 0},
    {"app_mod.com", ZOR_CURE_APPENDED, zorspec::kAppenderComSaved, 3, 0},
    {"app_exe.exe", ZOR_CURE_APPENDED, zorspec::kAppenderExeSaved, zorspec::kAppenderExeSavedSize, 0},
    {"prep_com.com", ZOR_CURE_PREPENDED, zorspec::kPrependerBody, 0, 0},
    {"prep_long.com", ZOR_CURE_PREPENDED, zorspec::kLongPrependerBody, 0, 0},
};

// A body starts with the end-program stub and the marker.
bool BodyAt(const Bytes& b, uint32_t at) {
  const uint8_t start[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21, 'Z', 'O', 'R', 'D', 'E', 'M', 'O'};
  return at + sizeof start <= b.size() && std::equal(start, start + sizeof start, b.begin() + at);
}

class SpecimenLayout : public KernelFixture {};

TEST_F(SpecimenLayout, CuringAtThePresentedEntryGivesTheOriginalBack) {
  for (const Cure& c : kCures) {
    SCOPED_TRACE(c.file);
    const auto all = zorspec::AllSpecimens();
    auto s = std::find_if(all.begin(), all.end(), [&](const zorspec::Specimen& x) { return x.file == c.file; });
    ASSERT_NE(s, all.end());
    Bytes cured = s->infected;
    if (c.method == ZOR_CURE_APPENDED) {
      Open(c.file, s->infected);
      std::vector<Entry> entries = Entries();
      auto body = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return BodyAt(s->infected, e.offset); });
      ASSERT_NE(body, entries.end()) << "no entry at the body";
      uint32_t entry = body->offset;
      ASSERT_LE(entry + c.p1 + c.p2, cured.size());
      std::copy(cured.begin() + entry + c.p1, cured.begin() + entry + c.p1 + c.p2, cured.begin());
      cured.resize(entry - c.p3);
    } else {
      cured.erase(cured.begin(), cured.begin() + c.p1);
    }
    EXPECT_TRUE(cured == s->clean) << "the cured file differs from the original";
  }
}

TEST_F(SpecimenLayout, CleanProgramsArePlausibleDosPrograms) {
  Bytes exe = zorspec::CleanExe();
  ASSERT_GE(exe.size(), 0x1Cu);
  uint32_t pages = exe[4] | exe[5] << 8, last = exe[2] | exe[3] << 8;
  EXPECT_EQ(last ? (pages - 1) * 512 + last : pages * 512, exe.size()) << "page counts give the file length";
  EXPECT_EQ(exe.size() % 16, 0u);
  Open("hello.exe", exe);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{0, ZOR_SUB_MZ_HEADER}, {0x20, ZOR_SUB_MZ_ENTRY}}));
  Open("hello.com", zorspec::CleanCom());
  EXPECT_EQ(Entries(), (std::vector<Entry>{{0, ZOR_SUB_COM}}));
}

}  // namespace
