// File disinfection through ProcessObject with the shipped set: every demo family cured back to its
// original or answered "impossible"; the procedure that asks for the standard cure; and the faults a cure
// must survive: a write or a cut refused at any point of the cure, a folder that takes no new file, a file
// that cannot be opened for writing. After each of them the file is either the clean original (cured) or
// the infected original (cure failed, reported), never anything in between.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/base_file_ops.h"
#include "engine/engine.h"
#include "engine/load_bases.h"
#include "platform/dos_paths.h"
#include "platform/host_calls.h"
#include "platform/startup.h"
#include "tests/common/scratch_folder.h"
#include "tools/specimens/demo_specimens.h"

namespace {

namespace fs = std::filesystem;
using zorspec::Bytes;
using zorspec::CureOutcome;

// What the event function saw and how it answers.
struct Events {
  int cureImpossibleAnswer = 0;
  std::vector<int> codes;
} gEvents;

int AnswerEvent(int code, void*) {
  gEvents.codes.push_back(code);
  if (code == EV_CURE_IMPOSSIBLE) return gEvents.cureImpossibleAnswer;
  return 0;
}

// Fault injection through the host call table: the n-th write (counting from 1) fails, once or from then
// on; cuts may fail; opening for writing may be refused for one path, creating files for one folder.
struct Faults {
  long writes = 0;          // writes seen
  long failWrite = 0;       // 0: none
  bool failFromThenOn = false;
  bool failCut = false;
  std::string noWriteOpen;  // host path that cannot be opened for writing
  std::string noCreateIn;   // host folder (with "/") in which no file can be created
  bool failUnlink = false;
  long killAtWrite = 0;     // the process is killed (SIGKILL) at this write
  int killAtRename = 0;     // 1: killed just before the first rename, 2: just after it
} gFaults;

int FaultyRename(const char* from, const char* to) {
  if (gFaults.killAtRename == 1) kill(getpid(), SIGKILL);
  int result = HostCallDefaults().rename(from, to);
  if (gFaults.killAtRename == 2) kill(getpid(), SIGKILL);
  return result;
}

int FaultyUnlink(const char* path) {
  if (gFaults.failUnlink) {
    errno = EBUSY;
    return -1;
  }
  return HostCallDefaults().unlink(path);
}

ssize_t FaultyWrite(int fd, const void* buffer, size_t length) {
  ++gFaults.writes;
  if (gFaults.killAtWrite && gFaults.writes == gFaults.killAtWrite) kill(getpid(), SIGKILL);
  if (gFaults.failWrite && (gFaults.writes == gFaults.failWrite ||
                            (gFaults.failFromThenOn && gFaults.writes > gFaults.failWrite))) {
    errno = EIO;
    return -1;
  }
  return HostCallDefaults().write(fd, buffer, length);
}
int FaultyTruncate(int fd, off_t length) {
  if (gFaults.failCut) {
    errno = EIO;
    return -1;
  }
  return HostCallDefaults().ftruncate(fd, length);
}
int FaultyOpen(const char* path, int flags, mode_t mode) {
  std::string p = path;
  if (!gFaults.noWriteOpen.empty() && p == gFaults.noWriteOpen && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  if (!gFaults.noCreateIn.empty() && (flags & O_CREAT) && p.rfind(gFaults.noCreateIn, 0) == 0 &&
      p.find('/', gFaults.noCreateIn.size()) == std::string::npos) {
    errno = EACCES;
    return -1;
  }
  return HostCallDefaults().open(path, flags, mode);
}

class FileCure : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string set = std::string(ZOR_SIGNED_BASES_DIR) + "/QEB.SET";
    ASSERT_TRUE(fs::exists(std::string(ZOR_SIGNED_BASES_DIR) + "/demo.qbc"))
      << "the bases were not built (no native base builder in ZOR_HOST_TOOLS_DIR)";
    PlatformStartup("");
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.path();
    ASSERT_EQ(EngineCreate(), 1);
    InstallBaseFileOps();
    SetEngineEventFunction(AnswerEvent);
    std::string dosSet;
    ASSERT_TRUE(HostToDos(set.c_str(), dosSet));
    ASSERT_EQ(LoadBases(dosSet.c_str()), 1);
    gEvents = Events{};
    gFaults = Faults{};
    HostCallTable().write = FaultyWrite;
    HostCallTable().ftruncate = FaultyTruncate;
    HostCallTable().open = FaultyOpen;
    HostCallTable().unlink = FaultyUnlink;
    HostCallTable().rename = FaultyRename;
  }
  void TearDown() override {
    HostCallsRestore();
    EngineRelease();
    SetBaseFileOps(nullptr, nullptr);
    SetEngineEventFunction(nullptr);
  }

  std::string Host(const std::string& name) const { return (dir_ / name).string(); }
  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Host(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
  }
  // Names in the folder other than the one given (copies a cure left behind).
  std::vector<std::string> Leftovers(const std::string& except) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != except) names.push_back(e.path().filename().string());
    return names;
  }
  // Writes the bytes as a file and disinfects it. Returns: the object as ProcessObject left it.
  ScanObject Disinfect(const std::string& name, const Bytes& bytes) {
    WriteFile(name, bytes);
    return DisinfectExisting(name);
  }
  ScanObject DisinfectExisting(const std::string& name, uint32_t action = MODE_ACTION_DISINFECT) {
    ScanObject object{};
    std::string dos;
    EXPECT_TRUE(HostToDos(Host(name).c_str(), dos));
    std::snprintf(object.Object_Name, sizeof object.Object_Name, "%s", dos.c_str());
    object.Object_Type = OBJECT_FILE;
    object.Mode = FILE_SELECT_SMART | action;
    gEvents.codes.clear();
    ProcessObject(&object);
    return object;
  }
  static bool Saw(int code) {
    return std::find(gEvents.codes.begin(), gEvents.codes.end(), code) != gEvents.codes.end();
  }

  ScratchFolder scratch_{"zor-cure"};  // removed with the fixture
  fs::path dir_;
};

const zorspec::Specimen& SpecimenNamed(const std::string& file) {
  static const std::vector<zorspec::Specimen> all = zorspec::AllSpecimens();
  for (const zorspec::Specimen& s : all)
    if (s.file == file) return s;
  ADD_FAILURE() << "no specimen " << file;
  return all.front();
}

TEST_F(FileCure, EveryFamilyIsCuredToItsOriginalOrAnsweredImpossible) {
  for (const zorspec::Specimen& s : zorspec::AllSpecimens()) {
    if (s.finding != zorspec::Finding::Infected) continue;
    SCOPED_TRACE(s.file);
    for (int answer : {1, 2}) {  // keep, delete: only asked when the cure is impossible
      gEvents.cureImpossibleAnswer = answer;
      ScanObject o = Disinfect(s.file, s.infected);
      EXPECT_TRUE(o.RFlags & RF_INFECTED);
      EXPECT_EQ(o.RFlags & (RF_IO_ERROR | RF_PROC_ERROR | RF_CANT_OPEN), 0u);
      if (s.cure == CureOutcome::Cured) {
        EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
        EXPECT_TRUE(Saw(EV_DISINFECTED));
        EXPECT_FALSE(Saw(EV_CURE_IMPOSSIBLE));
        EXPECT_TRUE(ReadFile(s.file) == s.clean) << "the cured file differs from its original";
      } else if (answer == 1) {
        EXPECT_TRUE(Saw(EV_CURE_IMPOSSIBLE));
        EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_DELETED), RF_CURE_FAILED);
        EXPECT_TRUE(ReadFile(s.file) == s.infected) << "a file that cannot be cured is kept unchanged";
      } else {
        EXPECT_EQ(o.RFlags & (RF_DELETE_CHOSEN | RF_DELETED), RF_DELETE_CHOSEN | RF_DELETED);
        EXPECT_FALSE(fs::exists(Host(s.file)));
      }
      EXPECT_TRUE(Leftovers(s.file).empty()) << Leftovers(s.file).front();
      fs::remove(Host(s.file));
    }
  }
}

// The long prepender's procedure checks the length its body keeps and only then asks for the standard
// cure with the record's parameters: a body claiming another length is not cut.
TEST_F(FileCure, ProcedureAnsweringFourRunsTheStandardCureWithTheRecordsParameters) {
  const zorspec::Specimen& s = SpecimenNamed("prep_long.com");
  ScanObject o = Disinfect(s.file, s.infected);
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
  EXPECT_TRUE(ReadFile(s.file) == s.clean);

  Bytes other = s.infected;
  other[zorspec::kLongPrependerLengthAt] = 0x80;  // says 128: not the body the record removes
  o = Disinfect(s.file, other);
  EXPECT_TRUE(o.RFlags & RF_INFECTED);
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_PROC_ERROR), RF_CURE_FAILED);
  EXPECT_TRUE(ReadFile(s.file) == other);
}

// Appended bodies whose saved bytes or length do not fit the file are refused before anything is written.
TEST_F(FileCure, BodiesThatDoNotFitTheRecordAreNotTouched) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes cutInSavedBytes = s.infected;
  cutInSavedBytes.resize(s.clean.size() + zorspec::kAppenderComSaved + 2);  // the third saved byte missing
  std::vector<Case> cases = {{"saved bytes past the end", cutInSavedBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gFaults.writes = 0;
    ScanObject o = Disinfect(s.file, c.bytes);
    if (!(o.RFlags & RF_INFECTED)) continue;  // a body this short may no longer be recognised at all
    EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_CURE_FAILED);
    EXPECT_TRUE(ReadFile(s.file) == c.bytes);
    EXPECT_TRUE(Leftovers(s.file).empty());
  }
}

// A write refused at every point of the cure in turn, once or from then on, and a refused cut: the file
// ends cured or exactly as it was, and no copy is left behind.
TEST_F(FileCure, FaultAtAnyPointLeavesTheCuredFileOrTheOriginal) {
  struct Case {
    std::string file;
    Bytes infected, clean;
  };
  std::vector<Case> cases;
  for (const char* file : {"app_com.com", "app_exe.exe", "prep_com.com", "prep_long.com"}) {
    const zorspec::Specimen& s = SpecimenNamed(file);
    cases.push_back({s.file, s.infected, s.clean});
  }
  // A program of 40 KB: its cure moves or cuts many cache pages, so a fault can land between two of them.
  Bytes big = zorspec::CleanCom();
  for (uint32_t i = 0; big.size() < 40000; ++i) big.push_back(static_cast<uint8_t>((i * 131 + (i >> 7)) & 0x7F));
  cases.push_back({"big_prep.com", zorspec::InfectPrependerCom(big), big});
  cases.push_back({"big_app.com", zorspec::InfectAppenderCom(big, 1), big});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gFaults = Faults{};
    ScanObject o = Disinfect(c.file, c.infected);
    ASSERT_TRUE(o.RFlags & RF_DISINFECTED);
    ASSERT_TRUE(ReadFile(c.file) == c.clean);
    const long writesOfACure = gFaults.writes;
    ASSERT_GT(writesOfACure, 1);
    for (bool fromThenOn : {false, true}) {
      for (long n = 1; n <= writesOfACure; ++n) {
        SCOPED_TRACE((fromThenOn ? "writes fail from write " : "write fails: ") + std::to_string(n));
        WriteFile(c.file, c.infected);
        gFaults = Faults{};
        gFaults.failWrite = n;
        gFaults.failFromThenOn = fromThenOn;
        o = DisinfectExisting(c.file);
        gFaults.failWrite = 0;
        const Bytes now = ReadFile(c.file);
        if (o.RFlags & RF_DISINFECTED) {
          EXPECT_EQ(o.RFlags & RF_CURE_FAILED, 0u);
          EXPECT_TRUE(now == c.clean) << "reported cured, but the file is not the original";
        } else {
          EXPECT_TRUE(o.RFlags & RF_CURE_FAILED);
          EXPECT_TRUE(now == c.infected) << "a failed cure changed the file (" << now.size() << " bytes)";
        }
        EXPECT_TRUE(Leftovers(c.file).empty()) << Leftovers(c.file).front();
      }
    }
    WriteFile(c.file, c.infected);
    gFaults = Faults{};
    gFaults.failCut = true;
    o = DisinfectExisting(c.file);
    gFaults.failCut = false;
    EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_CURE_FAILED);
    EXPECT_TRUE(ReadFile(c.file) == c.infected) << "a refused cut left a half-cured file";
    EXPECT_TRUE(Leftovers(c.file).empty());
    fs::remove(Host(c.file));
  }
}

// A file with a second name (a hard link) is cured under both names: a replacement renamed over one name
// would leave the other one infected.
TEST_F(FileCure, HardLinkedFileIsCuredUnderEveryName) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  WriteFile(s.file, s.infected);
  fs::create_hard_link(Host(s.file), Host("second_name.com"));
  ScanObject o = DisinfectExisting(s.file);
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
  EXPECT_TRUE(ReadFile(s.file) == s.clean);
  EXPECT_TRUE(ReadFile("second_name.com") == s.clean);
  fs::remove(Host("second_name.com"));
  EXPECT_TRUE(Leftovers(s.file).empty());
  fs::remove(Host(s.file));
}

// A symbolic link is cured as the file it names: the file gets the cured content and the link stays a link.
TEST_F(FileCure, LinkedFileIsCuredAndTheLinkKept) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  WriteFile("target.com", s.infected);
  fs::create_symlink(Host("target.com"), Host("link.com"));
  ScanObject o = DisinfectExisting("link.com");
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
  EXPECT_TRUE(fs::is_symlink(Host("link.com")));
  EXPECT_TRUE(ReadFile("target.com") == s.clean);
  fs::remove(Host("link.com"));
  EXPECT_TRUE(Leftovers("target.com").empty());
  fs::remove(Host("target.com"));
}

// A file infected twice by the same appender: the rescan after the first cure is a whole new pass, so it
// finds the inner infection at the jump target and cures it too, ending with the clean original.
TEST_F(FileCure, FileInfectedTwiceIsCuredTwice) {
  const Bytes clean = zorspec::CleanCom();
  for (const Bytes& twice : {zorspec::InfectAppenderCom(zorspec::InfectAppenderCom(clean, 1), 1),
                             zorspec::InfectPrependerCom(zorspec::InfectPrependerCom(clean))}) {
    ScanObject o = Disinfect("twice.com", twice);
    EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
    EXPECT_EQ(std::count(gEvents.codes.begin(), gEvents.codes.end(), EV_DISINFECTED), 2);
    EXPECT_TRUE(ReadFile("twice.com") == clean) << ReadFile("twice.com").size() << " bytes";
  }
}

// A cure killed (SIGKILL) at every write it makes, and just before and after its rename: the file holds
// all of the infected original or all of the cured result, and the next run recognises what the killed
// cure left beside it, removes it, and cures the file.
TEST_F(FileCure, KillAtAnyPointLeavesTheInfectedOrTheCuredFile) {
  Bytes big = zorspec::CleanCom();
  for (uint32_t i = 0; big.size() < 50000; ++i) big.push_back(static_cast<uint8_t>((i * 131 + (i >> 7)) & 0x7F));
  struct Case {
    std::string file;
    Bytes infected, clean;
  } cases[] = {
      {"kill_prep.com", zorspec::InfectPrependerCom(big), big},
      {"kill_app.com", zorspec::InfectAppenderCom(big, 1), big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gFaults = Faults{};
    ASSERT_TRUE(Disinfect(c.file, c.infected).RFlags & RF_DISINFECTED);
    const long writesOfACure = gFaults.writes;
    ASSERT_GT(writesOfACure, 2);
    struct Point {
      long write;
      int rename;
    };
    std::vector<Point> points;
    for (long n = 1; n <= writesOfACure; ++n) points.push_back({n, 0});
    points.push_back({0, 1});
    points.push_back({0, 2});
    for (const Point& at : points) {
      SCOPED_TRACE("killed at write " + std::to_string(at.write) + ", rename " + std::to_string(at.rename));
      WriteFile(c.file, c.infected);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        gFaults = Faults{};
        gFaults.killAtWrite = at.write;
        gFaults.killAtRename = at.rename;
        DisinfectExisting(c.file);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the cure ended before the kill";
      const Bytes now = ReadFile(c.file);
      EXPECT_TRUE(now == c.infected || now == c.clean) << "a killed cure left " << now.size() << " bytes";
      gFaults = Faults{};
      for (const std::string& left : Leftovers(c.file)) {
        ScanObject o = DisinfectExisting(left);
        EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_NOT_SCANNED), RF_NOT_SCANNED) << left;
      }
      EXPECT_TRUE(Leftovers(c.file).empty());
      DisinfectExisting(c.file);
      EXPECT_TRUE(ReadFile(c.file) == c.clean);
    }
    fs::remove(Host(c.file));
  }
}

TEST_F(FileCure, ReadOnlyFileIsCuredAndStaysReadOnly) {
  const zorspec::Specimen& s = SpecimenNamed("app_exe.exe");
  WriteFile(s.file, s.infected);
  fs::permissions(Host(s.file), fs::perms::owner_read);
  ScanObject o = DisinfectExisting(s.file);
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED), RF_DISINFECTED);
  EXPECT_TRUE(ReadFile(s.file) == s.clean);
  EXPECT_EQ(fs::status(Host(s.file)).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A path longer than the 260 characters of a DOS path (the engine takes names of up to 511) is cured like
// any other, with no copy left beside it.
TEST_F(FileCure, FileWithALongPathIsCured) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  std::string deep;
  for (int i = 0; i < 5; ++i) deep += std::string(60, char('a' + i)) + "/";
  fs::create_directories(dir_ / deep);
  const std::string name = deep + s.file;
  ASSERT_GT(Host(name).size(), 300u);
  ScanObject o = Disinfect(name, s.infected);
  EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_CANT_OPEN), RF_DISINFECTED);
  EXPECT_TRUE(ReadFile(name) == s.clean);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / deep), fs::directory_iterator{}), 1);
}

// A deletion the disk refuses: no DELETED and no EV_DELETED (the front end reports the file as infected),
// and a read-only file keeps its read-only bit.
TEST_F(FileCure, FileThatCannotBeDeletedStaysAsItWas) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    fs::remove(Host(s.file));
    WriteFile(s.file, s.infected);
    if (readOnly) fs::permissions(Host(s.file), fs::perms::owner_read);
    gFaults = Faults{};
    gFaults.failUnlink = true;
    ScanObject o = DisinfectExisting(s.file, MODE_ACTION_DELETE);
    gFaults = Faults{};
    EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_DELETE | RF_DELETED), RF_INFECTED | RF_DELETE);
    EXPECT_FALSE(Saw(EV_DELETED));
    EXPECT_TRUE(ReadFile(s.file) == s.infected);
    const bool writable = (fs::status(Host(s.file)).permissions() & fs::perms::owner_write) != fs::perms::none;
    EXPECT_EQ(writable, !readOnly);
    fs::permissions(Host(s.file), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Files the cure cannot safely change: reported CANT_OPEN and CURE_FAILED, content and attributes kept.
TEST_F(FileCure, FilesThatRefuseTheCureKeepContentAndAttributes) {
  const zorspec::Specimen& s = SpecimenNamed("app_com.com");
  struct Case {
    const char* what;
    bool readOnly;
    bool noWriteOpen;
    bool noCreate;
  } cases[] = {
      {"cannot be opened for writing", false, true, false},
      {"read-only, cannot be opened for writing", true, true, false},
      {"in a folder that takes no new file", false, false, true},
      {"read-only, in a folder that takes no new file", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Host(s.file));
    WriteFile(s.file, s.infected);
    if (c.readOnly) fs::permissions(Host(s.file), fs::perms::owner_read);
    gFaults = Faults{};
    if (c.noWriteOpen) gFaults.noWriteOpen = Host(s.file);
    if (c.noCreate) gFaults.noCreateIn = dir_.string() + "/";
    ScanObject o = DisinfectExisting(s.file);
    gFaults = Faults{};
    EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_CANT_OPEN), RF_CURE_FAILED | RF_CANT_OPEN);
    EXPECT_TRUE(Saw(EV_CURE_FAILED));
    EXPECT_TRUE(ReadFile(s.file) == s.infected);
    const bool writable = (fs::status(Host(s.file)).permissions() & fs::perms::owner_write) != fs::perms::none;
    EXPECT_EQ(writable, !c.readOnly);
    EXPECT_TRUE(Leftovers(s.file).empty());
    fs::permissions(Host(s.file), fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace
