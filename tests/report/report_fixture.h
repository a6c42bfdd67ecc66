// Shared pieces of the reporting tests: a temporary folder mapped as drive R:, a string terminal
// that captures standard output and the screen and feeds keys, and fresh settings and counters.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/drives.h"
#include "platform/terminal.h"
#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "scanner/report_file.h"
#include "scanner/run_state.h"
#include "scanner/statistics.h"
#include "settings/settings.h"
#include "tests/common/scratch_folder.h"

// What the console wrote, and the keys it will read (the input ends after them).
struct CapturedTerminal {
  std::string out;
  std::string screen;
  std::string input;
  bool inputIsTerminal = false;  // true: the keys are typed by a person (the Esc poll reads them)
};

inline CapturedTerminal*& ActiveTerminal() {
  static CapturedTerminal* active = nullptr;
  return active;
}

inline void InstallTerminal(CapturedTerminal* t) {
  ActiveTerminal() = t;
  TerminalSinks sinks{};
  sinks.writeOut = [](const char* d, uint32_t n) {
    ActiveTerminal()->out.append(d, n);
    return 1;
  };
  sinks.writeScreen = [](const char* d, uint32_t n) {
    ActiveTerminal()->screen.append(d, n);
    return 1;
  };
  sinks.readByte = [](uint8_t* b) {
    std::string& in = ActiveTerminal()->input;
    if (in.empty()) return 0;
    *b = static_cast<uint8_t>(in[0]);
    in.erase(0, 1);
    return 1;
  };
  sinks.byteReady = []() { return 1; };
  sinks.screenIsTerminal = 0;  // plain text: no colour codes in what the tests compare
  sinks.stdoutOnScreen = 0;
  sinks.inputIsTerminal = t->inputIsTerminal ? 1 : 0;
  TerminalSetSinks(&sinks);
  ConsoleOutputReset();
}

// Base of every reporting test: R: is a fresh temporary folder, the terminal is captured, settings,
// run state, counters and the report are as a new run has them.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    host_ = scratch_.path();
    DrivesClear();
    DrivesMap('R', host_.string().c_str(), nullptr);
    InstallTerminal(&term_);
    SetDefaults();
    gSettings.Report = 1;
    gSettings.ReportFileName = "R:\\TEST.REP";
    gRun = RunState();
    gRun.ScanActive = 1;
    gStats = Statistics();
    SetStatisticsLabels();
    gBaseFigures = BaseFigures();
    ResetEventState();
  }

  void TearDown() override {
    if (ReportIsOpen()) CloseReport();
    ConsoleOutputReset();
    TerminalSetSinks(nullptr);
    ActiveTerminal() = nullptr;
    DrivesReset();
  }

  std::string HostFile(const std::string& name) const { return (host_ / name).string(); }

  void WriteHostFile(const std::string& name, const std::string& content) const {
    std::ofstream out(HostFile(name), std::ios::binary);
    out << content;
  }

  std::string ReadHostFile(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  CapturedTerminal term_;
  ScratchFolder scratch_{"zor-report"};  // removed with the fixture
  std::filesystem::path host_;
};
