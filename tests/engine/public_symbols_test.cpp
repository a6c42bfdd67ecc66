// The public table: replacement of duplicates, common blocks, removal by owner and lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/public_symbols.h"
#include "tests/engine/event_log.h"

namespace {

class PublicTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EngineCreate(), 1); }
  void TearDown() override { EngineRelease(); }
  EventLog log;
  int moduleA = 0, moduleB = 0;  // stand-ins for two object modules (only their addresses count)
};

TEST_F(PublicTable, LaterDefinitionWinsAndDuplicateIsReportedOnce) {
  EXPECT_EQ(AddPublic(*TheEngine, "_shared", 0x1000, &moduleA, 0), 0x1000u);
  EXPECT_EQ(AddPublic(*TheEngine, "_shared", 0x2000, &moduleB, 0), 0x2000u);
  EXPECT_EQ(log.Count(EV_DUP_PUBLIC), 1);
  ASSERT_EQ(log.Codes().size(), 1u);
  EXPECT_EQ(log.events.back().text, "_shared");
  const PublicSymbol* p = FindPublic(*TheEngine, "_shared");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 0x2000u);
  EXPECT_EQ(p->owner, &moduleB);
  // Exactly one entry of that name is left.
  int n = 0;
  for (const PublicSymbol* q : TheEngine->publics) n += std::strcmp(q->name, "_shared") == 0;
  EXPECT_EQ(n, 1);
}

TEST_F(PublicTable, ReplacingAZeroValueSendsNoEvent) {
  AddPublic(*TheEngine, "_late", 0, &moduleA, 0);
  AddPublic(*TheEngine, "_late", 0x3000, &moduleB, 0);
  EXPECT_EQ(log.Count(EV_DUP_PUBLIC), 0);
}

TEST_F(PublicTable, LookupIsExactAndCaseSensitive) {
  AddPublic(*TheEngine, "_decodeX", 0x10, &moduleA, 0);
  EXPECT_EQ(LookUpPublic(*TheEngine, "_decodex", false), 0u);
  EXPECT_EQ(LookUpPublic(*TheEngine, "_decode", false), 0u);
  EXPECT_EQ(LookUpPublic(*TheEngine, "_decodeX", false), 0x10u);
  EXPECT_EQ(LookUpPublic(*TheEngine, "_decodeX", true), 0x10u);
  EXPECT_EQ(FindPublic(*TheEngine, "_decodeX"), nullptr);
}

TEST_F(PublicTable, CommonBlockGetsOwnStorageHoldingTheValue) {
  uint32_t addr = AddPublic(*TheEngine, "_table", 0x55AA, &moduleA, 64);
  ASSERT_NE(addr, 0u);
  uint32_t first = 0;
  std::memcpy(&first, reinterpret_cast<void*>(static_cast<uintptr_t>(addr)), 4);
  EXPECT_EQ(first, 0x55AAu);
  // A second module naming the same block shares its storage instead of freeing it under the first.
  EXPECT_EQ(AddPublic(*TheEngine, "_table", 0, &moduleB, 32), addr);
  EXPECT_EQ(log.Count(EV_DUP_PUBLIC), 0);
  // A tiny block still holds the whole initial word.
  uint32_t tiny = AddPublic(*TheEngine, "_flag", 0x01020304, &moduleA, 1);
  ASSERT_NE(tiny, 0u);
  std::memcpy(&first, reinterpret_cast<void*>(static_cast<uintptr_t>(tiny)), 4);
  EXPECT_EQ(first, 0x01020304u);
}

TEST_F(PublicTable, RemovingAModulesPublicsKeepsTheRest) {
  const size_t exports = TheEngine->publics.size();
  AddPublic(*TheEngine, "_a1", 1, &moduleA, 0);
  AddPublic(*TheEngine, "_b1", 2, &moduleB, 0);
  AddPublic(*TheEngine, "_a2", 3, &moduleA, 16);
  RemovePublicsOf(*TheEngine, &moduleA);
  EXPECT_EQ(FindPublic(*TheEngine, "_a1"), nullptr);
  EXPECT_EQ(FindPublic(*TheEngine, "_a2"), nullptr);
  EXPECT_NE(FindPublic(*TheEngine, "_b1"), nullptr);
  EXPECT_EQ(TheEngine->publics.size(), exports + 1);
  // The engine's own exports have no owner and survive any module's removal.
  RemovePublicsOf(*TheEngine, nullptr);
  EXPECT_NE(FindPublic(*TheEngine, "_Page_A"), nullptr);
}

TEST_F(PublicTable, ModuleCanReplaceAnEngineExport) {
  AddPublic(*TheEngine, "_Printf", 0x4444, &moduleA, 0);
  EXPECT_EQ(log.Count(EV_DUP_PUBLIC), 1);
  EXPECT_EQ(FindPublic(*TheEngine, "_Printf")->value, 0x4444u);
}

}  // namespace
