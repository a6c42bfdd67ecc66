// The location list on the screen: the model's layout drawn with the list's palette.
#include "shell/location_list.h"

#include <algorithm>

#include "shell/shell_palette.h"

namespace {
// The interval of a held button's auto-repeat (about that of a DOS machine's mouse driver).
constexpr int kAutoRepeatMs = 55;
}  // namespace

// Shows the location list model as a widget and turns input into model calls. Keys, clicks, timer
// ticks and the scroll bar change the focus or an entry's mark in the model, and a redraw then
// paints the cells the model lays out. Drawing also writes the focus back to the scroll bar, so
// the two stay in step. The model counts columns and rows from 0, the framework from 1.
TLocationList::TLocationList(finalcut::FWidget* parent, const ShellRect& bounds) : finalcut::FWidget(parent) {
  PlaceWidget(*this, bounds);
  model_.setSize(bounds.Width(), bounds.Height());
  setFocusable();
}

void TLocationList::refresh() {
  model_.refresh();
  redraw();
}

void TLocationList::recount() {
  model_.setRange(static_cast<int>(model_.shownEntries().size()));
  model_.focusItemNum(0);
  redraw();
}

void TLocationList::setScrollBar(finalcut::FScrollbar* bar) {
  bar_ = bar;
  if (!bar_) return;
  // The callback holds this list, so the bar must not report changes after the list is gone.
  bar_->addCallback("change-value", [this]() { scrollBarChanged(); });
  showOnScrollBar();
}

void TLocationList::showOnScrollBar() {
  if (!bar_) return;
  // An empty list may give a maximum below 0, which the bar gets as 0.
  const int max = std::max(0, model_.scrollMax());
  // A thumb of one cell, as a bar of entries (not of pages) has.
  bar_->setRange(0, max);
  bar_->setPageSize(max + 1, 1);
  bar_->setValue(model_.scrollValue());
  bar_->calculateSliderValues();
  bar_->redraw();
}

void TLocationList::scrollBarChanged() {
  // The bar steps by one entry for its arrows and its page areas alike; a drag gives the value.
  using Scroll = finalcut::FScrollbar::ScrollType;
  // Steps count from the focused entry, not from the bar's own value; a value past either end is
  // clamped by focusItemNum.
  int value = model_.focused();
  switch (bar_->getScrollType()) {
    case Scroll::StepBackward:
    case Scroll::PageBackward:
    case Scroll::WheelUp: --value; break;
    case Scroll::StepForward:
    case Scroll::PageForward:
    case Scroll::WheelDown: ++value; break;
    case Scroll::Jump: value = bar_->getValue(); break;
    case Scroll::None: break;
  }
  if (!hasFocus()) setFocus();
  model_.focusItemNum(value);
  redraw();
}

void TLocationList::draw() {
  showOnScrollBar();
  const bool active = hasFocus();
  const int width = static_cast<int>(getWidth());
  const int height = static_cast<int>(getHeight());
  // Entries 1 and 2 of the palette are the focused and unfocused background, the same numbers
  // layout() gives to unmarked entries.
  const uint8_t plain = ResolveColor({&LocationListPalette()}, active ? 1 : 2);
  setColor(ForegroundOf(plain), BackgroundOf(plain));
  // The whole area is blanked first because the cells cover just their own text, and scrolling
  // would leave old text behind.
  for (int y = 1; y <= height; ++y) {
    print() << finalcut::FPoint{1, y};
    print(finalcut::FString(std::string(static_cast<size_t>(width), ' ')));
  }
  for (const LocationListModel::Cell& cell : model_.layout(active)) {
    const uint8_t attribute = ResolveColor({&LocationListPalette()}, static_cast<uint8_t>(cell.colour));
    setColor(ForegroundOf(attribute), BackgroundOf(attribute));
    print() << finalcut::FPoint{cell.x + 1, cell.y + 1};
    finalcut::FString text;
    // Character 251 of the DOS code page is the check mark.
    text << (cell.mark == static_cast<char>(251) ? finalcut::FString(L"\u221A") : finalcut::FString(1, cell.mark));
    // One column goes to the mark: at width 40 and x 30, 9 are left for the space and 8 characters
    // of the path.
    const int room = width - cell.x - 1;
    std::string rest = " " + cell.text;
    if (room > 0) text << finalcut::FString(rest.substr(0, static_cast<size_t>(room)));
    print(text);
  }
}

void TLocationList::onKeyPress(finalcut::FKeyEvent* ev) {
  // Returns without accepting the key, which leaves it for the menu.
  if (IsMenuShortcut(ev->key())) return;
  ListKey key;
  switch (ev->key()) {
    case finalcut::FKey::Space: key = ListKey::Space; break;
    case finalcut::FKey::Up: key = ListKey::Up; break;
    case finalcut::FKey::Down: key = ListKey::Down; break;
    case finalcut::FKey::Left: key = ListKey::Left; break;
    case finalcut::FKey::Right: key = ListKey::Right; break;
    case finalcut::FKey::Home: key = ListKey::Home; break;
    case finalcut::FKey::Ctrl_page_up: key = ListKey::CtrlPgUp; break;
    case finalcut::FKey::Ctrl_page_down: key = ListKey::CtrlPgDn; break;
    case finalcut::FKey::Del_char: key = ListKey::Del; break;
    default: return;
  }
  if (model_.handleKey(key)) {
    ev->accept();
    redraw();
  }
}

// Finds the entry under a position counted from 0, or -1 on blank space. A hit counts across the
// full width of the column, not just the text. cell.index - cell.y is the column's first entry,
// which columnWidth() needs. The focus does not move cells, so the layout is asked for with false.
int TLocationList::entryAt(int x, int y) const {
  for (const LocationListModel::Cell& cell : model_.layout(false))
    if (cell.y == y && x >= cell.x && x < cell.x + model_.columnWidth(cell.index - cell.y)) return cell.index;
  return -1;
}

void TLocationList::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  if (!hasFocus()) setFocus();
  const int index = entryAt(ev->getX() - 1, ev->getY() - 1);
  // A press on blank space keeps the focused entry but still starts the repeat below.
  if (index >= 0) model_.focusItem(index);
  // While the button is held, a timer stands in for the auto-repeat of a held mouse button.
  model_.mousePressed();
  mouseX_ = ev->getX();
  // A second press without a release between must not start another timer, as the first one's id
  // would be lost and it could not be stopped.
  if (repeatTimer_ == 0) repeatTimer_ = addTimer(kAutoRepeatMs);
  redraw();
}

void TLocationList::onMouseMove(finalcut::FMouseEvent* ev) {
  // Just the column is stored; the timer does the scrolling, so a mouse held still outside the
  // list goes on scrolling.
  if (ev->getButton() == finalcut::MouseButton::Left) mouseX_ = ev->getX();
}

void TLocationList::onMouseUp(finalcut::FMouseEvent*) {
  if (repeatTimer_ != 0) delTimer(repeatTimer_);
  repeatTimer_ = 0;
}

void TLocationList::onTimer(finalcut::FTimerEvent*) {
  // At width 40, column 0 gives -1, columns 1 to 40 give 0 and column 41 gives 1.
  const int side = mouseX_ < 1 ? -1 : mouseX_ > static_cast<int>(getWidth()) ? 1 : 0;
  if (model_.mouseAutoRepeat(side)) redraw();
}

void TLocationList::onMouseDoubleClick(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  const int index = entryAt(ev->getX() - 1, ev->getY() - 1);
  // Moves the entry on to its next mark, as Space does for the focused one.
  if (index >= 0) model_.selectItem(index);
  redraw();
}

// The colours depend on the focus, so both changes need a repaint.
void TLocationList::onFocusIn(finalcut::FFocusEvent*) { redraw(); }
void TLocationList::onFocusOut(finalcut::FFocusEvent*) { redraw(); }
