// THistoryButton: the small button beside an input line that opens the line's history (also Down
// in the line): a list of the texts accepted there before; choosing one puts it into the line.
#pragma once
#include <functional>

#include <final/final.h>

#include "shell/shell_widgets.h"

// The framework's input line, with Down opening the line's history.
class THistoryInputLine final : public finalcut::FLineEdit {
 public:
  using finalcut::FLineEdit::FLineEdit;
  void setOpenHistory(std::function<void()> open) { open_ = std::move(open); }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  std::function<void()> open_;
};

class THistoryButton final : public finalcut::FWidget {
 public:
  THistoryButton(finalcut::FWidget* parent, const ShellRect& bounds, finalcut::FLineEdit* line, unsigned historyId);
  // Opens the history list under the line; the chosen text replaces the line's.
  void open();
  // Records the line's text (the dialog was accepted).
  void record();

 protected:
  void draw() override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;

 private:
  finalcut::FLineEdit* line_;
  unsigned id_;
};
