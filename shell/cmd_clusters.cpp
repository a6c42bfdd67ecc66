// Drawing and events of the command clusters; their rules live in ClusterModel.
#include "shell/cmd_clusters.h"

#include "shell/hot_text.h"
#include "shell/shell_palette.h"

// Paints a cluster into its widget's cells and turns key, mouse and focus events into calls on
// model_, which holds the items, the selection and the value. Keys arrive through onKeyPress, or
// through offerKey when another control had the focus, and both end in handleShellKey. A mouse
// press only selects an item; the item is pressed when the button is released over it, with
// pressedItem_ carrying it from one event to the next. Model rows count from 0 and terminal
// positions from 1, hence the + 1 and - 1 around them.
TCmdCluster::TCmdCluster(finalcut::FWidget* parent, ClusterKind kind, const ShellRect& bounds, int rowStep,
                         uint16_t helpContextBase)
    : finalcut::FWidget(parent), model_(kind, bounds.Width(), rowStep, helpContextBase) {
  PlaceWidget(*this, bounds);
  setFocusable(true);
}

void TCmdCluster::setData(uint16_t value) {
  model_.SetValue(value);
  redraw();
}

void TCmdCluster::setColorOf(uint8_t index) {
  const uint8_t attribute = ResolveColor({&ClusterPalette(), &NotebookPagePalette()}, index);
  setColor(ForegroundOf(attribute), BackgroundOf(attribute));
}

void TCmdCluster::draw() {
  const int width = static_cast<int>(getWidth());
  const int height = static_cast<int>(getHeight());
  // Blanks the whole view first, so that gap rows and the rows below the last item keep no old
  // cells.
  setColorOf(1);
  for (int y = 0; y < height; ++y) {
    print() << finalcut::FPoint{1, y + 1};
    print(finalcut::FString(static_cast<std::size_t>(width), L' '));
  }
  const bool active = hasFocus();
  for (int i = 0; i < model_.Count(); ++i) {
    const int row = model_.ItemRow(i);
    if (row >= height) break;
    const bool selected = active && i == model_.Selected();
    const uint8_t normal = selected ? 2 : 1;
    const uint8_t hot = selected ? 4 : 3;
    setColorOf(normal);
    print() << finalcut::FPoint{1, row + 1};
    std::string cells = model_.Kind() == ClusterKind::CheckBoxes ? " [ ] " : " ( ) ";
    // The mark takes 5 cells, so a width of 20 adds 15 blanks; in a view narrower than 5 the
    // substr below cuts the mark itself.
    if (width > 5) cells.append(static_cast<size_t>(width - 5), ' ');
    print(finalcut::FString(cells.substr(0, static_cast<size_t>(width))));
    if (model_.Mark(i)) {
      print() << finalcut::FPoint{3, row + 1};
      print(model_.Kind() == ClusterKind::CheckBoxes ? L'X' : L'\u2022');
    }
    const std::string& text = model_.ItemAt(i).text;
    const std::string plain = PlainText(text);
    // Texts are UTF-8 (a translation's letters take several bytes): one cell a character, and the
    // hot letter's byte position counted in characters.
    const std::wstring characters = finalcut::FString(plain).toWString();
    const int hotByte = HotLetterIndex(text);
    int hotIndex = -1;
    if (hotByte >= 0) {
      hotIndex = 0;
      // Counts only bytes that start a character, as UTF-8 continuation bytes have the form
      // 10xxxxxx. With one two-byte letter ahead of it, a hot letter at byte 2 gets index 1.
      for (int b = 0; b < hotByte; ++b) hotIndex += (static_cast<unsigned char>(plain[static_cast<size_t>(b)]) & 0xC0) != 0x80;
    }
    for (int c = 0; c < static_cast<int>(characters.size()) && 5 + c < width; ++c) {
      setColorOf(c == hotIndex ? hot : normal);
      print() << finalcut::FPoint{6 + c, row + 1};
      print(characters[static_cast<size_t>(c)]);
    }
    if (selected) setCursorPos(finalcut::FPoint{3, row + 1});
  }
}

bool TCmdCluster::handleShellKey(const ShellKey& key, bool postProcess) {
  bool takeFocus = false;
  if (!model_.HandleKey(key, hasFocus(), postProcess, &takeFocus)) return false;
  // The focus is taken before the redraws because draw() highlights the selected item only while
  // the cluster has the focus.
  if (takeFocus && !hasFocus()) setFocus();
  if (auto* parent = getParentWidget()) parent->redraw();
  redraw();
  return true;
}

bool TCmdCluster::offerKey(finalcut::FKey key) {
  if (!IsOnScreen(this) || !isEnabled() || IsMenuShortcut(key)) return false;
  const ShellKey k = ReadShellKey(key);
  // Arrows and Space are refused here, so they act on a cluster only through onKeyPress.
  if (k.kind != ShellKey::Letter) return false;
  return handleShellKey(k, true);
}

void TCmdCluster::onKeyPress(finalcut::FKeyEvent* ev) {
  if (IsMenuShortcut(ev->key())) return;  // left for the menus
  if (handleShellKey(ReadShellKey(ev->key()), false)) ev->accept();
}

void TCmdCluster::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  if (!hasFocus()) {
    setFocus();
    if (auto* parent = getParentWidget()) parent->redraw();
  }
  const int item = model_.ItemAtRow(ev->getY() - 1);
  // A gap row gives -1, which makes the following move and release events do nothing.
  pressedItem_ = item;
  pressInside_ = item >= 0;
  if (item >= 0) model_.SetSelected(item);
  redraw();
}

void TCmdCluster::onMouseMove(finalcut::FMouseEvent* ev) {
  if (pressedItem_ < 0) return;
  const bool inside = ev->getX() >= 1 && ev->getX() <= static_cast<int>(getWidth()) &&
                      model_.ItemAtRow(ev->getY() - 1) == pressedItem_;
  // Redraws only when the pointer crosses the item's edge, not on every move.
  if (inside != pressInside_) {
    pressInside_ = inside;
    redraw();
  }
}

void TCmdCluster::onMouseUp(finalcut::FMouseEvent* ev) {
  const int item = pressedItem_;
  pressedItem_ = -1;
  if (item < 0) return;
  const bool inside = ev->getX() >= 1 && ev->getX() <= static_cast<int>(getWidth()) &&
                      model_.ItemAtRow(ev->getY() - 1) == item;
  // Releasing elsewhere leaves the value as it was and posts no command; only the selection made
  // by the press remains.
  if (inside) {
    model_.MovedTo(item);
    model_.Press(item);
  }
  redraw();
}

void TCmdCluster::onFocusIn(finalcut::FFocusEvent* ev) {
  redraw();
  finalcut::FWidget::onFocusIn(ev);
}

void TCmdCluster::onFocusOut(finalcut::FFocusEvent* ev) {
  redraw();
  finalcut::FWidget::onFocusOut(ev);
}
