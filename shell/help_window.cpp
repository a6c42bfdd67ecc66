// The help window.
#include "shell/help_window.h"

#include "shell/hot_text.h"

namespace {

// Lists the shell's keys in a centred dialog, a label for each text of the table and one OK button
// under them. The constructor does all the work; the button, as default and first focus, ends the
// dialog.
const char* const kHelpLines[] = {
    "No help file is installed. Keys of the shell:",
    "",
    "F10             the menu bar",
    "Alt+letter      the menu, page or control of that letter",
    "Tab, Shift+Tab  the next or the previous control",
    "Arrows, Space   move in a list of boxes, press a box",
    "Alt+N, Alt+G    the next or the previous page",
    "Alt+S           save the settings as the default profile",
    "Alt+X           quit",
    "F1              this window; Esc closes it",
};

}  // namespace

THelpWindow::THelpWindow(finalcut::FWidget* parent, int desktopWidth, int desktopHeight) : TShellDialog(parent) {
  setText("Help");
  const int width = 62, height = 16;
  const int left = (desktopWidth - width) / 2, top = (desktopHeight - height) / 2;
  placeFrame(left, top, left + width, top + height);
  int row = 2;
  // The ten texts take rows 2 to 11 and the button row 13, so one more text still leaves a blank
  // row. A label is 62 - 6 = 56 columns wide, which the longest texts fill exactly.
  for (const char* text : kHelpLines) {
    auto line = std::make_unique<finalcut::FLabel>(finalcut::FString(text), this);
    line->setGeometry(finalcut::FPoint{3, row++}, finalcut::FSize{static_cast<size_t>(width - 6), 1});
    lines_.push_back(std::move(line));
  }
  ok_ = std::make_unique<finalcut::FButton>(ToWidgetText("~O~k"), this);
  ok_->setGeometry(finalcut::FPoint{26, height - 3}, finalcut::FSize{10, 1});
  setDefaultButton(ok_.get(), [this]() { finish(); });
  setInitialFocus(ok_.get());
}
