// TPickList: the list control of the shell's file and folder dialogs. It draws the entries of a
// ListCursor in columns (text from the owner), moves the focus with the arrows, PgUp/PgDn,
// Home/End, the mouse and its scroll bar, and tells its owner when the focus moves, when an entry
// is chosen (a double click, or Enter where the owner takes it) and when a character is typed.
#pragma once
#include <functional>
#include <string>

#include <final/final.h>

#include "shell/list_cursor.h"
#include "shell/scroll_bar.h"
#include "shell/shell_widgets.h"

class TPickList final : public finalcut::FWidget {
 public:
  // bounds relative to the owner as the dialogs give them; columns: columns shown at once.
  TPickList(finalcut::FWidget* parent, const ShellRect& bounds, ListCursor& cursor, int columns);

  // UTF-8 text of entry i.
  void setTextOf(std::function<std::string(int)> textOf) { textOf_ = std::move(textOf); }
  // The bar follows the focus (value = focused entry) and moves it.
  void setScrollbar(TShellScrollBar* bar);
  void setFocusMoved(std::function<void()> moved) { moved_ = std::move(moved); }
  // Runs on a double click, and on Enter when enterChooses.
  void setChoose(std::function<void()> choose, bool enterChooses) {
    choose_ = std::move(choose);
    enterChooses_ = enterChooses;
  }
  // A printable character or Backspace (as '\b'); true when it was used.
  void setTyped(std::function<bool(char)> typed) { typed_ = std::move(typed); }

  // After the entries changed: the bar's range, the focus made visible, the list drawn again.
  void update();

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseDoubleClick(finalcut::FMouseEvent* ev) override;
  void onWheel(finalcut::FWheelEvent* ev) override;
  void onFocusIn(finalcut::FFocusEvent* ev) override;
  void onFocusOut(finalcut::FFocusEvent* ev) override;

 private:
  int columnWidth() const;
  int entryAt(int x, int y) const;
  void focusTo(int index);
  void syncBar();

  ListCursor& cursor_;
  int columns_;
  TShellScrollBar* bar_ = nullptr;
  std::function<std::string(int)> textOf_;
  std::function<void()> moved_, choose_;
  std::function<bool(char)> typed_;
  bool enterChooses_ = false;
};
