// The shell's command line: /SS with and without a name, options and objects, and what the options
// and objects do to the loaded settings.
#include <gtest/gtest.h>

#include "settings/settings.h"
#include "shell/shell_options.h"
#include "shell/shell_state.h"
#include "tests/settings/settings_fixture.h"

namespace {

// Puts a program name in front as argv[0], so a test lists just the arguments. The vector holds
// bare pointers, so a std::string passed through c_str() must outlive the call.
void Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "ZorShell");
  ParseShellArguments(static_cast<int>(args.size()), args.data());
}

TEST(ShellArguments, ScanOptionOptionsAndObjects) {
  struct Case {
    std::vector<const char*> args;
    uint8_t scanRequested;
    const char* profile;
    // Accepted options joined as typed with no separator: "/I2S" and "/A-" give "/I2S/A-", the
    // form ApplyShellOptions takes.
    const char* options;
    // Each object is followed by a semicolon, the last one too, which is the form
    // ApplyShellObjects takes.
    const char* objects;
  } cases[] = {
      {{}, 0, "", "", ""},
      {{"/SS"}, 1, "", "", ""},
      {{"/ss=scan.prf"}, 1, "scan.prf", "", ""},
      {{"/SS=a.prf/M"}, 1, "a.prf", "", ""},  // the /M belongs to the /SS argument and is dropped
      {{"/I2S", "/A-", "C:\\WORK", "d:"}, 0, "", "/I2S/A-", "C:\\WORK;d:;"},
      {{"/SS=x.prf", "/SS"}, 1, "", "", ""},  // a second /SS empties the name again
  };
  for (const Case& c : cases) {
    // gShell is shared by all rows, so each parse has to start afresh: the "/SS=a.prf/M" row
    // leaves a request and a name, and the next row expects 0 and "".
    Parse(c.args);
    EXPECT_EQ(gShell.ScanRequested, c.scanRequested);
    EXPECT_EQ(gShell.ScanProfileName, c.profile);
    EXPECT_EQ(gShell.ShellOptions, c.options);
    EXPECT_EQ(gShell.ShellObjects, c.objects);
  }
}

TEST(ShellArguments, ArgumentsThatDoNotFitAreDropped) {
  const std::string longOption = "/W=" + std::string(73, 'a');  // 76 characters
  // /B still fits, as 76 + 2 + 1 = 79 is below 80.
  Parse({longOption.c_str(), "/B", "/P"});
  EXPECT_EQ(gShell.ShellOptions, longOption + "/B");  // 78 + 2 + 1 is not below 80: /P dropped
  const std::string longObject(250, 'x');
  // An object that does not fit does not end the parse: "d" comes after the dropped one and is
  // kept, as 251 + 1 + 2 = 254 is below 256.
  Parse({longObject.c_str(), "abc", "d"});
  EXPECT_EQ(gShell.ShellObjects, longObject + ";d;");  // 251 + 3 + 2 is not below 256: abc dropped
}

TEST(ShellArguments, HostPathsAreObjects) {
  // The callback decides before the slash does: "/tmp" is claimed and becomes an object,
  // "/XF=*.txt" is declined and stays an option. The "--" itself lands in neither string.
  const char* args[] = {"ZorShell", "/tmp", "/XF=*.txt", "--", "/A"};
  ParseShellArguments(5, args, [](const char* arg, std::string& dos) {
    if (std::string(arg) != "/tmp" && std::string(arg) != "/A") return false;
    dos = std::string("C:\\") + (arg + 1);
    return true;
  });
  EXPECT_EQ(gShell.ShellOptions, "/XF=*.txt");
  EXPECT_EQ(gShell.ShellObjects, "C:\\tmp;C:\\A;");
}

// Adds a second location to the default settings, so a test can tell an option applied to the
// whole list from one applied to its head.
class ShellOptionsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    second_ = ResetLocation(nullptr);
    AppendLocation(second_);
  }
  ScanLocation* second_ = nullptr;
};

TEST_F(ShellOptionsTest, OptionsReachEveryLocation) {
  // The braces keep a value with a blank in it together and are gone from ExcludeMask.
  ApplyShellOptions("/I2D/A/H-/U/R/V/*/XF={*.doc *.xls}/K/O-/L-/S");
  for (ScanLocation* loc : {gSettings.Locations, second_}) {
    EXPECT_EQ(loc->ActionByte, 0x22);
    EXPECT_EQ(loc->Archives, 0);
    EXPECT_EQ(loc->CodeAnalyser, 1);
    EXPECT_EQ(loc->Packed, 0);
    EXPECT_EQ(loc->SubDirectories, 0);
    EXPECT_EQ(loc->RedundantScan, 1);
    EXPECT_EQ(loc->Files, 1);
    EXPECT_EQ(loc->FileMask, 2);
    EXPECT_EQ(loc->ExcludeFiles & 1, 1);
    EXPECT_EQ(loc->ExcludeMask, "*.doc *.xls");
  }
  // These settings belong to gSettings and not to a location, so they are checked once, outside
  // the loop.
  EXPECT_EQ(gSettings.ShowMask & ShowPack, 0u);
  EXPECT_EQ(gSettings.ShowMask & ShowOk, 0u);
  EXPECT_EQ(gSettings.ScanRemovable, 0);
}

TEST_F(ShellOptionsTest, ShellOnlyDifferences) {
  gSettings.Sound = 1;
  ApplyShellOptions("/M-/S-/B/VL/SS");
  EXPECT_EQ(gSettings.Locations->Memory, 0);  // /M- clears it too
  EXPECT_EQ(gSettings.Sound, 0);
  EXPECT_EQ(gSettings.Locations->Sectors, 1);  // /B has no effect
  EXPECT_EQ(gSettings.Locations->RedundantScan, 0);  // /VL skipped
  // Applied on top of the first call's result; the single /WA+= option sets three flags and the
  // file name.
  ApplyShellOptions("/WA+=C:\\SCAN.REP/MD-/MP");
  EXPECT_EQ(gSettings.Report, 1);
  EXPECT_EQ(gSettings.Append, 1);
  EXPECT_EQ(gSettings.ExtReport, 1);
  EXPECT_EQ(gSettings.ReportFileName, "C:\\SCAN.REP");
  EXPECT_EQ(gSettings.Locations->MailBases, 0);
  EXPECT_EQ(gSettings.Locations->MailPlain, 1);
}

TEST_F(ShellOptionsTest, ObjectsReplaceTheSelection) {
  MakeFolder("games");
  // Entered as selected, so that kind 0 below shows the old entry stays in the list but loses its
  // selection.
  AddEntry(gSettings.Locations, "C:\\OLD", ENTRY_SELECTED);
  // Three forms of object: a folder whose trailing backslash is cut, a path split into the folder
  // "c:\doc" and the mask "*.txt", and "." which stands for the start folder in the second
  // argument.
  ApplyShellObjects("C:\\games\\;c:\\doc\\*.txt;.;", "C:\\START");
  std::vector<std::pair<std::string, int>> entries;
  for (LocationEntry* e = gSettings.Locations->EntryHead; e; e = e->Next) entries.emplace_back(e->Path, e->Kind);
  const std::vector<std::pair<std::string, int>> expected = {
      {"C:\\OLD", 0}, {"C:\\games", 1}, {"c:\\doc", 1}, {"C:\\START", 1}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(gSettings.Locations->UserMask, "*.txt");
  EXPECT_EQ(gSettings.Locations->FileMask, 3);
}

TEST_F(ShellOptionsTest, LongMaskNamesAreIgnored) {
  // The whole object is dropped, not just its mask: "c:\doc" gets no entry either.
  ApplyShellObjects("c:\\doc\\averyveryverylongname.txt;", "C:\\");
  EXPECT_EQ(gSettings.Locations->EntryHead, nullptr);
  EXPECT_EQ(gSettings.Locations->FileMask, 0);
}

}  // namespace
