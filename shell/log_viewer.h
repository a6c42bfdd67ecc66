// TLogWindow: the read-only viewer of a report file. The view draws only the rows on screen from
// the line index, so a report of any length opens and scrolls at once; the cursor and scrolling
// keys move through it, nothing changes the file.
#pragma once
#include <memory>
#include <string>

#include <final/final.h>

#include "shell/log_text.h"
#include "shell/shell_dialog.h"

class TLogView final : public finalcut::FWidget {
 public:
  TLogView(finalcut::FWidget* parent, const LogText& text);
  // Line and column of the cursor, from 1.
  size_t line() const { return line_ + 1; }
  size_t column() const { return column_ + 1; }
  void setMoved(std::function<void()> moved) { moved_ = std::move(moved); }

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  void keepCursorShown();

  const LogText& text_;
  size_t top_ = 0, left_ = 0;     // first row and column shown
  size_t line_ = 0, column_ = 0;  // the cursor
  std::function<void()> moved_;
};

// A log window is not modal: several can be open over the pages, the newest in front, and the
// menus and their keys stay usable. Esc closes it; its owner frees it once it is closed.
class TLogWindow final : public TShellDialog {
 public:
  // Opens the file (a host path) over the frame bounds given (relative to the desktop).
  TLogWindow(finalcut::FWidget* parent, int ax, int ay, int bx, int by, const std::string& hostPath);
  // Shows it in front of the others with the keys in its view.
  void open();
  bool closed() const { return closed_; }
  // The view takes the keys (after another window closed).
  void focusView();

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  void showPosition();

  bool closed_ = false;

  LogText text_;
  std::unique_ptr<TLogView> view_;
  std::unique_ptr<finalcut::FLabel> indicator_;
};
