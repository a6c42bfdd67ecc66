// LoadBases: the set file read line by line, verification answers, and the kernel procedures it takes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/load_bases.h"
#include "engine/public_symbols.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_folder.h"

namespace {

// Drives LoadBases with small set files written to a test folder and judges it by the events it
// raises, the paths it asks the reader for and the procedures left in TheEngine->procs. EventLog
// records the events and supplies the front end's answers, so a test sets log.answers before the
// call and counts codes after it. No test here loads a real base: the reader is either absent or
// returns null.
std::vector<std::string> readPaths;  // paths the test reader was asked for

// Returning null means no base is ever loaded, so a test sees which files were asked for without
// needing valid base contents.
Base* RecordingReader(Engine&, const char* path) {
  readPaths.push_back(path);
  return nullptr;
}

class LoadBasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCreate(), 1);
    readPaths.clear();
  }
  // Clears the file operations so that the recording reader does not stay installed for later
  // tests.
  void TearDown() override {
    SetBaseFileOps(nullptr, nullptr);
    EngineRelease();
  }
  std::vector<std::string> Texts(int code) const {
    std::vector<std::string> out;
    for (const auto& e : log.events)
      if (e.code == code) out.push_back(e.text);
    return out;
  }
  EventLog log;
  TestFolder dir;
};

// Losing every base is not a failure of the call: it still answers 1 and ends with EV_LOAD_DONE.
// GetArchOffs has no stub and stays null without being reported among the six absent procedures.
TEST_F(LoadBasesTest, WithoutAReaderEveryBaseIsDroppedAndTheStubsStay) {
  dir.Write("kernel.qbc", "not a base");
  std::string set = dir.Write("QEB.SET", "kernel.qbc\r\n");
  EXPECT_EQ(LoadBases(set.c_str()), 1);
  EXPECT_TRUE(TheEngine->bases.empty());
  EXPECT_EQ(log.Count(EV_BAD_BASE), 1);
  EXPECT_EQ(Texts(EV_PROC_ABSENT), (std::vector<std::string>{"_DoStdJump", "_IsProgram", "_GetFirstEntry",
                                                             "_GetNextEntry", "_CureStdFile", "_CureStdSector"}));
  EXPECT_EQ(TheEngine->procs.GetArchOffs, nullptr);
  EXPECT_EQ(TheEngine->procs.IsProgram(TheWorkArea, ""), 0);
  EXPECT_EQ(log.events.back().code, EV_LOAD_DONE);
}

TEST_F(LoadBasesTest, SetLinesNameTheBasesInOrder) {
  SetBaseFileOps(RecordingReader, nullptr);
  // Only three lines count. The comment, the blank line and the lines starting with a space or tab
  // are skipped, trailing spaces stay in the name, a lone CR ends a line, and the last line needs
  // no terminator.
  std::string set = dir.Write("QEB.SET", "; comment\r\nkernel.qbc\r\n\r\n demo.qbc\n\tx.qbc\nextra.qbc  \r\rlast.qbc");
  EXPECT_EQ(LoadBases(set.c_str()), 1);
  std::vector<std::string> names;
  for (const std::string& p : readPaths) names.push_back(p.substr(p.find_last_of("\\/") + 1));
  EXPECT_EQ(names, (std::vector<std::string>{"kernel.qbc", "extra.qbc  ", "last.qbc"}));
  // Bases are named relative to the set file's folder.
  for (const std::string& p : readPaths) EXPECT_EQ(p.substr(0, p.find_last_of("\\/")), set.substr(0, set.find_last_of("\\/")));
}

TEST_F(LoadBasesTest, VerificationAnswersDecideWhatIsLoaded) {
  SetBaseFileOps(RecordingReader, nullptr);
  dir.Write("kernel.qbc", "k");
  dir.Write("second.qbc", "s");
  std::string set = dir.Write("QEB.SET", "kernel.qbc\nsecond.qbc\n");
  struct Case {
    const char* what;
    int verifyAnswer;
    int corruptedAnswer;
    size_t reads;
    int cantOpen, setCorrupted, baseCorrupted;
  } cases[] = {
      {"intact", 0, 0, 2, 0, 0, 0},
      {"set cannot be opened", -1007, 0, 0, 1, 0, 0},
      {"set cannot be opened (other code)", -1011, 0, 0, 1, 0, 0},
      {"corrupted, front end abandons the set", -1003, 1, 0, 0, 1, 0},
      {"corrupted, front end goes on", -1003, 0, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    log.Clear();
    readPaths.clear();
    // This answer is given for each file verified, the bases as well as the set. With -1003 and a
    // front end that goes on, both bases are therefore reported corrupted, and the 0 answered to
    // that keeps them from being read.
    log.answers[EV_VERIFY_FILE] = c.verifyAnswer;
    log.answers[EV_SET_CORRUPTED] = c.corruptedAnswer;
    log.answers[EV_BASE_CORRUPTED] = 0;
    EXPECT_EQ(LoadBases(set.c_str()), 1) << c.what;
    EXPECT_EQ(readPaths.size(), c.reads) << c.what;
    EXPECT_EQ(log.Count(EV_CANT_OPEN), c.cantOpen) << c.what;
    EXPECT_EQ(log.Count(EV_SET_CORRUPTED), c.setCorrupted) << c.what;
    EXPECT_EQ(log.Count(EV_BASE_CORRUPTED), c.baseCorrupted) << c.what;
    EXPECT_EQ(log.Count(EV_PROC_ABSENT), 6) << c.what;
  }
}

TEST_F(LoadBasesTest, MissingSetFileAsksForTheDiskUntilTheFrontEndGivesUp) {
  int asks = 0;
  // Handler is a plain function and cannot reach the test's local variable, so it counts through
  // this static pointer.
  static int* counter;
  counter = &asks;
  struct Asker {
    static int Handler(int code, void* arg) {
      // The count goes 1, 2, 3 and the answers 1, 1, 0, so the third request is the last.
      if (code == EV_ASK_SET_DISK) return ++*counter < 3;  // retry twice, then give up
      if (code == EV_VERIFY_FILE) return -1007;
      return EventLog::Handler(code, arg);
    }
  };
  SetEngineEventFunction(Asker::Handler);
  EXPECT_EQ(LoadBases(dir.Dos("NONE.SET").c_str()), 1);
  // Puts the logging handler back, since counter points at a local that ends with this test.
  SetEngineEventFunction(EventLog::Handler);
  EXPECT_EQ(asks, 3);
  EXPECT_EQ(log.Count(EV_CANT_OPEN), 1);
}

TEST_F(LoadBasesTest, KernelProceduresComeFromThePublicTable) {
  static int isProgramCalls;
  struct Kernel {
    static int IsProgram(WorkArea*, const char*) { ++isProgramCalls; return 1; }
  };
  isProgramCalls = 0;
  int module = 0;
  // The symbol must be in the table before LoadBases runs, because that call fills procs from it.
  // One of the six procedures is then found and five are reported absent.
  AddPublic(*TheEngine, "_IsProgram", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Kernel::IsProgram)), &module, 0);
  std::string set = dir.Write("QEB.SET", "");
  log.answers[EV_VERIFY_FILE] = 0;
  EXPECT_EQ(LoadBases(set.c_str()), 1);
  EXPECT_EQ(log.Count(EV_PROC_ABSENT), 5);
  EXPECT_EQ(TheEngine->procs.IsProgram(TheWorkArea, ""), 1);
  EXPECT_EQ(isProgramCalls, 1);
  // Unloading puts the stub back, so no call reaches code that went with the bases.
  EXPECT_EQ(LoadBases(nullptr), 1);
  EXPECT_EQ(TheEngine->procs.IsProgram(TheWorkArea, ""), 0);
}

}  // namespace
