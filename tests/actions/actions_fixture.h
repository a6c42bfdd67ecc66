// Shared pieces of the action tests: a temporary folder mapped as drive C: with the program folder
// C:\ZOR inside it, a string terminal that captures output and feeds keys, and settings, run state,
// counters and remembered answers as a new run has them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/scan_object.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "scanner/actions.h"
#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "scanner/run_state.h"
#include "scanner/statistics.h"
#include "settings/settings.h"
#include "tests/common/scratch_folder.h"
#include "tests/console/fake_terminal.h"

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    host_ = scratch_.path();
    std::filesystem::create_directories(host_ / "ZOR");
    std::filesystem::create_directories(host_ / "WORK");
    DrivesClear();
    ASSERT_TRUE(DrivesMap('C', host_.string().c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDrive('C'));
    ASSERT_TRUE(ChangeFolder("C:\\WORK"));
    term_.screenIsTerminal = false;
    term_.Install();
    SetDefaults();
    ProgramDir = "C:\\ZOR\\";
    gSettings.CurrentLocation = gSettings.Locations;
    gSettings.Infected.Folder = "C:\\ZOR\\Infected";
    gRun = RunState();
    gRun.ScanActive = 1;
    gStats = Statistics();
    SetStatisticsLabels();
    ResetEventState();
    ResetActionRunState();
    ASSERT_EQ(EngineCreate(), 1);
    SetStopFlag(0);
  }

  void TearDown() override {
    EngineRelease();
    FakeTerminal::Uninstall();
    DrivesReset();
    ProgramDir.clear();
  }

  // Feeds keys; the keyboard forgets that an earlier input had ended. /Y stays as it is.
  void Keys(const std::string& keys) {
    uint8_t skip = gRun.options.SkipDialogs;
    term_.Install();
    gRun.options.SkipDialogs = skip;
    term_.input = keys;
  }

  ScanLocation& Loc() { return *gSettings.CurrentLocation; }

  // A file object; the file itself is written below C: when content is given.
  ScanObject MakeFile(const char* dosPath, const char* virus = nullptr) {
    ScanObject o;
    std::memset(&o, 0, sizeof o);
    o.Object_Type = OBJECT_FILE;
    std::strncpy(o.Object_Name, dosPath, sizeof o.Object_Name - 1);
    o.Virus_Name = virus;
    return o;
  }

  ScanObject MakeSector(const char* text, const char* virus = nullptr) {
    ScanObject o = MakeFile(text, virus);
    o.Object_Type = OBJECT_BOOT;
    return o;
  }

  // Host path of a DOS path below C: ("C:\WORK\A.COM" -> <tmp>/WORK/A.COM).
  std::filesystem::path Host(const std::string& dosPath) const {
    std::string rest = dosPath.substr(3);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return host_ / rest;
  }

  void WriteFile(const std::string& dosPath, const std::string& content) const {
    std::filesystem::create_directories(Host(dosPath).parent_path());
    std::ofstream out(Host(dosPath), std::ios::binary);
    out << content;
  }

  std::string ReadFile(const std::string& dosPath) const {
    std::ifstream in(Host(dosPath), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& dosPath) const { return std::filesystem::exists(Host(dosPath)); }

  std::string CurrentPlace() const {
    std::string folder;
    GetCurrentFolder(GetCurrentDrive(), folder);
    return folder;
  }

  FakeTerminal term_;
  ScratchFolder scratch_{"zor-actions"};  // removed with the fixture
  std::filesystem::path host_;
};
