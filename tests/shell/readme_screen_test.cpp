// The README's examples that need a terminal, run as written on a tmux screen of the test's own. A
// block marked "<!-- readme-screen-test: NAME -->" runs from the top of a scratch folder that holds a
// copy of the package (build/dist); the keys of its case lead it to its end.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

// The indented lines of the README block marked with this name, without their indent.
std::string MarkedScreenBlock(const std::string& name) {
  std::ifstream in(fs::path(ZOR_SOURCE_DIR) / "README.md");
  const std::string mark = "<!-- readme-screen-test: " + name + " -->";
  std::string line, block;
  bool marked = false;
  while (std::getline(in, line)) {
    if (line == mark) {
      marked = true;
    } else if (marked && line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (marked && !block.empty()) {
      break;
    }
  }
  return block;
}

// The launcher example: the shell opens on the named folder, "Scan now" runs the scanner on it (the
// package's own files: nothing found) and the launcher ends with the scanner's status.
using ReadmeScreens = ScreenTest;

TEST_F(ReadmeScreens, TheLauncherExampleScansTheFolderItNames) {
  const fs::path dist = ScreenSession::PackageFolder();
  if (!fs::exists(dist / "zorshell-scan")) GTEST_SKIP() << "the package folder is made by scripts/build";
  std::string block = MarkedScreenBlock("zorshell-scan");
  ASSERT_NE(block, "") << "no README block marked zorshell-scan";
  ASSERT_EQ(block.find('\n'), block.size() - 1) << "one command line expected:\n" << block;
  block.pop_back();
  ScreenSession s("");
  fs::create_directories(fs::path(s.folder()) / "build");
  fs::copy(dist, fs::path(s.folder()) / "build/dist", fs::copy_options::recursive);
  // In a subshell, so that the block's "cd" leaves the session's exit status where it is looked for.
  ASSERT_TRUE(s.StartCommand("(" + block + ")"));
  std::string dosFolder = "C:" + (fs::path(s.folder()) / "build/dist").string();
  for (char& c : dosFolder) c = c == '/' ? '\\' : c;
  s.Run({
      {{}, {"Start scanner", "Location"}},
      {{"M-s"}, {"Scan now"}},
      {{"Enter"}, {"Current object: " + dosFolder, "Scan process completed."}},
  });
  EXPECT_EQ(s.WaitForExit(10000), 0) << s.Screen();  // the scanner's status: nothing found
  const std::string profile = s.ReadFile("build/dist/ZORSCAN.PRF");
  EXPECT_NE(profile.find(dosFolder), std::string::npos) << profile;
}

}  // namespace
