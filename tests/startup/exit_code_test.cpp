// Exit-code rules that need no scan, and the names the start-up takes from the program path.
#include <gtest/gtest.h>

#include "scanner/exit_code.h"
#include "scanner/run_state.h"
#include "scanner/scan_run.h"
#include "scanner/startup.h"

namespace {

struct ExtendedCase {
  int code;
  uint32_t baseStatus;
  uint8_t useExtended;
  int expected;
};

TEST(ExitCode, ExtendedBitsForTheBases) {
  const ExtendedCase cases[] = {
      {1, BasesMissing, 0, 1},                     // off: nothing added
      {1, BasesMissing, 1, 65},
      {1, BaseDamaged, 1, 129},
      {1, BaseDamaged | BasesMissing, 1, 193},
      {4, BaseDamaged, 1, 132},                    // whatever the code above
      {0, 0, 1, 0},
      {5, BaseDamaged | BasesMissing, 2, 5},       // only the value 1 switches it on
      {7, 0x01 | 0x10, 1, 7},                      // other base-status bits add nothing
  };
  for (const ExtendedCase& c : cases)
    EXPECT_EQ(ExtendedExitCode(c.code, c.baseStatus, c.useExtended), c.expected)
        << c.code << " status " << c.baseStatus << " extended " << int(c.useExtended);
}

TEST(ProgramPath, FolderAndFileName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"C:\\ZOR\\ZorDos32", "C:\\ZOR\\", "ZorDos32"},
      {"C:ZORDOS32.EXE", "C:", "ZORDOS32.EXE"},
      {"ZORDOS32.EXE", "", "ZORDOS32.EXE"},
      {"C:\\A/B\\C/ZD", "C:\\A/B\\C/", "C/ZD"},  // "/" ends the folder but not the file name's search
      {"C:\\", "C:\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramFolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(ProgramFileNameOf(c.path), c.file) << c.path;
  }
}

struct LocalisationCase {
  const char* locFile;
  const char* expected;
};

TEST(Localisation, FileIsTakenFromTheProgramFolderWhenMissing) {
  const LocalisationCase cases[] = {
      {"None", ""},
      {"D:\\NOWHERE\\QEB_LOC.DLL", "C:\\ZOR\\QEB_LOC.DLL"},
      {"QEB_LOC.DLL", "C:\\ZOR\\QEB_LOC.DLL"},
      // The name part follows the last folder separator or, without one, the drive's colon.
      {"D:QEB_LOC.DLL", "C:\\ZOR\\QEB_LOC.DLL"},
      {"D:/NOWHERE/QEB_LOC.DLL", "C:\\ZOR\\QEB_LOC.DLL"},
      {"D:\\NOWHERE/QEB_LOC.DLL", "C:\\ZOR\\QEB_LOC.DLL"},
  };
  for (const LocalisationCase& c : cases) {
    SCOPED_TRACE(c.locFile);
    EXPECT_EQ(LocalisationPath(c.locFile, "C:\\ZOR\\"), c.expected);
  }
}

}  // namespace
