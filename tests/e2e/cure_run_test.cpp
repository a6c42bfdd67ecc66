// End-to-end disinfection with the shipped bases on the demo specimens: automatic cure gives back the
// clean originals byte for byte, deletion removes the files, the infected-object prompt answers every key
// of its table on a pseudo-terminal, objects that cannot be cured are deleted without a question when the
// profile says so, and copies reach the infected and suspicious folders before anything is changed.
#include <sys/stat.h>

#include <map>

#include "tests/console/pty_session.h"
#include "tests/e2e/package_fixture.h"

namespace {

struct SpecimenLine {
  std::string file, finding, name, cure;
};

class CureRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    const char* env = std::getenv("ZOR_SPECIMENS_TOOL");
    const std::string tool = env ? env : (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
    ASSERT_TRUE(fs::exists(tool)) << "no specimen tool at " << tool;
    ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
    std::istringstream manifest(Read("spec/specimens.txt"));
    std::string line;
    while (std::getline(manifest, line)) {
      SpecimenLine s;
      std::istringstream fields(line);
      if (std::getline(fields, s.file, '\t') && std::getline(fields, s.finding, '\t') &&
          std::getline(fields, s.name, '\t') && std::getline(fields, s.cure, '\t'))
        specimens_.push_back(s);
    }
    ASSERT_FALSE(specimens_.empty());
  }

  // Copies the specimens whose cure outcome is one of `cures` into C:\T. Returns: their lines.
  std::vector<SpecimenLine> Place(const std::vector<std::string>& cures) const {
    std::vector<SpecimenLine> placed;
    fs::create_directories(folder_ / "t");
    for (const SpecimenLine& s : specimens_) {
      if (std::find(cures.begin(), cures.end(), s.cure) == cures.end()) continue;
      fs::copy_file(folder_ / "spec" / s.file, folder_ / "t" / s.file, fs::copy_options::overwrite_existing);
      placed.push_back(s);
    }
    return placed;
  }
  // The report lines of one object of C:\T, in order.
  std::vector<std::string> LinesOf(const std::string& file) const {
    std::vector<std::string> lines;
    std::istringstream in(Read("scan.rep"));
    std::string line;
    const std::string prefix = "C:\\t\\" + file + "\t";
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
  }
  bool Exists(const std::string& relative) const { return fs::exists(folder_ / relative); }
  std::string Clean(const std::string& file) const { return Read("spec/clean/" + file); }
  std::string Infected(const std::string& file) const { return Read("spec/" + file); }

  std::vector<SpecimenLine> specimens_;
};

TEST_F(CureRun, DisinfectGivesEveryOriginalBackByteForByte) {
  const auto placed = Place({"cured"});
  ASSERT_GE(placed.size(), 4u);
  ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "C:\\t"}), 5) << Read("scan.rep");
  for (const SpecimenLine& s : placed) {
    SCOPED_TRACE(s.file);
    EXPECT_EQ(LinesOf(s.file), (std::vector<std::string>{"infected: " + s.name, "disinfected: " + s.name}));
    EXPECT_TRUE(Read("t/" + s.file) == Clean(s.file)) << "the cured file differs from its original";
  }
  // No copy taken for the cure is left behind.
  for (const auto& entry : fs::directory_iterator(folder_ / "t")) EXPECT_NE(entry.path().extension(), ".TMP");
  // The cured files are clean now.
  ASSERT_EQ(Run({"/Y", "/WT=C:\\scan.rep", "C:\\t"}), 0) << Read("scan.rep");
}

TEST_F(CureRun, ReadOnlyFileIsCuredAndStaysReadOnly) {
  const auto placed = Place({"cured"});
  const std::string file = placed.front().file;
  const fs::path path = folder_ / "t" / file;
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "C:\\t\\" + file}), 5) << Read("scan.rep");
  EXPECT_TRUE(Read("t/" + file) == Clean(file));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(CureRun, DeleteRemovesEveryInfectedFile) {
  const auto placed = Place({"cured", "impossible"});
  ASSERT_EQ(Run({"/E", "/Y", "/WT=C:\\scan.rep", "C:\\t"}), 6) << Read("scan.rep");
  for (const SpecimenLine& s : placed) {
    SCOPED_TRACE(s.file);
    EXPECT_EQ(LinesOf(s.file), (std::vector<std::string>{"infected: " + s.name, "deleted: " + s.name}));
    EXPECT_FALSE(Exists("t/" + s.file));
  }
}

TEST_F(CureRun, ObjectsThatCannotBeCuredAreKeptOrDeletedAsTheSettingsSay) {
  const auto impossible = Place({"impossible"});
  ASSERT_GE(impossible.size(), 2u);
  // Without input the question " Delete this object permanently?" is answered "not Yes": the file stays.
  ASSERT_EQ(Run({"/-", "/WT=C:\\scan.rep", "C:\\t"}), 4) << Output();
  for (const SpecimenLine& s : impossible) {
    SCOPED_TRACE(s.file);
    EXPECT_TRUE(Read("t/" + s.file) == Infected(s.file));
    EXPECT_NE(Output().find("Disinfection of C:\\t\\" + s.file + " infected by virus " + s.name + " is impossible."),
              std::string::npos) << Output();
  }
  // /I2D: cure what can be cured, delete the rest without asking.
  const auto curable = Place({"cured"});
  ASSERT_EQ(Run({"/I2D", "/WT=C:\\scan.rep", "C:\\t"}), 4) << Output();
  EXPECT_EQ(Output().find("Delete this object permanently?"), std::string::npos) << Output();
  for (const SpecimenLine& s : impossible) {
    SCOPED_TRACE(s.file);
    EXPECT_FALSE(Exists("t/" + s.file));
    EXPECT_EQ(LinesOf(s.file).back(), "deleted: " + s.name);
  }
  for (const SpecimenLine& s : curable) {
    SCOPED_TRACE(s.file);
    EXPECT_TRUE(Read("t/" + s.file) == Clean(s.file));
  }
}

TEST_F(CureRun, CopiesReachTheInfectedAndSuspiciousFoldersBeforeTheCure) {
  const auto placed = Place({"cured", "none"});
  fs::create_directories(folder_ / "inf");
  fs::create_directories(folder_ / "sus");
  Write("copy.prf",
        "[Object]\r\nNames=\r\nCodeAnalyser=Yes\r\n"
        "[ActionWithInfected]\r\nInfectedCopy=Yes\r\nInfectedFolder=C:\\inf\r\n"
        "[ActionWithSuspicion]\r\nSuspiciousCopy=Yes\r\nSuspiciousFolder=C:\\sus\r\n");
  Run({"/F=copy.prf", "/-", "/Y", "/WT=C:\\scan.rep", "C:\\t"});
  for (const SpecimenLine& s : placed) {
    SCOPED_TRACE(s.file);
    if (s.cure == "cured") {
      EXPECT_TRUE(Read("inf/" + s.file) == Infected(s.file)) << "the copy is the infected file";
      EXPECT_TRUE(Read("t/" + s.file) == Clean(s.file));
    } else if (s.finding == "warning" || s.finding == "suspicion") {
      EXPECT_TRUE(Read("sus/" + s.file) == Infected(s.file)) << Read("scan.rep");
      EXPECT_TRUE(Read("t/" + s.file) == Infected(s.file)) << "warnings are never changed";
    } else {
      EXPECT_FALSE(Exists("sus/" + s.file));
      EXPECT_FALSE(Exists("inf/" + s.file));
    }
  }
}

// The infected-object prompt on a terminal: each key of its table, on one infected file.
TEST_F(CureRun, PromptKeysChooseTheAction) {
  enum Outcome { Kept, Cured, Deleted };
  struct Case {
    std::string keys;
    Outcome outcome;
    bool asksApplyToAll;  // Ok answers go on to "Apply to all infected objects"
    int exitCode;
  };
  const std::vector<Case> cases = {
      // Ok with the offered action (report only at the start of a run).
      {"\r", Kept, true, 4}, {"O", Kept, true, 4}, {"o", Kept, true, 4}, {"\x99", Kept, true, 4},
      {"\xE9", Kept, true, 4},
      {"N", Kept, true, 4}, {"n", Kept, true, 4}, {"R", Kept, true, 4}, {"r", Kept, true, 4},
      {"\x92", Kept, true, 4}, {"\xE2", Kept, true, 4},
      {"I", Cured, true, 5}, {"i", Cured, true, 5}, {"K", Cured, true, 5}, {"k", Cured, true, 5},
      {"\x8B", Cured, true, 5}, {"\xAB", Cured, true, 5},
      {"D", Deleted, true, 6}, {"d", Deleted, true, 6}, {"E", Deleted, true, 6}, {"e", Deleted, true, 6},
      {"\x93", Deleted, true, 6}, {"\xE3", Deleted, true, 6},
      // Stop ends the scan: a cancelled scan ends with 1 whatever it found before.
      {"S", Kept, false, 1}, {"s", Kept, false, 1}, {"\x9B", Kept, false, 1}, {"\xEB", Kept, false, 1},
      // Any other key cancels: reported only, nothing more asked.
      {"C", Kept, false, 4}, {"c", Kept, false, 4}, {"x", Kept, false, 4},
  };
  const std::string file = "app_com.com";
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("key 0x" + [&] {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c.keys[0]));
      return std::string(hex);
    }());
    fs::create_directories(folder_ / "t");
    fs::copy_file(folder_ / "spec" / file, folder_ / "t" / file, fs::copy_options::overwrite_existing);
    PtySession session;
    ASSERT_TRUE(session.Start(ProgramArgv({"/I1", "/WT=C:\\scan.rep", "C:\\t\\" + file})));
    ASSERT_TRUE(session.WaitFor("(Ok/")) << session.Output();
    ASSERT_TRUE(session.Send(c.keys));
    if (c.asksApplyToAll) {
      ASSERT_TRUE(session.WaitFor("Apply to all infected objects")) << session.Output();
      ASSERT_TRUE(session.Send("n"));
    }
    const int status = session.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << session.Output();
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << session.Output();
    if (!c.asksApplyToAll) {
      EXPECT_EQ(session.Output().find("Apply to all infected objects"), std::string::npos) << session.Output();
    }
    switch (c.outcome) {
      case Kept: EXPECT_TRUE(Read("t/" + file) == Infected(file)); break;
      case Cured: EXPECT_TRUE(Read("t/" + file) == Clean(file)); break;
      case Deleted: EXPECT_FALSE(Exists("t/" + file)); break;
    }
  }
}

}  // namespace
