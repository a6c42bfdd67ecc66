// End-to-end scans of generated trees with the shipped bases: every file reported once, exact counts,
// per-drive sections, excluded and copy folders, the list file, and cancelling by Esc and by Ctrl-C.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tests/console/pty_session.h"
#include "tests/e2e/package_fixture.h"

namespace {

// Report lines of the form "<path>\t<message>\r\n" for paths below prefix, counted per path.
std::map<std::string, std::vector<std::string>> ReportedObjects(const std::string& report, const std::string& prefix) {
  std::map<std::string, std::vector<std::string>> objects;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (line.rfind(prefix, 0) != 0 || tab == std::string::npos) continue;
    objects[line.substr(0, tab)].push_back(line.substr(tab + 1));
  }
  return objects;
}

// The value on the statistics line with this label, or -1.
long Statistic(const std::string& text, const std::string& label, size_t from = 0) {
  const size_t at = text.find(label + " :", from);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + label.size() + 2, nullptr, 10);
}

class WalkRun : public PackageFixture {
 protected:
  // 12 files in 5 folders below C:\tree, with names a walk must survive.
  void MakeTree() {
    for (const char* f : {"tree/a.txt", "tree/b.com", "tree/x $%name.doc", "tree/one/c.exe", "tree/one/d.bin",
                          "tree/one/deep/e.txt", "tree/one/deep/f.txt", "tree/two/g.sys", "tree/two/h",
                          "tree/two/\xe9t\xe9.txt", "tree/three/i.txt", "tree/three/j.txt"}) {
      Write(f, std::string("content of ") + f);
    }
  }
  std::vector<std::string> ScanOptions(const std::vector<std::string>& more) const {
    std::vector<std::string> args{"/Y", "/*", "/O", "/WT=C:\\scan.rep"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(WalkRun, EveryFileOnceWithOkAndExactCounts) {
  MakeTree();
  ASSERT_EQ(Run(ScanOptions({"C:\\tree"})), 0) << Output();
  const std::string report = Read("scan.rep");
  const auto objects = ReportedObjects(report, "C:\\tree\\");
  EXPECT_EQ(objects.size(), 12u) << report;
  for (const auto& [path, lines] : objects) EXPECT_EQ(lines, std::vector<std::string>{"ok."}) << path;
  EXPECT_EQ(objects.count("C:\\tree\\x $%name.doc"), 1u);  // the report keeps names with "$"
  const size_t results = report.find("Result for all objects:");
  ASSERT_NE(results, std::string::npos) << report;
  EXPECT_EQ(Statistic(report, "Files", results), 12);
  EXPECT_EQ(Statistic(report, "Folders", results), 5);
  EXPECT_NE(report.find("Scan process completed."), std::string::npos);
}

TEST_F(WalkRun, PerDriveSectionsForEachWalkedEntry) {
  MakeTree();
  Write("each.prf", "[Object]\r\nNames=\r\n[Report]\r\nRepForEachDisk=Yes\r\n");
  ASSERT_EQ(Run(ScanOptions({"/F=each.prf", "C:\\tree\\one", "C:\\tree\\two"})), 0) << Output();
  const std::string report = Read("scan.rep");
  const size_t first = report.find("Current object: C:\\tree\\one\r\n");
  const size_t second = report.find("Current object: C:\\tree\\two\r\n");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(Statistic(report, "Files", first), 4);
  EXPECT_EQ(Statistic(report, "Folders", first), 2);
  EXPECT_EQ(Statistic(report, "Files", second), 3);
  EXPECT_EQ(Statistic(report, "Files", report.find("Result for all objects:")), 7);
}

TEST_F(WalkRun, ExcludedAndCopyFoldersSkipTheirSubtrees) {
  MakeTree();
  ASSERT_EQ(Run(ScanOptions({"/XD=C:\\tree\\one", "C:\\tree"})), 0) << Output();
  auto objects = ReportedObjects(Read("scan.rep"), "C:\\tree\\");
  EXPECT_EQ(objects.size(), 8u);
  for (const auto& [path, lines] : objects) EXPECT_EQ(path.find("\\one\\"), std::string::npos) << path;

  Write("copies.prf", "[Object]\r\nNames=\r\n[ActionWithSuspicion]\r\nSuspiciousFolder=C:\\TREE\\TWO\r\n");
  ASSERT_EQ(Run(ScanOptions({"/F=copies.prf", "C:\\tree"})), 0) << Output();
  objects = ReportedObjects(Read("scan.rep"), "C:\\tree\\");
  EXPECT_EQ(objects.size(), 9u);
  for (const auto& [path, lines] : objects) EXPECT_EQ(path.find("\\two\\"), std::string::npos) << path;
}

TEST_F(WalkRun, ListFileScansExactlyTheNamedFiles) {
  MakeTree();
  Write("list.txt", "C:\\tree\\a.txt\r\n\r\nC:\\tree\\one\\deep\\f.txt\nC:\\tree\\two\r\nC:\\tree\\gone.txt\r\n");
  // The missing line is named and counted: exit code 8, not 0.
  ASSERT_EQ(Run(ScanOptions({"/@=C:\\list.txt", "C:\\tree"})), 8) << Output();
  const auto objects = ReportedObjects(Read("scan.rep"), "C:\\tree\\");
  ASSERT_EQ(objects.size(), 3u) << Read("scan.rep");
  EXPECT_EQ(objects.at("C:\\tree\\a.txt"), std::vector<std::string>{"ok."});
  EXPECT_EQ(objects.at("C:\\tree\\one\\deep\\f.txt"), std::vector<std::string>{"ok."});
  EXPECT_EQ(objects.at("C:\\tree\\gone.txt"), std::vector<std::string>{"not found."});
  EXPECT_TRUE(fs::exists(folder_ / "list.txt"));
}

class CancelRun : public WalkRun {
 protected:
  // Enough files that a scan is still running when the test interrupts it, also on a loaded machine
  // (about 2 s of scanning here; the interruption comes within milliseconds of the first object).
  static constexpr int kBigTreeFiles = 16000;
  void MakeBigTree() {
    for (int i = 0; i < kBigTreeFiles; ++i) Write("big/d" + std::to_string(i / 200) + "/f" + std::to_string(i), "data");
  }
};

TEST_F(CancelRun, EscThenYesCancelsWithExitCodeOne) {
  MakeBigTree();
  PtySession session;
  std::vector<std::string> argv = ProgramArgv({"/*", "/O", "/WT=C:\\scan.rep", "C:\\big"});
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  ASSERT_TRUE(session.Start(argv));
  ASSERT_TRUE(session.WaitFor("Current object:")) << session.Output();
  ASSERT_TRUE(session.Send("\x1b"));
  ASSERT_TRUE(session.WaitFor("Cancel scan process?")) << session.Output();
  ASSERT_TRUE(session.Send("y"));
  const int status = session.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << session.Output();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string report = Read("scan.rep");
  EXPECT_NE(report.find("Scan process incompleted."), std::string::npos) << report;
  EXPECT_LT(Statistic(report, "Files", report.find("Result for all objects:")), kBigTreeFiles);
}

TEST_F(CancelRun, EscThenNoGoesOn) {
  MakeTree();
  for (int i = 0; i < 300; ++i) Write("tree/more/f" + std::to_string(i), "x");
  PtySession session;
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  ASSERT_TRUE(session.Start(ProgramArgv({"/*", "/O", "/WT=C:\\scan.rep", "C:\\tree"})));
  ASSERT_TRUE(session.WaitFor("Current object:")) << session.Output();
  ASSERT_TRUE(session.Send("\x1b"));
  if (session.WaitFor("Cancel scan process?")) {
    ASSERT_TRUE(session.Send("n"));
  }
  const int status = session.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << session.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Statistic(Read("scan.rep"), "Files", Read("scan.rep").find("Result for all objects:")), 312);
}

TEST_F(CancelRun, CtrlCTermAndHangUpEndTheWalkWithCodeOneAndTheFinalResults) {
  MakeBigTree();
  Write("big/a.com", TestVirusBytes());  // listed first: found before the signal comes
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove(folder_ / "scan.rep");
    const pid_t pid = Start({"/Y", "/*", "/O", "/WT=C:\\scan.rep", "C:\\big"});
    ASSERT_GT(pid, 0);
    // Interrupt once the walk is under way: the first file is in the report (the memory line that comes
    // before it is no sign of the walk, and a signal that early found nothing yet).
    for (int i = 0; i < 2000 && Read("scan.rep").find("\\big\\a.com\t") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(pid, sig), 0);
    // 1 whatever was found before: an interrupted scan is never taken for a finished one.
    EXPECT_EQ(Wait(pid), 1) << Output();
    const std::string report = Read("scan.rep");
    const size_t results = report.find("Result for all objects:");
    ASSERT_NE(results, std::string::npos) << report.substr(report.size() > 400 ? report.size() - 400 : 0);
    EXPECT_NE(report.find("C:\\big\\a.com\tinfected: EICAR-Test-File"), std::string::npos);
    EXPECT_NE(report.find("Scan process incompleted."), std::string::npos);
    EXPECT_LT(Statistic(report, "Files", results), kBigTreeFiles + 1);
  }
}

}  // namespace
