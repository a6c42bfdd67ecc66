// Drawing and mouse of the dialogs' scroll bars.
#include "shell/scroll_bar.h"

#include <algorithm>

// Draws a one-cell-thick scroll bar and turns left presses into value changes. setParams stores a
// normalised range, and thumb maps the value to a track cell for both draw and onMouseDown, so a
// press is judged against the thumb as drawn. The owner's callback runs only after a press that
// changed the value, never from setParams, so the owner may call setParams from inside it.
TShellScrollBar::TShellScrollBar(finalcut::FWidget* parent, const ShellRect& bounds) : finalcut::FWidget(parent) {
  // Dialog bounds count from the frame; the framework counts from the first inner cell, from 1.
  setGeometry(finalcut::FPoint{bounds.ax, bounds.ay},
              finalcut::FSize{static_cast<size_t>(bounds.Width()), static_cast<size_t>(bounds.Height())});
  unsetFocusable();
}

void TShellScrollBar::setParams(int value, int min, int max, int pageStep, int arrowStep) {
  min_ = min;
  max_ = std::max(min, max);
  value_ = std::max(min_, std::min(value, max_));
  pageStep_ = std::max(1, pageStep);
  arrowStep_ = std::max(1, arrowStep);
  redraw();
}

// The added half range rounds to the nearest cell. With length 10, range 0..100 and value 50, room
// is 7 and (350 + 50) / 100 gives 4, so the thumb stands on cell 5.
int TShellScrollBar::thumb() const {
  const int room = length() - 3;  // cells of the track the thumb may stand on, less one
  if (room <= 0 || max_ <= min_) return 1;
  return 1 + static_cast<int>((static_cast<long>(value_ - min_) * room + (max_ - min_) / 2) / (max_ - min_));
}

void TShellScrollBar::draw() {
  const auto& theme = getColorTheme();
  setColor(theme->scrollbar_fg, theme->scrollbar_bg);
  const int n = length();
  const int at = thumb();
  for (int i = 0; i < n; ++i) {
    const wchar_t* cell = i == 0 ? (vertical() ? L"\u25b2" : L"\u25c4")
                          : i == n - 1 ? (vertical() ? L"\u25bc" : L"\u25ba")
                          : i == at ? L"\u25a0" : L"\u2592";
    print() << (vertical() ? finalcut::FPoint{1, i + 1} : finalcut::FPoint{i + 1, 1});
    print(finalcut::FString(cell));
  }
}

void TShellScrollBar::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  const int i = (vertical() ? ev->getY() : ev->getX()) - 1;
  const int n = length();
  int target = value_;
  if (i <= 0) target -= arrowStep_;
  else if (i >= n - 1) target += arrowStep_;
  else if (i < thumb()) target -= pageStep_;
  else if (i > thumb()) target += pageStep_;
  // Clamping before the comparison makes a press at either limit end silently, without a redraw or
  // a callback.
  target = std::max(min_, std::min(target, max_));
  if (target == value_) return;
  value_ = target;
  redraw();
  if (changed_) changed_(value_);
}
