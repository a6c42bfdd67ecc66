// zorspecimens run as the build runs it: every specimen and clean original written with exactly the
// builders' bytes, the manifest naming each one, and failures reported by the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

#include "tests/common/scratch_folder.h"
#include "tools/specimens/demo_specimens.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunTool(const std::string& args) {
  int status = std::system((std::string(ZORSPECIMENS_PATH) + " " + args + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpecimensTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.path();
  }
  void TearDown() override {
  }
  ScratchFolder scratch_{"zor-spectool"};  // removed with the fixture
  fs::path dir_;
};

TEST_F(SpecimensTool, WritesEverySpecimenItsOriginalAndTheManifest) {
  fs::path out = dir_ / "specimens";
  ASSERT_EQ(RunTool(out.string()), 0);
  std::string manifest;
  for (const zorspec::Specimen& s : zorspec::AllSpecimens()) {
    SCOPED_TRACE(s.file);
    EXPECT_EQ(ReadAll(out / s.file), std::string(s.infected.begin(), s.infected.end()));
    if (s.clean.empty()) {
      EXPECT_FALSE(fs::exists(out / "clean" / s.file));
    } else {
      EXPECT_EQ(ReadAll(out / "clean" / s.file), std::string(s.clean.begin(), s.clean.end()));
    }
    manifest += s.file + "\t" + zorspec::FindingText(s.finding) + "\t" + s.name + "\t" +
                zorspec::CureText(s.cure) + "\n";
  }
  EXPECT_EQ(ReadAll(out / "specimens.txt"), manifest);
  // Run again over the same folder: the files are replaced, not appended to.
  ASSERT_EQ(RunTool(out.string()), 0);
  EXPECT_EQ(ReadAll(out / "specimens.txt"), manifest);
}

TEST_F(SpecimensTool, FailuresEndWithANonZeroStatus) {
  EXPECT_EQ(RunTool(""), 2) << "no folder: usage";
  std::ofstream(dir_ / "plain") << "a file where the folder should be";
  EXPECT_EQ(RunTool((dir_ / "plain" / "sub").string()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "plain" / "sub" / "specimens.txt"));
}

}  // namespace
