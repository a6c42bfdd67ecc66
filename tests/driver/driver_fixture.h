// A temporary folder mapped as drive C:, an engine without bases, and a recorder of the objects the
// engine is handed, for the scan driver and folder walk tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "scanner/run_state.h"
#include "scanner/statistics.h"
#include "settings/settings.h"
#include "tests/common/scratch_folder.h"

inline std::vector<std::string>& ScannedNames() {
  static std::vector<std::string> names;
  return names;
}

inline int RecordingEvent(int code, void* arg) {
  if (code == EV_OBJECT_BEGIN) ScannedNames().push_back(static_cast<ScanObject*>(arg)->Object_Name);
  return 0;
}

class DriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Made());
    root_ = scratch_.path().string();
    DrivesClear();
    ASSERT_TRUE(DrivesMap('C', root_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDrive('C'));
    ASSERT_TRUE(ChangeFolder("C:\\"));
    SetDefaults();
    gSettings.Report = 0;
    gSettings.CurrentLocation = gSettings.Locations;
    gSettings.Locations->FileMask = 2;  // every file, so the engine is handed each one
    ASSERT_EQ(EngineCreate(), 1);
    SetEngineEventFunction(RecordingEvent);
    ScannedNames().clear();
    ResetTotals();
    gRun = RunState();
    gRun.ScanActive = 1;
  }
  void TearDown() override {
    SetEngineEventFunction(nullptr);
    EngineRelease();
    FreeLocations();
    DrivesReset();
  }
  // Creates a host file below the mapped root (folders as needed).
  void Make(const std::string& relative, const std::string& content = "data") {
    std::string path = root_ + "/" + relative;
    for (size_t i = root_.size() + 1; i < path.size(); ++i) {
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
    std::ofstream(path, std::ios::binary) << content;
  }
  void MakeDir(const std::string& relative) {
    std::string path = root_ + "/" + relative + "/";
    for (size_t i = root_.size() + 1; i < path.size(); ++i) {
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
  }
  ScratchFolder scratch_{"zor-driver"};  // removed with the fixture
  std::string root_;
};
