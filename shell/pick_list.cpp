// Drawing, keys, mouse and scroll bar of the dialogs' list control.
#include "shell/pick_list.h"

// Keys, clicks, wheel steps and scroll-bar moves become focus positions in a ListCursor supplied
// by the owner, and drawing asks that cursor which entry belongs in each cell. Movement goes
// through focusTo, which sets the cursor, brings the bar in step, reports a changed focus and
// redraws. The control stores no entries: their text comes by index from a callback at every draw.
// The cursor is held by reference and shared with the owner, so it must outlive the control, and
// the owner calls update after changing the entries.
TPickList::TPickList(finalcut::FWidget* parent, const ShellRect& bounds, ListCursor& cursor, int columns)
    : finalcut::FWidget(parent), cursor_(cursor), columns_(columns) {
  // Dialog bounds count from the frame; the framework counts from the first inner cell, from 1.
  setGeometry(finalcut::FPoint{bounds.ax, bounds.ay},
              finalcut::FSize{static_cast<size_t>(bounds.Width()), static_cast<size_t>(bounds.Height())});
  cursor_.setShape(bounds.Height(), columns_);
  setFocusable();
}

// The bar is used at once, so it must not be null. It keeps a callback into this list and must not
// report a move after the list is gone.
void TPickList::setScrollbar(TShellScrollBar* bar) {
  bar_ = bar;
  bar_->setChanged([this](int value) { focusTo(value); });
}

// Division drops the remainder, which draw gives to the last column. The minimum of 1 keeps
// entryAt from dividing by zero.
int TPickList::columnWidth() const { return std::max(1, static_cast<int>(getWidth()) / columns_); }

void TPickList::update() {
  // The shape comes first because syncBar reads the page and row counts that follow from it.
  cursor_.setShape(static_cast<int>(getHeight()), columns_);
  syncBar();
  redraw();
}

void TPickList::draw() {
  const auto& theme = getColorTheme();
  const bool active = hasFocus();
  const int width = static_cast<int>(getWidth());
  const int cw = columnWidth();
  for (int row = 0; row < cursor_.rows(); ++row) {
    for (int column = 0; column < columns_; ++column) {
      const int index = cursor_.at(column, row);
      const int x = column * cw;
      // With a width of 35 and two columns, cw is 17: the first column gets 17 cells and the last
      // gets 18.
      const int room = column + 1 == columns_ ? width - x : cw;
      const bool separator = column + 1 < columns_;
      // One cell goes to the leading blank and one to the separator, so a 17-cell column with a
      // separator holds 15 characters.
      const int textRoom = room - 1 - (separator ? 1 : 0);
      if (index >= 0 && index == cursor_.focused()) {
        setColor(active ? theme->current_element_focus_fg : theme->current_element_fg,
                 active ? theme->current_element_focus_bg : theme->current_element_bg);
      } else {
        setColor(theme->list_fg, theme->list_bg);
      }
      finalcut::FString cell(" ");
      if (index >= 0 && textOf_) {
        finalcut::FString text(textOf_(index));
        if (static_cast<int>(text.getLength()) > textRoom) text = text.left(static_cast<size_t>(std::max(0, textRoom)));
        cell << text;
      }
      while (static_cast<int>(cell.getLength()) < room - (separator ? 1 : 0)) cell << ' ';
      print() << finalcut::FPoint{x + 1, row + 1};
      print(cell);
      if (separator) {
        setColor(theme->list_fg, theme->list_bg);
        print(finalcut::FString(L"\u2502"));
      }
    }
  }
  if (active) {
    // Entries run down a column first: with 10 rows, position 13 in the page is column 1, row 3.
    // The cursor is placed only for a focus within the page.
    const int index = cursor_.focused() - cursor_.top();
    if (index >= 0 && index < cursor_.page())
      setCursorPos(finalcut::FPoint{(index / cursor_.rows()) * cw + 2, index % cursor_.rows() + 1});
  }
}

void TPickList::focusTo(int index) {
  // Callers may pass targets beyond either end, such as -1 for Up on the first entry, so the focus
  // is compared after the cursor has taken the target.
  const int before = cursor_.focused();
  cursor_.focus(index);
  syncBar();
  if (moved_ && cursor_.focused() != before) moved_();
  redraw();
}

void TPickList::onKeyPress(finalcut::FKeyEvent* ev) {
  using finalcut::FKey;
  const FKey key = ev->key();
  const int rows = cursor_.rows();
  int target = cursor_.focused();
  switch (key) {
    case FKey::Up: target -= 1; break;
    case FKey::Down: target += 1; break;
    case FKey::Left:
    case FKey::Right:
      // Returning without accept leaves the key to the dialog.
      if (columns_ == 1) return;
      target += key == FKey::Left ? -rows : rows;
      break;
    case FKey::Page_up: target -= cursor_.page(); break;
    case FKey::Page_down: target += cursor_.page(); break;
    case FKey::Home:
    case FKey::Ctrl_page_up: target = 0; break;
    case FKey::End:
    case FKey::Ctrl_page_down: target = cursor_.count() - 1; break;
    case FKey::Return:
    case FKey::Enter:
      if (!enterChooses_ || !choose_) return;  // the dialog's default button
      ev->accept();
      choose_();
      return;
    case FKey::Backspace:
      if (typed_ && typed_('\b')) {
        ev->accept();
        // The owner may have moved the shared cursor itself; passing its own focus back brings the
        // bar and the screen in step.
        focusTo(cursor_.focused());
      }
      return;
    default: {
      const auto code = static_cast<uint32_t>(key);
      if (typed_ && code > 0x20 && code < 0x7F) {
        // Taken before typed_ runs, since a search may move the cursor without going through
        // focusTo.
        const int before = cursor_.focused();
        if (typed_(static_cast<char>(code))) {
          ev->accept();
          if (moved_ && cursor_.focused() != before) moved_();
          update();
        }
      }
      return;
    }
  }
  ev->accept();
  if (typed_) typed_(0);  // a move ends the search
  focusTo(target);
}

int TPickList::entryAt(int x, int y) const {
  const int cw = columnWidth();
  // The cap keeps the last column's extra cells in it: at width 35 with two columns, x 34 gives 34
  // / 17 = 2, cut to 1.
  return cursor_.at(std::min(x / cw, columns_ - 1), y);
}

void TPickList::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  if (!hasFocus()) setFocus();
  const int index = entryAt(ev->getX() - 1, ev->getY() - 1);
  if (index >= 0) {
    focusTo(index);
    // A click focuses the entry even when it had the focus already: the owner hears of it.
    if (moved_) moved_();
  }
  redraw();
}

void TPickList::onMouseDoubleClick(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  const int index = entryAt(ev->getX() - 1, ev->getY() - 1);
  if (index < 0) return;
  focusTo(index);
  // Must precede choose_: the file dialog fills its name line here and then accepts that line.
  // After a change of focus this is a second report, so the handler must bear repeats.
  if (moved_) moved_();
  if (choose_) choose_();
}

void TPickList::onWheel(finalcut::FWheelEvent* ev) {
  const int step = columns_ > 1 ? cursor_.rows() : 1;
  focusTo(cursor_.focused() + (ev->getWheel() == finalcut::MouseWheel::Up ? -step : step));
}

void TPickList::syncBar() {
  // A column list's bar steps a column at a time; a single column's a row.
  if (bar_) bar_->setParams(cursor_.focused(), 0, cursor_.count() - 1, cursor_.page(), columns_ > 1 ? cursor_.rows() : 1);
}

void TPickList::onFocusIn(finalcut::FFocusEvent*) {
  if (moved_) moved_();
  redraw();
}

void TPickList::onFocusOut(finalcut::FFocusEvent*) { redraw(); }
