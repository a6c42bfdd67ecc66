// Both transfers between the settings and the pages: a profile loaded, every control changed, the
// profile written (the writer takes the controls once its file is open) and read back by the
// profile reader the scanner uses.
#include <gtest/gtest.h>

#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/page_values.h"
#include "tests/settings/settings_fixture.h"

namespace {

// Shared by the fixture and the hook, and it outlives a single test. Tests that use it first
// refill it with SettingsToPageValues, so nothing is left over from the test before.
PageValues gControls;  // what the pages' controls hold
// The hook takes no arguments, so the controls reach it through the global.
void ControlsHook() { PageValuesToSettings(gControls); }

class TransferTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    SetControlsToSettingsHook(ControlsHook);
  }
  void TearDown() override {
    // The hook is program-wide: left installed, it would overwrite the settings with gControls
    // when a later test writes a profile.
    SetControlsToSettingsHook(nullptr);
    SettingsTest::TearDown();
  }
};

TEST_F(TransferTest, EveryControlChangedIsReadBackFromTheProfile) {
  WriteFile("start.prf",
            "[Options]\r\nScanSubDirAtEnd=No\r\nLimitForMemFiles=-1\r\n[Customize]\r\nMessageMask=9\r\n"
            "[ActionWithCorrupted]\r\nCorruptedCopy=Yes\r\nCorruptedFolder=C:\\BAD\r\n");
  ASSERT_EQ(ReadProfile("C:\\start.prf", nullptr), 0);
  SettingsToPageValues(gControls);
  EXPECT_EQ(gControls.limitForMemFiles, "-1");
  EXPECT_EQ(gControls.driveGroups, 0);
  MakeFolder("TEMP");
  MakeFolder("TEMP/ZOR");
  // Saved now because SetDefaults and the second ReadProfile below replace gSettings.
  const uint32_t corruptedCopy = gSettings.Corrupted.Copy;
  const std::string corruptedFolder = gSettings.Corrupted.Folder;

  // Every bit of every cluster inverted, every line given a new text.
  gControls.optionsChecks ^= 0x3;
  gControls.memoryChecks ^= 0x1;
  gControls.limitForMemFiles = "2048";
  gControls.memFilesMaxSize = "512";
  gControls.tempPath = "C:\\TEMP\\ZOR";
  gControls.reportChecks ^= 0xF;
  gControls.reportMoreChecks ^= 0x3;
  gControls.reportFileName = "C:\\LOGS\\SCAN.REP";
  gControls.reportFileSize = "640";
  gControls.infectedChecks ^= 0x7;
  gControls.infectedFolder = "C:\\INF";
  gControls.infectedExtension = "VIR";
  gControls.suspiciousChecks ^= 0x7;
  gControls.suspiciousFolder = "C:\\SUS";
  gControls.suspiciousExtension = "SUS";
  gControls.customizeChecks ^= 0x7F;
  gControls.updateInterval = "30";
  // The flipped masks depend on the loaded state, so the checks compare with this copy rather than
  // with literals.
  const PageValues written = gControls;
  // No direct call to PageValuesToSettings here: the edits reach gSettings only through the hook
  // that WriteProfile runs.
  ASSERT_EQ(WriteProfile("C:\\out.prf"), 0);

  // Wipes what the hook left in gSettings, so the values read next come from out.prf.
  SetDefaults();
  ASSERT_EQ(ReadProfile("C:\\out.prf", nullptr), 0);
  PageValues read;
  SettingsToPageValues(read);
  EXPECT_EQ(read.optionsChecks, written.optionsChecks);
  EXPECT_EQ(read.memoryChecks, written.memoryChecks);
  EXPECT_EQ(read.limitForMemFiles, "2048");
  EXPECT_EQ(read.memFilesMaxSize, "512");
  EXPECT_EQ(read.tempPath, "C:\\TEMP\\ZOR");
  EXPECT_EQ(read.reportChecks, written.reportChecks);
  EXPECT_EQ(read.reportMoreChecks, written.reportMoreChecks);
  EXPECT_EQ(read.reportFileName, "C:\\LOGS\\SCAN.REP");
  EXPECT_EQ(read.reportFileSize, "640");
  EXPECT_EQ(read.infectedChecks, written.infectedChecks);
  EXPECT_EQ(read.infectedFolder, "C:\\INF");
  EXPECT_EQ(read.infectedExtension, "VIR");
  EXPECT_EQ(read.suspiciousChecks, written.suspiciousChecks);
  EXPECT_EQ(read.suspiciousFolder, "C:\\SUS");
  EXPECT_EQ(read.suspiciousExtension, "SUS");
  EXPECT_EQ(read.customizeChecks, written.customizeChecks);
  EXPECT_EQ(read.updateInterval, "30");
  // The corrupted copy block has no controls and comes back as the profile gave it.
  EXPECT_EQ(gSettings.Corrupted.Copy, corruptedCopy);
  EXPECT_EQ(gSettings.Corrupted.Folder, corruptedFolder);
}

TEST_F(TransferTest, NumberLinesThatAreNotNumbersKeepTheirField) {
  SettingsToPageValues(gControls);
  // Text without a leading number leaves the field at 90. Otherwise a leading blank is skipped, a
  // sign is accepted, parsing stops at the first non-digit ("12days" gives 12), and a number too
  // large is held at INT32_MAX.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"abc", 90}, {"", 90}, {" 45", 45}, {"-7", -7}, {"12days", 12}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    // Set again for each case, otherwise a kept value would be the result of the case before.
    gSettings.UpdateInterval = 90;
    gControls.updateInterval = c.text;
    PageValuesToSettings(gControls);
    EXPECT_EQ(gSettings.UpdateInterval, c.expected) << c.text;
  }
}

TEST_F(TransferTest, EmptyLinesGiveEmptyTexts) {
  // Only the infected extension is cleared here; the suspicious one is expected to be empty from
  // the defaults of SetUp.
  gSettings.Infected.NewExtension.clear();
  SettingsToPageValues(gControls);
  EXPECT_EQ(gControls.infectedExtension, "");
  EXPECT_EQ(gControls.suspiciousExtension, "");
  gSettings.TempPath = std::string(300, 'p');
  SettingsToPageValues(gControls);
  EXPECT_EQ(gControls.tempPath.size(), LINE_PATH);  // the line holds at most 259 characters
}

TEST_F(TransferTest, MessageBitsTheCustomizePageDoesNotShowAreKept) {
  // 0x18 stands for bits without a box. They must survive, while RedundantMessage, which has one,
  // must go when its box is off.
  gSettings.MessageMask = 0x18 | RedundantMessage;
  SettingsToPageValues(gControls);
  // These are box positions, not MessageMask bits: box 4 gives DeleteAllMessage, although bit 4 of
  // the mask (0x10) is one of the kept bits.
  gControls.customizeChecks = (1 << 2) | (1 << 4);  // other messages and delete-all on, redundant off
  PageValuesToSettings(gControls);
  EXPECT_EQ(gSettings.MessageMask, 0x18u | OtherMessages | DeleteAllMessage);
}

// Seven boxes use bits 0 to 6, so 0xFFFF is cut to 0x7F, while 0x41 (bits 0 and 6) passes
// unchanged.
TEST(ShowingDialog, AcceptClearsBitsAboveSix) {
  EXPECT_EQ(ShowMaskFromBoxes(0xFFFF), 0x7Fu);
  EXPECT_EQ(ShowMaskFromBoxes(0x41), 0x41u);
}

}  // namespace
