// The file dialog's Help button on an 80 x 25 tmux screen, in the dialog alone (the shell's own
// commands do not ask for it): where it sits, its text in English and German, Alt plus its hot
// letter and a click opening the help window over the dialog, and the dialog going on after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

struct HelpCase {
  const char* name;
  const char* options;
  const char* translation;  // a file of the package, or null for the built-in texts
  const char* openText;     // the Open button's text
  const char* filesLabel;   // the file list's label, whole
  const char* filesKey;     // Alt and its hot letter
  const char* helpCells;    // the Help button's text row, from the button's left edge, or null
};

const HelpCase kCases[] = {
    {"OpenOnly", "0x02", nullptr, "Open", " Files ", "M-f", nullptr},
    {"OpenAndHelp", "0x12", nullptr, "Open", " Files ", "M-f", "    Help    \u2584"},
    {"OpenAndHelpInGerman", "0x12", "german.dlk", "\xC3\x96" "ffnen", " Dateien ", "M-d", "    Hilfe   \u2584"},
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.name; }

class FileDialogHelp : public ScreenTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(FileDialogHelp, ShowsWhereAskedForAndOpensTheHelpWindow) {
  const HelpCase& c = GetParam();
  ScreenSession s("");
  // The list: "..\" and old.prf.
  fs::remove(fs::path(s.folder()) / "defdos32.prf");
  std::ofstream(fs::path(s.folder()) / "old.prf", std::ios::binary) << "[Object]\r\n";
  if (c.translation) {
    ASSERT_NO_FATAL_FAILURE(s.UseTranslation(c.translation));
  }
  ASSERT_TRUE(s.StartCommand(std::string(ZOR_FILE_DIALOG_HOST) + " " + c.options));
  ASSERT_TRUE(s.WaitFor(c.openText)) << s.Screen();
  EXPECT_NE(s.Screen().find(c.filesLabel), std::string::npos) << s.Screen();
  // The dialog's frame is at (15,1) of the desktop, one row below the menu row; the button at
  // (35,15)-(48,17) of the dialog: its text row on screen row 17 from column 51, its shadow below.
  std::string shadow = " ";
  for (int i = 0; i < 12; ++i) shadow += "\u2580";
  if (!c.helpCells) {
    EXPECT_EQ(s.Cells(51, 17, 13), std::string(13, ' ')) << s.Screen();
    s.Run({{{"M-h"}, {c.openText}, {"No help file is installed"}}});
    s.Run({{{"Escape"}, {"chosen: []"}}});
    EXPECT_EQ(s.WaitForExit(), 0);
    return;
  }
  EXPECT_EQ(s.Cells(51, 17, 13), c.helpCells) << s.Screen();
  EXPECT_EQ(s.Cells(51, 18, 13), shadow) << s.Screen();
  s.Run({
      {{"M-h"}, {"No help file is installed", "F10             the menu bar"}},
      {{"Escape"}, {c.openText}, {"No help file is installed"}},
  });
  // A click on the button's text row presses it too.
  s.Click(56, 17);
  s.Run({
      {{}, {"No help file is installed"}},
      {{"Enter"}, {c.openText}, {"No help file is installed"}},
      // The dialog goes on: the file chosen in its list ends it.
      {{c.filesKey, "Down", "Enter"}, {"chosen: [C:\\", "\\old.prf]"}},
  });
  EXPECT_EQ(s.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, FileDialogHelp, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

}  // namespace
