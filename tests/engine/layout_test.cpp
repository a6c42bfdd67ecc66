// The exported symbol table: its order, and every data symbol pointing at its work-area field.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/public_symbols.h"
#include "tests/engine/event_log.h"

namespace {

// Checks the engine as it stands right after EngineCreate, through the globals TheEngine and
// TheWorkArea. The fixture gives each of its tests a fresh engine and releases it afterwards, so
// the symbol and checksum tests read a table to which no base has added anything. The lifecycle
// tests do without the fixture, because they are about having no engine and about replacing one,
// and manage the engine themselves.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EngineCreate(), 1); }
  void TearDown() override { EngineRelease(); }
};

// Symbol values are 32 bits wide, so a pointer is cut to its low 32 bits before it is compared
// with one.
uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(EngineFixture, ExportsComeFirstInTheirFixedOrder) {
  const char* expected[] = {
      "_Header", "_Page_C", "_Page_A", "_Page_B", "_Page_E", "_Full_Name", "_Name", "_Ext", "_Zip_Name",
      "_Object_Type", "_Sub_Type", "_Disk", "_Drive", "_RFlags", "_File_Length", "_Area_Owner",
      "_Printf", "_Check_Sum", "__DoJump", "__Read", "__Write", "__Seek", "__Ch_Size", "__Read_13",
      "__Write_13", "__Read_25", "__Write_26", "__LSeek", "__Copy_P_File", "__P_Read", "__P_Seek",
      "__V_Read", "__V_Write", "__V_Seek", "__S_Save", "__S_Load", "__CheckExt", "__Rotate",
      "__NextVolume", "_New", "_Delete", "_P_N", "_AFlags", "_Disk_Max_CX", "_Disk_Max_DH",
      "_Get_Sector_Image", "_Peek", "_Poke", "_SavePages"};
  const size_t n = sizeof expected / sizeof expected[0];
  // The size is asserted before the loop, since a shorter table would make publics[i] read past
  // its end.
  ASSERT_EQ(TheEngine->publics.size(), n);
  ASSERT_EQ(static_cast<size_t>(EngineExportCount()), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_STREQ(TheEngine->publics[i]->name, expected[i]) << "entry " << i;
    EXPECT_EQ(TheEngine->publics[i]->owner, nullptr);
    EXPECT_NE(TheEngine->publics[i]->value, 0u) << expected[i];
  }
}

TEST_F(EngineFixture, DataSymbolsAreWorkAreaFields) {
  WorkArea* wa = TheWorkArea;
  ASSERT_EQ(wa, TheEngine->workArea);
  struct { const char* name; const void* field; } cases[] = {
      {"_Header", wa->Header},           {"_Page_A", wa->Page_A},       {"_Page_B", wa->Page_B},
      {"_Page_E", wa->Page_E},           {"_Page_C", wa->Page_C},       {"_Full_Name", wa->Full_Name},
      {"_Name", &wa->Name},              {"_Ext", &wa->Ext},            {"_Zip_Name", wa->Zip_Name},
      {"_Object_Type", &wa->Object_Type}, {"_Sub_Type", &wa->Sub_Type}, {"_Disk", &wa->Disk},
      {"_Drive", &wa->Drive},            {"_RFlags", &wa->RFlags},      {"_File_Length", &wa->File_Length},
      {"_Area_Owner", &wa->Area_Owner},  {"_P_N", &wa->P_N},            {"_AFlags", &wa->AFlags},
      {"_Disk_Max_CX", &wa->Disk_Max_CX}, {"_Disk_Max_DH", &wa->Disk_Max_DH},
  };
  const uint8_t* base = reinterpret_cast<const uint8_t*>(wa);
  for (const auto& c : cases) {
    const PublicSymbol* p = FindPublic(*TheEngine, c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->value, Addr(c.field)) << c.name;
    // One unsigned comparison covers both ends: a field below the base gives a negative
    // difference, which becomes a huge size_t and fails too.
    EXPECT_LT(static_cast<size_t>(static_cast<const uint8_t*>(c.field) - base), sizeof(WorkArea));
  }
  // The offsets base records address are fixed by the format.
  EXPECT_EQ(FindPublic(*TheEngine, "_RFlags")->value - Addr(wa), 0x9615u);
  // Moving, adding or resizing a field between the two shifts this offset: _AFlags must stay
  // 0x9836 - 0x9615 = 0x221 bytes after _RFlags.
  EXPECT_EQ(FindPublic(*TheEngine, "_AFlags")->value - Addr(wa), 0x9836u);
}

TEST_F(EngineFixture, CheckSumServiceMatchesTheFormat) {
  using CheckSumFn = uint32_t (*)(const void*, uint32_t);
  auto sum = reinterpret_cast<CheckSumFn>(static_cast<uintptr_t>(FindPublic(*TheEngine, "_Check_Sum")->value));
  // The first four bytes fold in by bytes, the rest by single bits.
  struct { const char* bytes; uint32_t expected; } cases[] = {
      {"", 0u}, {"a", 0x61u}, {"abc", 0x616260u}, {"abcdef", 0xE50F0ADDu},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0x0F0007F8u},
  };
  // The length comes from strlen, so a case cannot hold a zero byte. The 0xFF row would expose
  // bytes read as signed char and sign-extended.
  for (const auto& c : cases) EXPECT_EQ(sum(c.bytes, static_cast<uint32_t>(std::strlen(c.bytes))), c.expected) << c.bytes;
}

TEST(EngineLifecycle, EntryPointsAnswerZeroWithoutAnEngine) {
  // The answer is ignored here because an engine may or may not be left over; the release further
  // down must then answer 0.
  EngineRelease();
  ScanObject o{};
  EXPECT_EQ(ProcessObject(&o), 0);
  EXPECT_EQ(SetStopFlag(1), 0);
  EXPECT_EQ(SetUserMasks("*.COM"), 0);
  EXPECT_EQ(SetExcludeMasks("*.COM"), 0);
  EXPECT_EQ(SetListNames(1), 0);
  EXPECT_EQ(LoadBases("X.SET"), 0);
  EXPECT_EQ(EngineRelease(), 0);
  EXPECT_EQ(TheEngine, nullptr);
  EXPECT_EQ(TheWorkArea, nullptr);
}

TEST(EngineLifecycle, CreateTwiceReplacesTheEngine) {
  ASSERT_EQ(EngineCreate(), 1);
  EXPECT_EQ(SetUserMasks("*.exe"), 1);
  // No release comes between the two calls. The mask set on the first engine must be gone, and the
  // single release at the end still finds an engine and answers 1.
  ASSERT_EQ(EngineCreate(), 1);
  EXPECT_TRUE(TheEngine->userMasks.empty());
  EXPECT_NE(TheEngine->buckets, nullptr);
  EXPECT_EQ(EngineRelease(), 1);
}

}  // namespace
