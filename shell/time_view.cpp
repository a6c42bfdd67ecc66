// The menu row's clock.
#include "shell/time_view.h"

#include <cstdio>

#include "platform/clock.h"
#include "shell/shell_palette.h"

// Shows the time of day and repaints only when the visible text changes. A repeating timer calls
// update(), which formats the local time, compares it with lastTime_ and asks for a redraw on a
// difference; draw() paints lastTime_ and never reads the clock itself. The remainders by 100 keep
// each number to two digits, so the text fits its buffer whatever the values.
std::string TimeOfDayText(int hour, int minute, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return text;
}

TTimeView::TTimeView(finalcut::FWidget* parent) : finalcut::FWidget(parent) {
  // The parent is used at once and must not be null. On an 80-column bar the view starts at 80 - 9
  // + 2 = column 73, so the eight characters end at 80 and the ninth cell lies one past it.
  const int width = static_cast<int>(parent->getWidth());
  // The bar draws its items from its second column on: one more column keeps the clock flush right.
  setGeometry(finalcut::FPoint{width - 9 + 2, 1}, finalcut::FSize{9, 1});
  unsetFocusable();
  // The interval is in milliseconds. Checking four times a second keeps the display within about a
  // quarter second of the clock; a one-second timer could drift and skip a value.
  addTimer(250);
}

void TTimeView::update() {
  const LocalDateTime now = GetLocalDateTime();
  const std::string text = TimeOfDayText(now.hour, now.minute, now.second);
  // Usually three out of four ticks end here without a repaint.
  if (text == lastTime_) return;
  lastTime_ = text;
  redraw();
}

void TTimeView::draw() {
  const uint8_t attribute = ResolveColor({}, 2);
  setColor(ForegroundOf(attribute), BackgroundOf(attribute));
  print() << finalcut::FPoint{1, 1};
  // Starts from blanks so the whole width is painted, the cell after the text included. Before the
  // first update() lastTime_ is empty and the row stays blank.
  std::string row(getWidth(), ' ');
  row.replace(0, lastTime_.size() < row.size() ? lastTime_.size() : row.size(), lastTime_);
  print(finalcut::FString(row));
}

void TTimeView::onTimer(finalcut::FTimerEvent*) { update(); }
