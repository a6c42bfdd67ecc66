// TShellDialog: the framework's dialog with the behaviour the shell's dialogs share: a modal run,
// the initial focus on a chosen control, Enter pressing the default button from any control that
// leaves it, and Esc cancelling.
#pragma once
#include <functional>

#include <final/final.h>

class TShellDialog : public finalcut::FDialog {
 public:
  using finalcut::FDialog::FDialog;

  // Gives the dialog the frame bounds r (relative to its owner). The framework draws a title bar
  // above the frame's top line, so the dialog starts one row higher and is one row taller: the
  // frame's inside, and every control placed by its bounds inside it, stay where the bounds say.
  void placeFrame(int ax, int ay, int bx, int by);
  void setInitialFocus(finalcut::FWidget* widget) { initialFocus_ = widget; }
  // The button Enter presses; its action runs as a click would run it.
  void setDefaultButton(finalcut::FButton* button, std::function<void()> action);
  void setCancelAction(std::function<void()> action) { cancel_ = std::move(action); }
  // Runs the dialog modally until finish or cancel ends it.
  void run();
  void finish(ResultCode code = ResultCode::Accept) { done(code); }

 protected:
  void onShow(finalcut::FShowEvent* ev) override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  finalcut::FWidget* initialFocus_ = nullptr;
  finalcut::FButton* defaultButton_ = nullptr;
  std::function<void()> default_;
  std::function<void()> cancel_;
};
