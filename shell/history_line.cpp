// The history button and its list.
#include "shell/history_line.h"

#include "shell/history_store.h"
#include "shell/list_cursor.h"
#include "shell/pick_list.h"
#include "shell/shell_dialog.h"

// Joins an input line to the history stored under an id. A left click on the button, or Down in
// the line through its callback, opens a modal popup with the stored texts; the pick goes back
// into the line. The button keeps a plain pointer to the line, which must outlive it. Nothing is
// stored until record() runs.
THistoryButton::THistoryButton(finalcut::FWidget* parent, const ShellRect& bounds, finalcut::FLineEdit* line,
                               unsigned historyId)
    : finalcut::FWidget(parent), line_(line), id_(historyId) {
  setGeometry(finalcut::FPoint{bounds.ax, bounds.ay},
              finalcut::FSize{static_cast<size_t>(bounds.Width()), static_cast<size_t>(bounds.Height())});
  unsetFocusable();
}

void THistoryInputLine::onKeyPress(finalcut::FKeyEvent* ev) {
  // Without a callback Down falls through to the framework's own handling.
  if (ev->key() == finalcut::FKey::Down && open_) {
    ev->accept();
    open_();
    return;
  }
  finalcut::FLineEdit::onKeyPress(ev);
}

void THistoryButton::draw() {
  const auto& theme = getColorTheme();
  setColor(theme->scrollbar_button_fg, theme->scrollbar_button_bg);
  print() << finalcut::FPoint{1, 1};
  print(finalcut::FString(L"\u2590\u2193\u258c"));
}

void THistoryButton::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() == finalcut::MouseButton::Left) open();
}

void THistoryButton::record() { HistoryAdd(id_, line_->getText().toString()); }

void THistoryButton::open() {
  // A copy, which the popup's list reads by reference until this method returns.
  const std::vector<std::string> texts = HistoryOf(id_);
  if (texts.empty()) return;
  // A framed list under the line, as wide as the line and its button.
  const int rows = std::min<int>(static_cast<int>(texts.size()), 7);
  const int width = static_cast<int>(line_->getWidth()) + 3;
  finalcut::FWidget* dialog = line_->getParentWidget();
  const int left = dialog->getX() + line_->getX() - 2;
  const int top = dialog->getY() + line_->getY() + 2;
  TShellDialog popup(dialog->getParentWidget());
  popup.setText("");
  // With 3 texts the frame runs from top - 1 to top + 4, and the list inside gets rows 1 to 3.
  popup.placeFrame(left, top - 1, left + width, top + rows + 1);
  ListCursor cursor;
  cursor.reset(static_cast<int>(texts.size()));
  TPickList list(&popup, ShellRect{1, 1, width - 1, rows + 1}, cursor, 1);
  list.setTextOf([&texts](int i) { return texts[static_cast<size_t>(i)]; });
  // Stays false when the popup closes without a choice, and the line then keeps its text.
  bool chosen = false;
  list.setChoose([&]() {
    chosen = true;
    popup.finish();
  }, true);
  popup.setInitialFocus(&list);
  list.update();
  popup.run();
  if (!chosen) return;
  line_->setText(finalcut::FString(texts[static_cast<size_t>(cursor.focused())]));
  line_->redraw();
}
