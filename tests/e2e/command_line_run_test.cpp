// End-to-end runs from a Linux command line: host paths are paths (never a row of options), "--" ends
// the options, option values may be host paths, arguments too long for the run refuse it, and
// --help shows the usage screen.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "tests/console/pty_session.h"
#include "tests/e2e/faulty_mount.h"
#include "tests/e2e/package_fixture.h"

namespace {

class CommandLineRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    // The profile scans the whole drive and deletes what it finds: a command line that lost its
    // paths would delete the infected file.
    Write("defdos32.prf", "[Object]\r\nNames=*C:\\\r\nInfectedAction=3\r\nFiles=Yes\r\n[Report]\r\nReport=No\r\n"
                          "[Messages]\r\nDeleteAllMessage=No\r\n");
    Write("t/x.com", TestVirusBytes());
    Write("t/clean.txt", "nothing to see");
  }
  std::string Host(const std::string& relative) const { return (folder_ / relative).string(); }
};

TEST_F(CommandLineRun, HostPathsAndOptionValuesAreTakenAsWritten) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string reportFile;  // relative to the package folder
    std::string reportLine;  // a line the report must hold
  };
  const Case cases[] = {
      // A host path to a file is scanned as that file; the profile's locations are not.
      {{"/I0", "/O", "/*", "/W=" + Host("one.rep"), Host("t/clean.txt")}, 0, "one.rep", "C:\\t\\clean.txt\tok."},
      // After "--" an argument that looks like an option is a path.
      {{"/I0", "/WT=" + Host("logs/two.rep"), "--", Host("t")}, 4, "logs/two.rep", "C:\\t\\x.com\tinfected: EICAR-Test-File"},
      // Options that follow a host folder still count.
      {{Host("t"), "/I0", "/W=" + Host("three.rep")}, 4, "three.rep", "C:\\t\\x.com\tinfected: EICAR-Test-File"},
  };
  fs::create_directories(folder_ / "logs");
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(c.arguments), c.exitCode) << Output();
    EXPECT_NE(Read(c.reportFile).find(c.reportLine + "\r\n"), std::string::npos) << Read(c.reportFile);
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com")) << "nothing may be deleted";
  }
}

TEST_F(CommandLineRun, AnArgumentTooLongRefusesTheRunInsteadOfWideningIt) {
  const std::string longPath = "C:\\" + std::string(600, 'a');
  const std::vector<std::vector<std::string>> cases = {
      {"/E", "/Y", longPath},
      {"/E", "/Y", "/W=C:\\" + std::string(600, 'r')},
      {"/E", "/Y", Host("t") + "/" + std::string(600, 'b')},
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(Run(arguments), 1) << Output();
    EXPECT_NE(Output().find("Argument too long: "), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Antiviral databases"), std::string::npos) << "nothing may be loaded or scanned";
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com"));
  }
}

TEST_F(CommandLineRun, HelpOptionsShowTheUsageScreen) {
  for (const char* help : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(help);
    EXPECT_EQ(Run({help}), 1);
    EXPECT_NE(Output().find("Usage: ZorDos32.exe [options] path"), std::string::npos) << Output();
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com"));
  }
}

}  // namespace

namespace {

// Exit code 0 only when everything asked for was scanned: what was not gets a line naming it and why,
// on the console and in the report, and counts as an I/O error (exit code 8).
TEST_F(CommandLineRun, WhatCouldNotBeScannedIsNamedCountedAndGivesEight) {
  // A tree deeper than the engine's names: the walk goes down to the bottom of what fits.
  std::string deep = "deep";
  for (int i = 0; i < 300; ++i) deep += "/d";
  Write(deep + "/bottom.txt", "too deep");
  Write("deep/d/d/near.txt", "reached");
  Write("list.txt", "C:\\t\\clean.txt\r\nC:\\t\\gone.com\r\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string line;  // the report line (and the console's text after the name)
  };
  const Case cases[] = {
      {{Host("nope/missing.com")}, "C:\\nope\\missing.com\tnot found."},
      {{"C:\\t\\typo.com"}, "C:\\t\\typo.com\tnot found."},  // no wildcard: a missing file, not a mask
      {{"/@=C:\\absent.lst"}, "C:\\absent.lst\tnot found."},
      {{"/@=C:\\list.txt"}, "C:\\t\\gone.com\tnot found."},
      {{"C:\\deep"}, "\tpath too long."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> arguments{"/I0", "/*", "/O", "/WT=C:\\r.rep"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(Run(arguments), 8) << Output();
    const std::string report = Read("r.rep");
    EXPECT_NE(report.find(c.line + "\r\n"), std::string::npos) << report;
    const std::string why = c.line.substr(c.line.find('\t') + 1);
    EXPECT_NE(Output().find(why), std::string::npos) << Output();
  }
  EXPECT_NE(Read("r.rep").find("\\d\\d\\near.txt\tok."), std::string::npos) << "the walk reached what fits";
}

TEST_F(CommandLineRun, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  Write("t/locked.com", "locked away");
  fs::permissions(folder_ / "t/locked.com", fs::perms::none);
  fs::create_directories(folder_ / "out");
  std::vector<std::string> argv = ProgramArgv({"/I0", "/*", "/WT=C:\\out\\r.rep", "C:\\t\\locked.com"});
  if (geteuid() == 0) {
    // Root opens every file: the run is made by an unprivileged user, to whom the package is open and
    // the report folder writable.
    const char* setpriv = "/usr/bin/setpriv";  // util-linux
    if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user (scripts/bootstrap)";
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder_, open);
    fs::permissions(program_, open);
    fs::permissions(folder_ / "out", fs::perms::all);
    argv.insert(argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  EXPECT_EQ(Wait(StartDetached(argv, folder_, folder_ / "run.out")), 8) << Output();
  EXPECT_NE(Read("out/r.rep").find("C:\\t\\locked.com\taccess denied.\r\n"), std::string::npos)
      << Read("out/r.rep") << Output();
}

TEST_F(CommandLineRun, AReportThatCannotBeWrittenIsSaidAtOnceAndAtTheEnd) {
  // A missing folder, and a link planted under the report's name: its target is never written.
  Write("precious.txt", "keep me");
  fs::create_symlink(folder_ / "precious.txt", folder_ / "planted.rep");
  for (const std::string report : {"C:\\nodir\\r.rep", "C:\\planted.rep"}) {
    SCOPED_TRACE(report);
    EXPECT_EQ(Run({"/I0", "/*", "/W=" + report, Host("t/clean.txt")}), 8) << Output();
    const std::string line = "Can't write the report file " + report;
    const size_t first = Output().find(line);
    ASSERT_NE(first, std::string::npos) << Output();
    EXPECT_LT(first, Output().find("Scan process"));
    EXPECT_GT(Output().rfind(line), Output().find("I/O Errors"));
  }
  EXPECT_EQ(Read("precious.txt"), "keep me");
}

TEST_F(CommandLineRun, TheWalkLeavesTheRunsOwnReportAlone) {
  EXPECT_EQ(Run({"/I0", "/*", "/O", "/W=C:\\t\\zordos32.rep", "C:\\t"}), 4) << Output();
  const std::string report = Read("t/zordos32.rep");
  EXPECT_NE(report.find("C:\\t\\clean.txt\tok."), std::string::npos) << report;
  EXPECT_EQ(report.find("zordos32.rep\t"), std::string::npos) << report;
}

TEST_F(CommandLineRun, FilesOfFourGigabytesAndMoreAreScanned) {
  // Sparse: 5 GB on the host, a few kilobytes on the disk.
  Write("big/huge.com", TestVirusBytes());
  fs::resize_file(folder_ / "big/huge.com", 5ull << 30);
  EXPECT_EQ(Run({"/I0", "/*", "/WT=C:\\r.rep", "C:\\big"}), 4) << Output();
  EXPECT_NE(Read("r.rep").find("C:\\big\\huge.com\tinfected: EICAR-Test-File\r\n"), std::string::npos) << Read("r.rep");
  EXPECT_EQ(Read("r.rep").find("I/O error"), std::string::npos) << Read("r.rep");
}

TEST_F(CommandLineRun, DeletingThroughALinkDeletesTheInfectedFile) {
  fs::create_directories(folder_ / "links");
  fs::create_symlink(folder_ / "t/x.com", folder_ / "links/x.com");
  EXPECT_EQ(Run({"/E", "/Y", "/*", "/WT=C:\\r.rep", "C:\\links"}), 6) << Output();
  EXPECT_NE(Read("r.rep").find("C:\\links\\x.com\tdeleted: EICAR-Test-File"), std::string::npos) << Read("r.rep");
  EXPECT_FALSE(fs::exists(folder_ / "t/x.com")) << "the report said deleted: the infected bytes must be gone";
}

}  // namespace

namespace {

TEST_F(CommandLineRun, CopiesNeverReplaceAFile) {
  // Two infected files of one name from two folders, and a file of the user's under that name.
  Write("u/x.com", TestVirusBytes());
  Write("inf/x.com", "the user's own file");
  Write("copy.prf", "[Object]\r\nNames=\r\n[ActionWithInfected]\r\nInfectedCopy=Yes\r\nInfectedFolder=C:\\inf\r\n");
  EXPECT_EQ(Run({"/F=copy.prf", "/I0", "/*", "/WT=C:\\r.rep", "C:\\t", "C:\\u"}), 4) << Output();
  EXPECT_EQ(Read("inf/x.com"), "the user's own file");
  EXPECT_EQ(Read("inf/x(1).com"), TestVirusBytes());
  EXPECT_EQ(Read("inf/x(2).com"), TestVirusBytes());
}

TEST_F(CommandLineRun, TheDisketteDialogueLooksInTheFolderTheUserTyped) {
  fs::create_directories(folder_ / "disk");
  fs::rename(folder_ / "eicar.qbc", folder_ / "disk/eicar.qbc");
  // Piped answers: Ok (insert a diskette), No (not drive A:), the folder, Enter.
  EXPECT_EQ(RunWithInput({"/I0", "/WT=C:\\r.rep", "C:\\t\\x.com"}, "onC:\\disk\n\n"), 4) << Output();
  EXPECT_NE(Output().find("Loading C:\\disk\\eicar.qbc"), std::string::npos) << Output();
  const std::string question = "Can't open C:\\eicar.qbc.";
  EXPECT_EQ(Output().find(question), Output().rfind(question)) << "asked once, not again for ever";
  EXPECT_NE(Read("r.rep").find("C:\\t\\x.com\tinfected: EICAR-Test-File"), std::string::npos) << Read("r.rep");
}

}  // namespace

namespace {

// Standard output carries everything; a file gets plain lines with whole, escaped names.
TEST_F(CommandLineRun, OutputToAFileIsPlainLinesWithWholeEscapedNames) {
  const std::string longName = "t/" + std::string(90, 'L') + ".txt";
  Write(longName, "long but clean");
  Write("t/bad\nname.com", TestVirusBytes());
  EXPECT_EQ(Run({"/I0", "/*", "/O", "/WT=C:\\r.rep", "C:\\t"}), 4) << Output();
  const std::string out = Output();
  for (size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1))
    ASSERT_EQ(out[at + 1], '\n') << "a carriage return that overwrites a line at " << at << ":\n" << out;
  EXPECT_EQ(out.find('\b'), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b["), std::string::npos) << "no colour in a file";
  EXPECT_NE(out.find("C:\\t\\" + std::string(90, 'L') + ".txt"), std::string::npos) << "the whole name" << out;
  EXPECT_NE(out.find("C:\\t\\bad\\nname.com"), std::string::npos) << out;
  EXPECT_NE(out.find("Virus bodies :      2"), std::string::npos) << out;
  const std::string report = Read("r.rep");
  EXPECT_NE(report.find("C:\\t\\bad\\nname.com\tinfected: EICAR-Test-File\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("bad\nname"), std::string::npos) << "no name splits a line of the report";
}

// A question is answered by piped input; without input the default is taken and written down.
TEST_F(CommandLineRun, PipedAnswersAnswerAndNoAnswerTakesTheLoggedDefault) {
  Write("confirm.prf", "[Object]\r\nNames=\r\n[Customize]\r\nDeleteAllMessage=Yes\r\n");
  EXPECT_EQ(Run({"/F=confirm.prf", "/E", "/*", "C:\\t"}), 0) << Output();
  EXPECT_NE(Output().find("Are you shure you want to delete all infected objects? [Yes/No] (no answer: No)"),
            std::string::npos) << Output();
  EXPECT_TRUE(fs::exists(folder_ / "t/x.com"));
  EXPECT_EQ(RunWithInput({"/F=confirm.prf", "/E", "/*", "C:\\t"}, "y"), 6) << Output();
  EXPECT_FALSE(fs::exists(folder_ / "t/x.com"));
}

}  // namespace

namespace {

// With standard output in a file, the person at the terminal still sees the whole question and
// answers it there; the file holds the question as well.
TEST_F(CommandLineRun, WithOutputRedirectedTheQuestionIsAskedOnTheTerminal) {
  Write("confirm.prf", "[Object]\r\nNames=\r\n[Customize]\r\nDeleteAllMessage=Yes\r\n");
  PtySession session;
  const std::string command = "cd '" + folder_.string() + "' && exec '" + program_.string() +
                              "' /F=confirm.prf /E '/*' 'C:\\t' > log.txt";
  ASSERT_TRUE(session.Start({"/bin/sh", "-c", command}));
  ASSERT_TRUE(session.WaitFor("delete all infected objects? [Yes/No]")) << session.Output();
  ASSERT_TRUE(session.Send("y"));
  const int status = session.Finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 6) << Read("log.txt");
  EXPECT_FALSE(fs::exists(folder_ / "t/x.com"));
  EXPECT_NE(Read("log.txt").find("delete all infected objects? [Yes/No]"), std::string::npos) << Read("log.txt");
  EXPECT_NE(Read("log.txt").find("deleted: EICAR-Test-File"), std::string::npos) << Read("log.txt");
}

}  // namespace

namespace {

void SetTime(const fs::path& path, int year) {
  struct tm when {};
  when.tm_year = year - 1900;
  when.tm_mon = 4;
  when.tm_mday = 1;
  when.tm_hour = 12;
  const time_t at = mktime(&when);
  struct timespec times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Files, folders and bases dated after January 2038 are seen like any others.
TEST_F(CommandLineRun, FilesFoldersAndBasesOf2040AreSeen) {
  Write("d40/sub/x.com", TestVirusBytes());
  SetTime(folder_ / "d40/sub/x.com", 2040);
  SetTime(folder_ / "d40/sub", 2040);
  SetTime(folder_ / "d40", 2040);
  SetTime(folder_ / "eicar.qbc", 2040);
  EXPECT_EQ(Run({"/I0", "/*", "/WT=C:\\r.rep", "C:\\d40"}), 4) << Output();
  EXPECT_NE(Read("r.rep").find("C:\\d40\\sub\\x.com\tinfected: EICAR-Test-File"), std::string::npos) << Read("r.rep");
}

// The program INI and the default profile are the package's: copies planted in the folder a scan
// starts from are not read. A profile named on the command line is found there.
TEST_F(CommandLineRun, SettingsComeFromTheProgramsFolderNotTheCurrentOne) {
  fs::create_directories(folder_ / "work");
  Write("work/x.com", TestVirusBytes());
  Write("work/defdos32.prf", "[Object]\r\nInfectedAction=3\r\n[Report]\r\nReport=Yes\r\nReportFileName=C:\\planted.rep\r\n");
  Write("work/qebdos32.ini", "[QEB32]\r\nDefaultProfile=evil.prf\r\n");
  Write("work/mine.prf", "[Report]\r\nReport=Yes\r\nReportFileName=C:\\mine.rep\r\n");
  const pid_t pid = StartDetached(ProgramArgv({"/I0", "."}), folder_ / "work", folder_ / "run.out");
  EXPECT_EQ(Wait(pid), 4) << Output();
  EXPECT_TRUE(fs::exists(folder_ / "work/x.com")) << "the planted profile's deletion was not taken";
  EXPECT_FALSE(fs::exists(folder_ / "planted.rep"));
  EXPECT_EQ(Wait(StartDetached(ProgramArgv({"/I0", "/F=mine.prf", "."}), folder_ / "work", folder_ / "run.out")), 4);
  EXPECT_NE(Read("mine.rep").find("C:\\work\\x.com\tinfected: EICAR-Test-File"), std::string::npos) << Output();
}

// A set file that fails its signature check is said, and marked in the extended exit code.
TEST_F(CommandLineRun, ASetFileThatFailsItsCheckIsSaid) {
  std::string set = Read("QEB.SET");
  set.insert(set.find("eicar.qbc"), ";");  // one base line commented out: the signature no longer fits
  Write("QEB.SET", set);
  Write("ext.prf", "[Object]\r\nNames=\r\n[Customize]\r\nUseExtendedExitCode=Yes\r\n");
  // As for a damaged base: said, 128 in the extended code, and no scan with bases that fail their check.
  EXPECT_EQ(Run({"/F=ext.prf", "/I0", "C:\\t\\x.com"}), 128 | 1) << Output();
  EXPECT_NE(Output().find("QEB.SET was corrupted"), std::string::npos) << Output();
}

}  // namespace

namespace {

// Files read whole refuse what is no plain file or too large, with a line that says so, and never
// hang or end the program.
TEST_F(CommandLineRun, FilesReadWholeRefuseFifosDevicesAndGiants) {
  ASSERT_EQ(mkfifo((folder_ / "list.fifo").c_str(), 0600), 0);
  Write("huge.lst", "C:\\t\\x.com\r\n");
  fs::resize_file(folder_ / "huge.lst", 3ull << 30);  // sparse
  for (const char* list : {"C:\\list.fifo", "C:\\huge.lst"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(Run({"/I0", std::string("/@=") + list}), 8) << Output();
    EXPECT_NE(Output().find(std::string("File ") + list + " refused: "), std::string::npos) << Output();
  }
  // The program INI as a FIFO and as a link to an endless device: the run still starts and ends.
  for (const char* kind : {"fifo", "device"}) {
    SCOPED_TRACE(kind);
    fs::remove(folder_ / "qebdos32.ini");
    if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo((folder_ / "qebdos32.ini").c_str(), 0600), 0);
    else fs::create_symlink("/dev/zero", folder_ / "qebdos32.ini");
    EXPECT_EQ(Run({"/?"}), 1) << Output();
    EXPECT_NE(Output().find("refused: not a plain file"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Usage: ZorDos32.exe"), std::string::npos) << Output();
  }
}

}  // namespace

namespace {

// The README's program INI, taken from the README itself, works as written (its comments stand on
// lines of their own: the INI reader takes everything after "=" as the value).
TEST_F(CommandLineRun, TheReadmesProgramIniWorksAsWritten) {
  std::ifstream readme(std::string(ZOR_SOURCE_DIR) + "/README.md");
  std::string line, ini;
  bool inBlock = false;
  while (std::getline(readme, line)) {
    if (line == "`qebdos32.ini`:") {
      inBlock = true;
      continue;
    }
    if (!inBlock) continue;
    if (line.empty() && !ini.empty()) break;
    if (line.rfind("    ", 0) != 0) continue;
    std::string text = line.substr(4);
    if (text == "C=/") text = "C=" + folder_.string();  // the drive map of this package folder
    ini += text + "\r\n";
  }
  ASSERT_NE(ini.find("[QEB32]"), std::string::npos) << "the README's INI example was not found";
  Write("qebdos32.ini", ini);
  EXPECT_EQ(Run({"/I0", "/WT=C:\\r.rep", "C:\\t\\x.com"}), 4) << ini << Output();
  EXPECT_EQ(Output().find("Error loading localization file"), std::string::npos) << Output();
  EXPECT_NE(Read("r.rep").find("C:\\t\\x.com\tinfected: EICAR-Test-File"), std::string::npos) << Read("r.rep");
}

}  // namespace

namespace {

// The README's "Adding your own record" commands, run as written from the top of the checkout.
TEST(ReadmeCommands, AddingYourOwnRecordWorksAsWritten) {
  const fs::path top = ZOR_SOURCE_DIR;
  if (!fs::exists(top / "build/dist/ZorDos32") || !fs::exists(top / "build/native/tools/basebuild"))
    GTEST_SKIP() << "the package folder is made by scripts/build";
  std::ifstream readme(top / "README.md");
  std::string line, script;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Adding your own record";
    if (inSection && line.rfind("    ", 0) == 0) script += line.substr(4) + "\n";
  }
  ASSERT_NE(script.find("basebuild"), std::string::npos) << "the README's commands were not found";
  char pattern[] = "/tmp/zorreadmeXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path work = pattern;
  std::ofstream(work / "commands.sh") << script;
  // TMPDIR: the README's own temporary folder is made inside this test's, and goes with it.
  const std::string command =
      "cd '" + top.string() + "' && TMPDIR='" + work.string() + "' sh '" + (work / "commands.sh").string() + "' > '" + (work / "out.txt").string() + "' 2>&1 < /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(work / "out.txt");
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_NE(out.str().find("infected: My-Test-Record"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n4\n"), std::string::npos) << out.str();
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace

namespace {

// The host's mount table: does a pseudo file system of this type sit at this point?
bool Mounted(const std::string& point, const std::string& type) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, at, kind, rest;
  while (mounts >> device >> at >> kind && std::getline(mounts, rest))
    if (at == point && kind == type) return true;
  return false;
}

// Pseudo file systems named on the command line are walked: every object gets a line or a count, and
// nothing hangs (files without end or that block are never read: their size is 0). Their mounts met
// inside a named tree are left out with a line that says so.
TEST_F(CommandLineRun, PseudoFileSystemsNamedOrMetInsideATree) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no proc file system";
  Write("qebdos32.ini", "[QEB32]\r\nLocFile=None\r\n[Drives]\r\nC=" + folder_.string() + "\r\nD=/\r\n");
  struct Case {
    std::string path;
    std::vector<int> exitCodes;  // what may come back
    std::string line;            // a report line that must show ("" none)
  };
  std::vector<Case> cases = {
      {"/proc/self", {8}, "D:\\proc\\self\\status\tpseudo file, not read."},
      {"/proc/self/status", {8}, "D:\\proc\\self\\status\tpseudo file, not read."},
      // Files that would block or never end, named one by one: not read, never waited for.
      {"/proc/self/pagemap", {8}, "D:\\proc\\self\\pagemap\tpseudo file, not read."},
  };
  if (fs::exists("/sys/kernel")) cases.push_back({"/sys/kernel", {0, 8}, ""});
  // A sysfs file reports a real size and is read like any file.
  if (fs::exists("/sys/devices/system/cpu/online"))
    cases.push_back({"/sys/devices/system/cpu/online", {0}, "D:\\sys\\devices\\system\\cpu\\online\tok."});
  // A pipe named as a file, held open with no data: a reader that opened it would wait for ever.
  ASSERT_EQ(mkfifo((folder_ / "named.pipe").c_str(), 0600), 0);
  const int pipeEnds = open((folder_ / "named.pipe").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(pipeEnds, 0);
  cases.push_back({Host("named.pipe"), {8}, "C:\\named.pipe\tnot a file."});
  // Pipes and sockets in a tree are no files: named as left out, never opened (a pipe would block).
  Write("tree/a.txt", "plain");
  ASSERT_EQ(mkfifo((folder_ / "tree/pipe").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string sockPath = (folder_ / "tree/sock").string();
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  cases.push_back({Host("tree"), {0}, "C:\\tree\\pipe\tno file, left out."});
  cases.push_back({Host("tree"), {0}, "C:\\tree\\sock\tno file, left out."});
  if (Mounted("/dev/pts", "devpts")) cases.push_back({"/dev", {0, 4, 8}, "D:\\dev\\pts\tpseudo file system, left out."});
  // A tmpfs is no pseudo file system: its files are stored data.
  char shm[] = "/dev/shm/zor-e2e-XXXXXX";
  const bool shmMade = fs::exists("/dev/shm") && mkdtemp(shm) != nullptr;
  if (shmMade) {
    WriteHostFile(fs::path(shm) / "x.com", TestVirusBytes());
    std::string dos = std::string("D:") + shm;
    for (char& c : dos) c = c == '/' ? '\\' : c;
    cases.push_back({shm, {4}, dos + "\\x.com\tinfected: EICAR-Test-File"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int code = Run({"/I0", "/*", "/O", "/WT=C:\\r.rep", c.path});
    EXPECT_NE(std::find(c.exitCodes.begin(), c.exitCodes.end(), code), c.exitCodes.end()) << code << "\n" << Output();
    EXPECT_NE(Output().find("Scan process completed."), std::string::npos) << Output();
    if (!c.line.empty()) {
      EXPECT_NE(Read("r.rep").find(c.line + "\r\n"), std::string::npos) << Read("r.rep");
    }
  }
  if (shmMade) fs::remove_all(shm);
  close(sock);
  close(pipeEnds);
}

// A file that never has data ready (as a tracing pipe or a kernel message file on real machines, here
// served by a FUSE file system) is opened non-blocking: its read ends as an I/O error with the reason,
// counted, instead of holding the run for ever. Named alone and met in a walk.
TEST_F(CommandLineRun, AReadThatWouldWaitEndsAsAnIoErrorWithItsReason) {
  Write("src/device.txt", "data that is never ready");
  FaultyMount mount;
  const std::string problem = mount.Start(folder_ / "src/device.txt", folder_ / "dev", {"wait"});
  if (!problem.empty()) GTEST_SKIP() << problem;
  for (const std::string& path : {Host("dev/device.txt"), Host("dev")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run({"/I0", "/*", "/O", "/WT=C:\\r.rep", path}), 8) << Output();
    EXPECT_NE(Read("r.rep").find("C:\\dev\\device.txt\tI/O error (read would block).\r\n"), std::string::npos)
        << Read("r.rep");
    EXPECT_NE(Output().find("I/O Errors :      1"), std::string::npos) << Output();
  }
}

}  // namespace
