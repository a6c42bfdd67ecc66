// basebuild and basedump as programs: a definition with a compiled module in, a base out, its
// listing back; bad input gives exit status 1, a message naming the line, and no output file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs the two tools as child processes on files in a temporary folder and checks exit status,
// printed text and the files left behind. Each test makes a TempFolder, writes its input with File
// and passes command lines to RunTool. The folder is removed with its contents when the test's
// scope ends, also after a failed ASSERT.
struct TempFolder {
  std::string path;
  TempFolder() {
    char pattern[] = "/tmp/zor_basetools_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string File(const std::string& name, const std::string& text) const {
    std::string p = path + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a tool opens it.
    std::ofstream(p) << text;
    return p;
  }
};

// Runs a command with no input; returns its exit status and what it printed (both streams).
int RunTool(const std::string& command, std::string& output) {
  FILE* p = popen((command + " </dev/null 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  output.clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int status = pclose(p);
  // A command that did not exit normally gives -1, which no exit status equals, so a crash cannot
  // pass for an expected failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(BaseTools, BuildThenDumpARealModule) {
#ifndef DEMO_MODULE_PATH
  GTEST_SKIP() << "i686-w64-mingw32-gcc not installed";
#else
  TempFolder dir;
  std::string def = dir.File("demo.def", std::string(R"(
[base]
date = 2026-12-21
[module]
type = file
label = demo
object = )") + DEMO_MODULE_PATH + R"(
[file]
name = Demo.Appender.COM
check1 = 0x400 : E9 "ZOR"
check2 = 0x800 : "DEMO BODY"
proc = demo
)");
  std::string out;
  ASSERT_EQ(RunTool(std::string(BASEBUILD_PATH) + " " + def + " -o " + dir.path + "/demo.qbc", out), 0) << out;
  ASSERT_EQ(RunTool(std::string(BASEDUMP_PATH) + " " + dir.path + "/demo.qbc", out), 0) << out;
  // The C sources say decode, cure and Page_A; 32-bit Windows objects put an underscore before C
  // names. 0x14C is the COFF machine number of i386.
  for (const char* expected : {"_decode", "_cure", "_Page_A", "\"Demo.Appender.COM\"", "machine 0x14C"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
#endif
}

TEST(BaseTools, BadInputFailsCleanly) {
  TempFolder dir;
  std::string out;
  std::string def = dir.File("bad.def", "[file]\nname = A\ncheck1 = 0x400 : ZZ\n");
  EXPECT_EQ(RunTool(std::string(BASEBUILD_PATH) + " " + def + " -o " + dir.path + "/bad.qbc", out), 1);
  // The bad bytes are on the third line, and the message must name that line although the section
  // began on the first.
  EXPECT_NE(out.find("bad.def:3:"), std::string::npos) << out;
  EXPECT_FALSE(Exists(dir.path + "/bad.qbc"));
  // The ".part" name is checked too, so that a half-written output left behind is noticed.
  EXPECT_FALSE(Exists(dir.path + "/bad.qbc.part"));

  std::string missing = dir.File("missing.def", "[module]\ntype = file\nlabel = m\nobject = nothere.o\n");
  EXPECT_EQ(RunTool(std::string(BASEBUILD_PATH) + " " + missing + " -o " + dir.path + "/m.qbc", out), 1);
  EXPECT_NE(out.find("missing.def:1: module object \"nothere.o\" not found"), std::string::npos) << out;

  std::string junk = dir.File("junk.qbc", std::string(200, 'x'));
  EXPECT_EQ(RunTool(std::string(BASEDUMP_PATH) + " " + junk, out), 1);
  EXPECT_NE(out.find("no header"), std::string::npos) << out;
  EXPECT_EQ(RunTool(std::string(BASEBUILD_PATH), out), 2);
}

}  // namespace
