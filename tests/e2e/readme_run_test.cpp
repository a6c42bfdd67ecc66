// The README's command blocks, run as written. Every block a reader is told to run is marked in the
// README with a "<!-- readme-test: NAME -->" line before it; blocks of one name run together, in order,
// from the top of a scratch copy of the checkout's build (the package, the host tools, the
// translations; for the demo block also scripts/demo, with the build already made). Every command
// other than the scanner's own must succeed, the exit codes the block prints must be the ones the
// README promises, and the key lines must show. The examples that need a terminal are run by
// tests/shell/readme_screen_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kMark[] = "<!-- readme-test: ";

// The marked blocks of the README by name: the indented lines after each mark, without their indent.
std::map<std::string, std::string> MarkedBlocks(const fs::path& readme) {
  std::map<std::string, std::string> blocks;
  std::ifstream in(readme);
  std::string line, name;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (line.rfind(kMark, 0) == 0) {
      name = line.substr(sizeof kMark - 1, line.find(" -->") - (sizeof kMark - 1));
      inBlock = false;
      continue;
    }
    if (name.empty()) continue;
    if (line.rfind("    ", 0) == 0) {
      inBlock = true;
      blocks[name] += line.substr(4) + "\n";
    } else if (!line.empty() || inBlock) {
      if (inBlock) name.clear();  // the block ended
    }
  }
  return blocks;
}

// The lines of output that hold nothing but a number: the exit codes the block's "echo $?" printed.
std::vector<int> PrintedCodes(const std::string& output) {
  std::vector<int> codes;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) codes.push_back(std::stoi(line));
  }
  return codes;
}

struct BlockCase {
  const char* name;
  std::vector<int> codes;             // the exit codes the block prints, in order (-1: any)
  std::vector<std::string> lines;     // texts the output must hold
  std::vector<std::string> files;     // files the block leaves in the top folder
  bool scripts = false;               // the checkout's scripts/demo, with the build already made
};

// scripts/demo in the scratch top, as the checkout has it, and a scripts/build that keeps the package
// the suite built (a build of its own would rebuild the checkout): the demo's scan and report run as
// written, its build step is the one already done.
void AddDemoScript(const fs::path& top, const fs::path& work) {
  fs::create_directories(work / "scripts");
  fs::copy_file(top / "scripts/demo", work / "scripts/demo");
  WriteHostFile(work / "scripts/build",
                "#!/bin/sh\necho \"build: package ready in $(cd \"$(dirname \"$0\")/..\" && pwd)/build/dist\"\n");
  fs::permissions(work / "scripts/build", fs::perms::owner_all);
}

TEST(ReadmeBlocks, EveryMarkedBlockRunsAsWritten) {
  const fs::path top = ZOR_SOURCE_DIR;
  if (!fs::exists(top / "build/dist/ZorDos32")) GTEST_SKIP() << "the package folder is made by scripts/build";
  const std::map<std::string, std::string> blocks = MarkedBlocks(top / "README.md");
  const BlockCase cases[] = {
      {"demo", {}, {"demo: ZorDos32 ended with exit code 4", "infected: EICAR-Test-File"}, {"build/demo/zordos32.rep"}, true},
      {"usage", {1, 0}, {"Usage: ZorDos32.exe [options] path"}, {}},
      {"specimens", {4, 6, 4}, {"disinfected: Demo.Appender.COM", "deleted: EICAR-Test-File", "Infected by virus: "}, {}},
      {"localisation", {}, {}, {"german.dlk", "german.dll"}},
      {"disks", {4, 4, 0}, {"Boot sector of drive a:\\", "disinfected: Demo.Boot.Sector", "a.img: "}, {}},
      {"memory", {5, 0}, {"disinfected: Demo.Resident"}, {}},
      {"archives", {4, -1, 4}, {"demo.zip/eicar.com", "demo.arj/app_com.com", "demo.eml/app_exe.exe"}, {}},
      {"parallel", {0}, {"zorparallel: "}, {"scan.rep", "scan.jsonl"}},
  };
  ASSERT_EQ(blocks.size(), sizeof cases / sizeof cases[0]) << "a marked block without its case here, or the reverse";
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = blocks.find(c.name);
    ASSERT_NE(block, blocks.end()) << "no block marked " << c.name;
    // A scratch top: its own copy of the package, the tools and translations of the checkout.
    ScratchFolder scratch("zorreadme");
    ASSERT_TRUE(scratch.Made());
    const fs::path work = scratch.path();
    fs::create_directories(work / "build/native");
    fs::create_directories(work / "tmp");
    fs::copy(top / "build/dist", work / "build/dist", fs::copy_options::recursive);
    fs::create_directory_symlink(ZOR_HOST_TOOLS_DIR, work / "build/native/tools");
    fs::create_directory_symlink(top / "translations", work / "translations");
    if (c.scripts) AddDemoScript(top, work);
    WriteHostFile(work / "block.sh", block->second);
    // Every failing command is named; only the scanner's own may fail (its code is the block's to print).
    const std::string command = "cd '" + work.string() + "' && TMPDIR='" + (work / "tmp").string() +
                                "' MTOOLS_SKIP_CHECK=1 bash -E -c 'trap \"echo readme-test: command failed: \\$BASH_COMMAND\" ERR; "
                                ". ./block.sh' > out.txt 2>&1 < /dev/null";
    std::system(command.c_str());
    const std::string output = ReadHostFile(work / "out.txt");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("readme-test: command failed: ", 0) != 0) continue;
      EXPECT_TRUE(line.find("ZorDos32") != std::string::npos || line.find("zorparallel") != std::string::npos)
          << line << "\n" << block->second << output;
    }
    std::vector<int> codes = PrintedCodes(output);
    for (size_t i = 0; i < codes.size() && i < c.codes.size(); ++i)
      if (c.codes[i] == -1) codes[i] = -1;  // a code the README leaves open
    EXPECT_EQ(codes, c.codes) << block->second << output;
    for (const std::string& text : c.lines) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    for (const std::string& file : c.files) EXPECT_TRUE(fs::exists(work / file)) << file << "\n" << output;
  }
}

}  // namespace
