// The front end's base loader against a temporary drive C:: where it looks for the set file, what it
// says when the set file or its kernel line is wrong, and the out-of-date day arithmetic.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "scanner/base_loading.h"
#include "scanner/run_state.h"
#include "settings/settings.h"

namespace {

// The engine calls a plain function with no context pointer, so the log has to be reachable
// globally. It lives on between tests, and SetUp clears it.
std::vector<std::pair<int, std::string>>& Events() {
  static std::vector<std::pair<int, std::string>> events;
  return events;
}

int Recorder(int code, void* arg) {
  // Only these codes are read as carrying text; the argument of other events is not touched.
  const bool textArg = code == EV_VERIFY_FILE || code == EV_CANT_OPEN || code == EV_SET_CORRUPTED;
  Events().emplace_back(code, textArg && arg ? static_cast<const char*>(arg) : "");
  if (code == EV_VERIFY_FILE) return -1001;  // nothing here is signed
  return 0;
}

// Builds a temporary folder that serves as drive C:, with the program in C:\pkg and C:\elsewhere
// as the start folder. Because the two differ, a test can tell which one the loader searched.
// Settings, run state, drives and engine are global, so each test sets them up again.
class BaseLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zor-loading-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    mkdir((root_ + "/pkg").c_str(), 0755);
    mkdir((root_ + "/pkg/bases").c_str(), 0755);
    mkdir((root_ + "/elsewhere").c_str(), 0755);
    DrivesClear();
    ASSERT_TRUE(DrivesMap('C', root_.c_str(), nullptr));
    SetCurrentDrive('C');
    ChangeFolder("C:\\elsewhere");
    ProgramDir = "C:\\pkg\\";
    SetDefaults();
    gRun = RunState();
    // Nobody is there to answer a question, so the loader must decide without asking.
    gRun.options.SkipDialogs = 1;
    ASSERT_EQ(EngineCreate(), 1);
    SetEngineEventFunction(Recorder);
    Events().clear();
  }
  // The recorder is detached first, so nothing the engine reports while it is released reaches the
  // log.
  void TearDown() override {
    SetEngineEventFunction(nullptr);
    EngineRelease();
    FreeLocations();
    std::system(("rm -rf " + root_).c_str());
    DrivesReset();
  }
  // Takes a path below the temporary root with forward slashes, not a DOS path. Binary mode keeps
  // the \r\n line ends exactly as written, and the folder must already exist.
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(root_ + "/" + relative, std::ios::binary) << text;
  }
  bool Saw(int code) const {
    for (const auto& e : Events()) if (e.first == code) return true;
    return false;
  }
  // Path of the first verification request, or an empty string if the engine was never asked.
  std::string VerifiedPath() const {
    for (const auto& e : Events()) if (e.first == EV_VERIFY_FILE) return e.second;
    return "";
  }
  std::string root_;
};

// A set file that is not found ends in BASES_GIVEN_UP, while one that is found but has a bad
// kernel line ends in BASES_NOT_LOADED.
TEST_F(BaseLoadingTest, MissingSetFileWithoutAnAnswerGivesUp) {
  EXPECT_EQ(LoadBasesForRun("", "QEB.SET"), BASES_GIVEN_UP);
  EXPECT_TRUE(gRun.BaseStatus & BasesMissing);
  std::string folder;
  GetCurrentFolder('C', folder);
  EXPECT_EQ(folder, "C:\\elsewhere");  // the start folder is current again
}

TEST_F(BaseLoadingTest, FirstLineMustNameTheKernel) {
  Write("pkg/QEB.SET", "; comment\r\ndemo.qbc\r\nkernel.qbc\r\n");
  // The kernel file exists and is even listed, so only its place after demo.qbc can be the reason
  // for the refusal.
  Write("pkg/kernel.qbc", "x");
  EXPECT_EQ(LoadBasesForRun("", "QEB.SET"), BASES_NOT_LOADED);
  EXPECT_FALSE(Saw(EV_VERIFY_FILE));  // the engine was never asked
}

TEST_F(BaseLoadingTest, KernelLineMustNameAFileThatOpens) {
  Write("pkg/QEB.SET", "kernel.qbc\r\n");
  EXPECT_EQ(LoadBasesForRun("", "QEB.SET"), BASES_NOT_LOADED);
  EXPECT_FALSE(Saw(EV_VERIFY_FILE));
}

TEST_F(BaseLoadingTest, LowerCaseKernelLinePassesAndTheEngineVerifiesTheSet) {
  Write("pkg/QEB.SET", ";bases\r\nkernel.qbc\r\n");
  Write("pkg/kernel.qbc", "x");
  // The result is not checked, because the recorder refuses the signature. Reaching verification
  // already shows that the kernel line was accepted.
  LoadBasesForRun("", "QEB.SET");
  EXPECT_TRUE(Saw(EV_VERIFY_FILE));
  EXPECT_TRUE(Saw(EV_SET_CORRUPTED));  // unsigned set file
}

TEST_F(BaseLoadingTest, RelativeBasePathFallsBackToTheProgramFolder) {
  Write("pkg/bases/QEB.SET", "kernel.qbc\r\n");
  Write("pkg/bases/kernel.qbc", "x");
  // The current folder C:\elsewhere has no bases folder, so the set can only be found below the
  // program folder.
  LoadBasesForRun("bases", "QEB.SET");
  EXPECT_NE(VerifiedPath().find("pkg\\bases\\QEB.SET"), std::string::npos) << VerifiedPath();
}

TEST_F(BaseLoadingTest, BasePathWithADriveIsKept) {
  // A usable set waits in the program folder, so a wrong fallback would find it and show up as a
  // verification event.
  Write("pkg/bases/QEB.SET", "kernel.qbc\r\n");
  Write("pkg/bases/kernel.qbc", "x");
  EXPECT_EQ(LoadBasesForRun("C:\\nowhere", "QEB.SET"), BASES_GIVEN_UP);  // no fallback to the program folder
  EXPECT_FALSE(Saw(EV_VERIFY_FILE));
}

TEST_F(BaseLoadingTest, UnreadableVendorFileLeavesNoKeys) {
  Write("pkg/QEB.VND", "ZORVND1\x1a garbage");
  EXPECT_EQ(LoadVendorKeys("C:\\pkg\\QEB.VND"), 0);
  EXPECT_EQ(VendorKeyCount(), 0);
}

// Static, because the sinks are plain function pointers and their lambdas cannot capture a local
// string.
std::string& Printed() {
  static std::string text;
  return text;
}

TEST_F(BaseLoadingTest, OutOfDateWarningComparesTheNewestBaseWithToday) {
  Write("pkg/QEB.SET", "kernel.qbc\r\n");
  Write("pkg/kernel.qbc", "x");
  TerminalSinks sinks{};
  sinks.writeOut = [](const char* d, uint32_t n) { Printed().append(d, n); return 1; };
  sinks.writeScreen = sinks.writeOut;
  sinks.readByte = [](uint8_t*) { return 0; };
  sinks.byteReady = []() { return 1; };
  TerminalSetSinks(&sinks);
  ConsoleOutputReset();

  // Read once, so all cases are built from the same date.
  const LocalDateTime today = GetLocalDateTime();
  // A base dated one year back is about 365 days old: too old for the default of 90 days, but
  // still within an interval of 400. Year 0 also leaves month and day at 0, which stands for no
  // dated base.
  struct Case { uint8_t check; int32_t interval; int year; bool warned; };
  const Case cases[] = {
      {1, 0, today.year, false},      // new bases
      {1, 0, today.year - 1, true},   // interval 0 is 90 days
      {1, 400, today.year - 1, false},
      {0, 0, today.year - 1, false},  // the test is off
      {1, 90, 0, true},               // no dated base was loaded at all
  };
  for (const Case& c : cases) {
    Printed().clear();
    gSettings.UpdateCheck = c.check;
    gSettings.UpdateInterval = c.interval;
    // The loader reads the figures the event handler keeps; the recorder here leaves them alone.
    gBaseFigures = BaseFigures();
    gBaseFigures.newestYear = static_cast<uint16_t>(c.year);
    gBaseFigures.newestMonth = static_cast<uint8_t>(c.year ? today.month : 0);
    gBaseFigures.newestDay = static_cast<uint8_t>(c.year ? today.day : 0);
    EXPECT_EQ(LoadBasesForRun("", "QEB.SET"), BASES_LOADED);
    EXPECT_EQ(Printed().find("The set of ZOR antiviral bases is out of date.\nPlease take updates.") != std::string::npos,
              c.warned)
        << c.year << " " << c.interval;
  }
  // The sinks structure is a local variable, so it is detached before the test returns.
  TerminalSetSinks(nullptr);
}

TEST(BaseDayNumber, CountsDaysAsTheUpdateTestDoes) {
  EXPECT_EQ(BaseDayNumber(2024, 1, 1) - BaseDayNumber(2023, 12, 31), 1);
  EXPECT_EQ(BaseDayNumber(2026, 3, 1) - BaseDayNumber(2026, 1, 1), 61);  // 30-day months plus a half-day a month
  // Three months count as 90 days plus at least one extra day, so an interval of 90 has already
  // run out.
  EXPECT_EQ(BaseDayNumber(2025, 6, 10) + 90 < BaseDayNumber(2025, 9, 10), true);
}

}  // namespace
