// The start-up test fixture.
#include "startup_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "scanner/daily_check.h"
#include "scanner/run_state.h"
#include "scanner/self_check.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"

// Builds and removes the surroundings of a start-up test: a temporary host folder mapped as drive
// C:, and fresh global settings and run state. The host's current folder is saved before C: is
// made current, because TearDown has to go back to it. SetDefaults comes last, on top of the
// default platform and the cleared globals.
void StartupTest::SetUp() {
  char pattern[] = "/tmp/zorbootXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  savedCwd_ = cwd;
  DrivesClear();
  ASSERT_TRUE(DrivesMap('C', root_.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDrive('C'));
  SettingsHost() = DefaultSettingsPlatform();
  gRun = RunState();
  gProgramIni = ProgramIni();
  ProgramDir.clear();
  StartFolder.clear();
  SetProgramKind(ProgramKind::Scanner);
  ASSERT_EQ(SetDefaults(), 0);
}

void StartupTest::TearDown() {
  FreeLocations();
  SetDailyCheckClock(nullptr);
  SetIntegrityCheck(nullptr);
  SettingsHost() = DefaultSettingsPlatform();
  DrivesReset();
  // Leaves the temporary folder before it is deleted below.
  if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedCwd_;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string StartupTest::Host(const std::string& relative) const { return root_ + "/" + relative; }

// A failed ASSERT returns only from this helper; the calling test is marked as failed but runs on.
void StartupTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  FILE* f = std::fopen(Host(relative).c_str(), "wb");
  ASSERT_NE(f, nullptr) << relative;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}
