// The program INI reader: defaults, the DefaultProfile rule, sections and the absolute BasePath.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos_paths.h"
#include "settings/program_ini.h"
#include "settings_fixture.h"

namespace {

class ProgramIniTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    MakeFolder("ZOR/BASES");
    MakeFolder("ELSEWHERE");
    ProgramDir = "C:\\ZOR\\";
  }
};

TEST_F(ProgramIniTest, MissingFileLeavesDefaults) {
  // A missing file gives 2, while a file that was read gives 0. BasePath then stays the bare "."
  // and is not made absolute.
  EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 2);
  EXPECT_STREQ(gProgramIni.ProfileName, "defdos32.prf");
  EXPECT_STREQ(gProgramIni.LocFile, "QEB_LOC.DLL");
  EXPECT_STREQ(gProgramIni.SetFile, "QEB.SET");
  EXPECT_EQ(gProgramIni.BasePath, ".");
  EXPECT_EQ(gProgramIni.SearchInSubDir, 0);
  EXPECT_EQ(gProgramIni.BaseCallSeconds, 5);
}

// The time budget of one call into base code: a number of seconds, "No" for none; a later file without the
// key gets the default back.
TEST_F(ProgramIniTest, BaseCallBudget) {
  // The record is not reset between rows, so the last row starts with the 0 left by the row before
  // and gets 5 only if the reader restores the default.
  const struct {
    const char* line;
    int32_t seconds;
  } cases[] = {{"BaseCallSeconds=12\r\n", 12}, {"BaseCallSeconds=No\r\n", 0}, {"BaseCallSeconds=0\r\n", 0}, {"", 5}};
  for (const auto& c : cases) {
    WriteFile("ZOR/qebdos32.ini", std::string("[Configuration]\r\n") + c.line);
    EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 0) << c.line;
    EXPECT_EQ(gProgramIni.BaseCallSeconds, c.seconds) << c.line;
  }
}

TEST_F(ProgramIniTest, ReadsBothSectionsFromTheProgramFolder) {
  // LocFile before the first section and SetFile under [Other] are decoys that must not reach the
  // record. The lower-case [qeb32] and upper-case [CONFIGURATION] show that section names match in
  // either case.
  WriteFile("ZOR/qebdos32.ini",
            "LocFile=before.dll\r\n"
            "[qeb32]\r\nDefaultProfile=mine.prf\r\nLocFile=None\r\n"
            "[Other]\r\nSetFile=other.set\r\n"
            "[CONFIGURATION]\r\nSetFile=MY.SET\r\nBasePath=BASES\r\nSearchInSubDir=Yes\r\n"
            "[Drives]\r\nC=/somewhere\r\n");
  // With the current folder outside the program folder, the file is found and BASES becomes
  // C:\ZOR\BASES only if both are resolved against ProgramDir. The name passed next has no
  // extension, yet it finds qebdos32.ini.
  ASSERT_TRUE(ChangeFolder("C:\\ELSEWHERE"));
  EXPECT_EQ(ReadProgramIni("qebdos32"), 0);
  EXPECT_STREQ(gProgramIni.ProfileName, "mine.prf");
  EXPECT_STREQ(gProgramIni.LocFile, "None");
  EXPECT_STREQ(gProgramIni.SetFile, "MY.SET");
  EXPECT_EQ(gProgramIni.BasePath, "C:\\ZOR\\BASES");
  EXPECT_EQ(gProgramIni.SearchInSubDir, 1);
  // The reader leaves the current folder where it was.
  std::string folder;
  ASSERT_TRUE(GetCurrentFolder('C', folder));
  EXPECT_EQ(folder, "C:\\ELSEWHERE");
}

TEST_F(ProgramIniTest, ProfileNamedOnTheCommandLineWins) {
  WriteFile("ZOR/qebdos32.ini", "[QEB32]\r\nDefaultProfile=mine.prf\r\n");
  // A profile name already in the record before the read survives the DefaultProfile key.
  std::strcpy(gProgramIni.ProfileName, "cmdline.prf");
  EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 0);
  EXPECT_STREQ(gProgramIni.ProfileName, "cmdline.prf");
}

TEST_F(ProgramIniTest, BasePathForms) {
  // A missing relative folder falls back to C:\ZOR, but D:\BASES is kept as given although the
  // fixture maps only C:. A leading backslash means the root of the drive, and a trailing one is
  // dropped.
  const struct { const char* value; const char* stored; } cases[] = {
      {"BASES", "C:\\ZOR\\BASES"},
      {".\\BASES\\", "C:\\ZOR\\BASES"},
      {"..\\ELSEWHERE", "C:\\ELSEWHERE"},
      {"\\ELSEWHERE", "C:\\ELSEWHERE"},
      {"MISSING", "C:\\ZOR"},
      {"D:\\BASES", "D:\\BASES"},
      {".", "C:\\ZOR"},
  };
  for (const auto& c : cases) {
    WriteFile("ZOR/qebdos32.ini", std::string("[Configuration]\r\nBasePath=") + c.value + "\r\n");
    gProgramIni = ProgramIni();
    EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 0);
    EXPECT_EQ(gProgramIni.BasePath, c.stored) << c.value;
  }
}

TEST_F(ProgramIniTest, OverlongValuesAreIgnored) {
  // 80 characters are too many, and the value is dropped whole rather than cut, so the LocFile
  // default remains. 79 characters still fit.
  std::string longName(80, 'x');
  WriteFile("ZOR/qebdos32.ini", "[QEB32]\r\nLocFile=" + longName + "\r\nDefaultProfile=" + std::string(79, 'p') + "\r\n");
  EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 0);
  EXPECT_STREQ(gProgramIni.LocFile, "QEB_LOC.DLL");
  EXPECT_EQ(std::string(gProgramIni.ProfileName), std::string(79, 'p'));
}

TEST_F(ProgramIniTest, ReadingDoesNotCountAgainstTheProfileStatus) {
  // The value is neither Yes nor No, yet the read still returns 0 and the status kept for profile
  // reading stays untouched.
  WriteFile("ZOR/qebdos32.ini", "[Configuration]\r\nSearchInSubDir=perhaps\r\n");
  gSettings.ReadStatus = 0;
  EXPECT_EQ(ReadProgramIni("qebdos32.ini"), 0);
  EXPECT_EQ(gSettings.ReadStatus, 0);
}

}  // namespace
