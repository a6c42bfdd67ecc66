// End-to-end runs with the shipped bases: the virus list, a changed byte in any base or in the
// program itself, and the detections of the test file and the demo families.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "tests/e2e/package_fixture.h"

namespace {

class BasesRun : public PackageFixture {
 protected:
  // Flips one byte of a package file at offset (from the end when negative).
  void ChangeByte(const std::string& name, long offset) const {
    std::fstream file(folder_ / name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const long size = static_cast<long>(file.tellg());
    const long at = offset >= 0 ? offset : size + offset;
    file.seekg(at);
    char c = 0;
    file.get(c);
    file.seekp(at);
    file.put(static_cast<char>(c ^ 0x01));
  }
  std::vector<std::string> Bases() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == ".qbc") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BasesRun, VirusListNamesEveryRecord) {
  ASSERT_EQ(Run({"/VL", "/Y"}), 1);
  const std::string out = Output();
  // On the console the tab after the base path is expanded to blanks.
  const std::regex nameLine(R"(\.qbc +\S[^\r\n]*\r\n)");
  const long lines = std::distance(std::sregex_iterator(out.begin(), out.end(), nameLine), std::sregex_iterator());
  const size_t known = out.find("Known records: ");
  ASSERT_NE(known, std::string::npos) << out;
  EXPECT_EQ(lines, std::strtol(out.c_str() + known + 15, nullptr, 10)) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(eicar\.qbc +EICAR-Test-File\r\n)"))) << out;

  ASSERT_EQ(Run({"/VL=C:\\names.txt", "/Y"}), 1);
  const std::string file = Read("names.txt");
  EXPECT_NE(file.find("EICAR-Test-File\r\n"), std::string::npos) << file;
  EXPECT_EQ(Output().find("EICAR-Test-File"), std::string::npos);  // the list went to the file only
}

TEST_F(BasesRun, OneChangedByteInAnyBaseIsReported) {
  Write("t/a.txt", "clean");
  Write("ext.prf", "[Object]\r\nNames=\r\n[Customize]\r\nUseExtendedExitCode=Yes\r\n");
  const std::vector<std::string> bases = Bases();
  ASSERT_GE(bases.size(), 3u);
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    const fs::path saved = folder_ / (base + ".good");
    fs::copy_file(folder_ / base, saved, fs::copy_options::overwrite_existing);
    ChangeByte(base, 80);  // inside the header area, far from the signature records
    const int code = Run({"/F=ext.prf", "/Y", "C:\\t"});
    EXPECT_NE(Output().find(base + " was corrupted"), std::string::npos) << Output();
    EXPECT_EQ(code & 128, 128) << code;
    fs::copy_file(saved, folder_ / base, fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(Run({"/F=ext.prf", "/Y", "C:\\t"}), 0) << Output();  // intact again
}

// A base the set file names that is not there: the run goes on with the others, says so, and the extended
// exit code tells a batch file that bases were missing, as it does for a damaged one.
TEST_F(BasesRun, AMissingBaseIsSaidAndGivesTheMissingBit) {
  Write("t/a.txt", "clean");
  Write("ext.prf", "[Object]\r\nNames=\r\n[Customize]\r\nUseExtendedExitCode=Yes\r\n");
  const std::vector<std::string> bases = Bases();
  const auto other = std::find_if(bases.begin(), bases.end(), [](const std::string& b) { return b != "kernel.qbc"; });
  ASSERT_NE(other, bases.end());
  fs::rename(folder_ / *other, folder_ / (*other + ".away"));
  const int code = Run({"/F=ext.prf", "/Y", "C:\\t"});
  EXPECT_NE(Output().find("Can't open file"), std::string::npos) << Output();
  EXPECT_EQ(code, 64) << Output();
  fs::rename(folder_ / (*other + ".away"), folder_ / *other);
  EXPECT_EQ(Run({"/F=ext.prf", "/Y", "C:\\t"}), 0) << Output();
}

TEST_F(BasesRun, ChangedProgramAsksWhetherItIsDamaged) {
  // A byte of the compiler's note in the program file: not loaded, but signed.
  std::ifstream in(program_, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t note = image.find("GCC: (");
  ASSERT_NE(note, std::string::npos);
  ChangeByte("ZorDos32", static_cast<long>(note + 2));
  Write("t/a.txt", "clean");
  Run({"C:\\t"});
  EXPECT_NE(Output().find("ZorDos32.exe has been damaged or infected by unknown virus!"), std::string::npos)
      << Output();
}

// The self-check hashes the whole program at each start: the package's copy carries code and data, its
// debug information stays in the build beside the full executable.
TEST_F(BasesRun, PackagedProgramCarriesNoDebugInformation) {
  auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string packaged = contents(program_);
  EXPECT_EQ(packaged.find(".debug_info"), std::string::npos);
  EXPECT_NE(packaged.find("ZorDos32.debug"), std::string::npos) << "the debug link names the build's file";
  EXPECT_NE(contents(fs::path(ZOR_BUILD_DIR) / "scanner" / "ZorDos32.debug").find(".debug_info"), std::string::npos);
  Write("t/a.txt", "clean");
  EXPECT_EQ(Run({"/Y", "C:\\t"}), 0) << Output();  // its signature holds and the run is clean
}

TEST_F(BasesRun, TestFileAndDemoFamiliesAreFound) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  const char* env = std::getenv("ZOR_SPECIMENS_TOOL");
  const std::string specimens = env ? env : tool;
  ASSERT_TRUE(fs::exists(specimens)) << "no specimen tool at " << specimens;
  ASSERT_EQ(std::system((specimens + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  const int code = Run({"/Y", "/*", "/O", "/WT=C:\\scan.rep", "C:\\spec"});
  const std::string report = Read("scan.rep");
  EXPECT_EQ(code, 4) << report;
  EXPECT_NE(report.find("spec\\eicar.com\tinfected: EICAR-Test-File\r\n"), std::string::npos) << report;
  // Every clean original stays clean.
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("\\spec\\clean\\") != std::string::npos) {
      EXPECT_NE(line.find("\tok."), std::string::npos) << line;
    }
  }
}

}  // namespace

namespace {

// Each specimen alone gives the exit code of its kind: infected 4, warning 2, suspicion 3, clean 0,
// and the record found only by the redundant scan 0 without /V and 4 with it.
TEST_F(BasesRun, EachSpecimenAloneGivesTheExitCodeOfItsKind) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  ASSERT_TRUE(fs::exists(tool)) << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  const std::map<std::string, int> codeOfKind = {{"infected", 4}, {"warning", 2}, {"suspicion", 3},
                                                 {"clean", 0}, {"redundant", 0}};
  std::istringstream manifest(Read("spec/specimens.txt"));
  std::string line;
  int seen = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, kind;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, kind, '\t')) continue;
    SCOPED_TRACE(line);
    ASSERT_EQ(codeOfKind.count(kind), 1u);
    EXPECT_EQ(Run({"/Y", "C:\\spec\\" + name}), codeOfKind.at(kind)) << Output();
    if (kind == "redundant") {
      EXPECT_EQ(Run({"/Y", "/V", "C:\\spec\\" + name}), 4) << Output();
    }
    if (fs::exists(folder_ / "spec" / "clean" / name)) {
      EXPECT_EQ(Run({"/Y", "C:\\spec\\clean\\" + name}), 0) << Output();
    }
    ++seen;
  }
  EXPECT_GE(seen, 8);
}

}  // namespace
