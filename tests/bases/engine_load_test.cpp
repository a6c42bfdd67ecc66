// The reader inside the engine: a set file naming a built base is loaded by LoadBases, its module
// linked by the real linker (its public becomes visible), its records and buckets in place; a
// damaged base next to it is dropped with EV_BAD_BASE while the good one stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base_fixture.h"
#include "bases/linker.h"
#include "engine/base_file_ops.h"
#include "engine/engine.h"
#include "engine/load_bases.h"
#include "engine/public_symbols.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "tests/common/scratch_folder.h"

namespace {

std::vector<int> events;
int RecordEvent(int code, void*) {
  events.push_back(code);
  return 0;  // EV_VERIFY_FILE: intact
}

int Count(int code) { return static_cast<int>(std::count(events.begin(), events.end(), code)); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15], ' '};
  return hex;
}

class EngineLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformStartup("");
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.path();
    ASSERT_EQ(EngineCreate(), 1);
    InstallBaseFileOps();
    SetEngineEventFunction(RecordEvent);
    events.clear();
  }
  void TearDown() override {
    EngineRelease();
    SetBaseFileOps(nullptr, nullptr);
    SetEngineEventFunction(nullptr);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream((dir_ / name).string(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    std::string dos;
    EXPECT_TRUE(HostToDos((dir_ / name).string().c_str(), dos));
    return dos;
  }
  ScratchFolder scratch_{"zor-bases"};  // removed with the fixture
  std::filesystem::path dir_;
};

TEST_F(EngineLoad, SetOfAGoodAndADamagedBase) {
  std::string module = ReadAll(PROBE_MODULE_PATH);
  ASSERT_FALSE(module.empty());
  std::vector<uint8_t> good = basetest::BuildBase(
      "[module]\ntype = file\nlabel = probe\nbytes = " + HexOf(module) +
      "\n[file]\nname = Probe.Found\ncheck1 = 0x400 : E9 \"PROBE!!\"\ncheck2 = 0x800 : \"BODY\"\n"
      "[file]\nname = Probe.Called\ncheck1 = 0x400 : E9\nproc = probe\n");
  std::vector<uint8_t> bad = good;
  bad[basetest::Entry(bad, 1).dataOffset] ^= 1;
  Write("good.qbc", good);
  Write("bad.qbc", bad);
  std::vector<uint8_t> set = {'g', 'o', 'o', 'd', '.', 'q', 'b', 'c', '\r', '\n',
                              'b', 'a', 'd', '.', 'q', 'b', 'c', '\r', '\n'};
  std::string setPath = Write("QEB.SET", set);

  // The damaged base carries the same module: it must be dropped before its module is linked,
  // or its public would replace the good base's and vanish with it.
  ASSERT_EQ(LoadBases(setPath.c_str()), 1);
  EXPECT_EQ(Count(EV_BAD_BASE), 1);
  EXPECT_EQ(Count(EV_NOT_LINKED), 0);
  EXPECT_EQ(Count(EV_DUP_PUBLIC), 0);
  ASSERT_EQ(TheEngine->bases.size(), 1u);
  const Base& base = *TheEngine->bases[0];
  EXPECT_EQ(base.recordCounts[zorbase::kTypeFile], 2u);
  ASSERT_EQ(base.modules[zorbase::kTypeFile].size(), 1u);
  EXPECT_EQ(base.modules[zorbase::kTypeFile][0]->linked, 1u);
  // The module's public is in the engine's table and callable.
  const PublicSymbol* probe = FindPublic(*TheEngine, "_zor_fmt_probe_public");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(static_cast<uintptr_t>(probe->value))(), 0x5A);
  // Names are pointers now, and the long procedure-less record sits in its bucket.
  const zorbase::FileRecord* found = base.Record<zorbase::FileRecord>(zorbase::kTypeFile, 0);
  EXPECT_STREQ(base.RecordName(found->name), "Probe.Found");
  EXPECT_STREQ(base.RecordName(base.Record<zorbase::FileRecord>(zorbase::kTypeFile, 1)->name), ".Called");
  ASSERT_EQ(TheEngine->buckets[found->quickValue & 0xFFF].size(), 1u);
  EXPECT_EQ(TheEngine->buckets[found->quickValue & 0xFFF][0], found);
  EXPECT_EQ(TheEngine->loadStats.Records, 2u);
  EXPECT_STREQ(TheEngine->loadStats.CurrentPath, "");  // the dropped base took its path along

  // Loading again frees the first load first: the public goes with its module.
  events.clear();
  ASSERT_EQ(LoadBases(nullptr), 1);
  EXPECT_TRUE(TheEngine->bases.empty());
  EXPECT_EQ(FindPublic(*TheEngine, "_zor_fmt_probe_public"), nullptr);
}

}  // namespace
