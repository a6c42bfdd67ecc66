// The report file viewer.
#include "shell/log_viewer.h"

#include <algorithm>
#include <cstdio>

// Shows a report in a window and moves a cursor through it by key. The window loads the text and
// gives the view a reference to it; the view keeps a zero-based cursor and the first row and
// column on screen. A handled key moves the cursor, then the visible part, then redraws and calls
// the moved callback, which refreshes the position label. Keys that neither the view nor the
// dialog accepts go on to the window's parent.
TLogView::TLogView(finalcut::FWidget* parent, const LogText& text) : finalcut::FWidget(parent), text_(text) {}

void TLogView::draw() {
  const size_t width = getWidth(), height = getHeight();
  setColor(finalcut::FColor::Yellow, finalcut::FColor::Blue);
  for (size_t row = 0; row < height; ++row) {
    std::wstring shown;
    const size_t index = top_ + row;
    if (index < text_.LineCount()) {
      const std::wstring line = text_.Line(index);
      // A line that ends left of the visible part stays blank; substr would throw for a start
      // beyond its end.
      if (left_ < line.size()) shown = line.substr(left_, width);
    }
    // Padding to the full width paints over what the row showed before, also on rows below the
    // last line.
    shown.resize(width, L' ');
    print() << finalcut::FPoint{1, static_cast<int>(row) + 1};
    print(finalcut::FString(shown));
  }
}

void TLogView::keepCursorShown() {
  const size_t width = getWidth(), height = getHeight();
  if (line_ < top_) top_ = line_;
  if (height && line_ >= top_ + height) top_ = line_ - height + 1;
  if (column_ < left_) left_ = column_;
  if (width && column_ >= left_ + width) left_ = column_ - width + 1;
}

void TLogView::onKeyPress(finalcut::FKeyEvent* ev) {
  using finalcut::FKey;
  // An empty text counts as one line, so that lines - 1 below cannot wrap around.
  const size_t lines = std::max<size_t>(text_.LineCount(), 1);
  const size_t columns = text_.ColumnRange();
  // A page is one row less than the view, which keeps one line of context, and is at least 1 even
  // for a view of no height.
  const size_t page = std::max<size_t>(getHeight(), 2) - 1;
  auto lineLength = [this](size_t i) { return text_.RawLine(i).size(); };
  switch (ev->key()) {
    case FKey::Up: if (line_ > 0) --line_; break;
    case FKey::Down: if (line_ + 1 < lines) ++line_; break;
    case FKey::Left: if (column_ > 0) --column_; break;
    case FKey::Right: if (column_ + 1 < columns) ++column_; break;
    case FKey::Page_up: line_ = line_ > page ? line_ - page : 0; top_ = top_ > page ? top_ - page : 0; break;
    case FKey::Page_down:
      // With 50 lines, 20 rows, line_ 40 and top_ 25, page is 19: line_ stops at 49 and top_ at
      // 30, so the last screen stays full.
      line_ = std::min(line_ + page, lines - 1);
      top_ = std::min(top_ + page, lines > getHeight() ? lines - getHeight() : 0);
      break;
    case FKey::Home: column_ = 0; break;
    case FKey::End: column_ = lineLength(line_); break;
    case FKey::Ctrl_page_up: case FKey::Ctrl_home: line_ = 0; column_ = 0; break;
    case FKey::Ctrl_page_down: case FKey::Ctrl_end: line_ = lines - 1; column_ = lineLength(line_); break;
    case FKey::Ctrl_left: {
      // A word back: over spaces, then over the word.
      const std::string l = text_.RawLine(line_);
      // The cursor may stand right of the line's end, so it is pulled in before l is indexed. In
      // "ab cd" column 5 goes to 3, and the next press goes to 0.
      size_t c = std::min(column_, l.size());
      while (c > 0 && l[c - 1] == ' ') --c;
      while (c > 0 && l[c - 1] != ' ') --c;
      column_ = c;
      break;
    }
    case FKey::Ctrl_right: {
      const std::string l = text_.RawLine(line_);
      // Past the line's end neither loop runs and the cursor stays; the move never goes on to the
      // next line.
      size_t c = column_;
      while (c < l.size() && l[c] != ' ') ++c;
      while (c < l.size() && l[c] == ' ') ++c;
      column_ = c;
      break;
    }
    // Returning before accept() leaves the position alone and lets the window see that the key was
    // not used here.
    default: finalcut::FWidget::onKeyPress(ev); return;
  }
  ev->accept();
  keepCursorShown();
  redraw();
  if (moved_) moved_();
}

TLogWindow::TLogWindow(finalcut::FWidget* parent, int ax, int ay, int bx, int by, const std::string& hostPath)
    : TShellDialog(parent) {
  text_.Load(hostPath);  // a file that cannot be read gives an empty view
  placeFrame(ax, ay, bx, by);
  const int w = bx - ax, h = by - ay;
  // The view fills the inside of the frame; the line and column indicator sits on the bottom edge.
  view_ = std::make_unique<TLogView>(this, text_);
  view_->setGeometry(finalcut::FPoint{1, 1}, finalcut::FSize{static_cast<size_t>(w - 2), static_cast<size_t>(h - 3)});
  indicator_ = std::make_unique<finalcut::FLabel>(this);
  indicator_->setGeometry(finalcut::FPoint{2, h - 1}, finalcut::FSize{14, 1});
  view_->setMoved([this]() { showPosition(); });
  setInitialFocus(view_.get());
  // Closing only hides the window and sets the flag; the object has to outlive this callback, so
  // its owner deletes it later.
  setCancelAction([this]() {
    closed_ = true;
    hide();
  });
  // The callback fires only on keys, so the first "1:1" has to be written here.
  showPosition();
}

void TLogWindow::open() {
  show();
  focusView();
}

void TLogWindow::focusView() {
  raiseWindow();
  activateWindow();
  view_->setFocus();
  redraw();
}

void TLogWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  TShellDialog::onKeyPress(ev);
  // closed_ is tested as well, because the dialog may just have run the cancel action, and a
  // closed window must not pass its key on.
  if (ev->isAccepted() || closed_) return;
  // The menus' item keys (Alt+V for another log, Alt+X) work over a log window too: what the
  // window has no use for goes on to the desktop, which holds them.
  if (finalcut::FWidget* owner = getParentWidget()) {
    // A fresh event starts with its own accepted state, so the result shows whether the parent
    // took the key; it is then copied back to the original event.
    finalcut::FKeyEvent again(finalcut::Event::KeyPress, ev->key());
    finalcut::FApplication::sendEvent(owner, &again);
    if (again.isAccepted()) ev->accept();
  }
}

void TLogWindow::showPosition() {
  char text[32];
  std::snprintf(text, sizeof text, " %zu:%zu ", view_->line(), view_->column());
  indicator_->setText(text);
  indicator_->redraw();
}
