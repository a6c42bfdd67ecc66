// Drawing, keys and clicks of the settings notebook and its pages.
#include "shell/settings_notebook.h"

#include <cctype>

#include "shell/cmd_clusters.h"
#include "shell/hot_text.h"
#include "shell/shell_palette.h"

namespace {

// Code-page 437 frame characters as the terminal shows them.
constexpr wchar_t kDouble[] = {L'\u2554', L'\u2550', L'\u2557', L'\u2551', L'\u255A', L'\u255D'};
// Same order as kDouble (top left, horizontal, top right, vertical, bottom left, bottom right),
// because drawTab picks one of the two arrays and then indexes it blindly.
constexpr wchar_t kSingle[] = {L'\u250C', L'\u2500', L'\u2510', L'\u2502', L'\u2514', L'\u2518'};
constexpr wchar_t kLowerHalf = L'\u2584', kFullBlock = L'\u2588';

uint8_t PageColor(uint8_t index) { return ResolveColor({&NotebookPagePalette()}, index); }
uint8_t TabColor(uint8_t index) { return ResolveColor({&PageTabPalette(), &NotebookPagePalette()}, index); }

}  // namespace

// Tabs start 18 columns apart and are 13 wide: index 0 covers columns 2 to 15, index 1 columns 20
// to 33. The title is cut once here, so drawing and hot-key lookup both work on the shortened
// text.
TPageTab::TPageTab(finalcut::FWidget* parent, const std::string& title, int index) : finalcut::FWidget(parent) {
  const ShellRect bounds{18 * index + 2, 1, 18 * index + 15, 2};
  title_ = title;
  if (static_cast<int>(PlainText(title_).size()) > bounds.Width()) {
    // Cut the shown characters to the tab's width, keeping the hot-letter marks.
    std::string cut;
    int shown = 0;
    for (char c : title_) {
      // The loop stops only at a character that would be shown, so a closing mark right behind the
      // last fitting character is still copied and the hot letter stays paired.
      if (c != '~' && shown == bounds.Width()) break;
      cut += c;
      if (c != '~') ++shown;
    }
    title_ = cut;
  }
  PlaceWidget(*this, bounds);
  setFocusable(false);
}

// The page covers the whole notebook, tab strip included. Clicks on the tabs therefore land on the
// page, whose mouse handlers pass them on to the notebook.
TNotebookPage::TNotebookPage(TSettingsNotebook* notebook, const std::string& title, int index)
    : finalcut::FWidget(notebook), notebook_(notebook), index_(index), tab_(this, title, index) {
  setGeometry(finalcut::FPoint{1, 1}, notebook->getSize());
}

// A text without a hot letter registers nothing. The linked widget is kept as a plain pointer, so
// it must live as long as the page handles keys.
void TNotebookPage::addLabelKey(const std::string& text, finalcut::FWidget* linked) {
  if (const char c = HotLetter(text)) labelKeys_.emplace_back(c, linked);
}

void TNotebookPage::addButtonKey(const std::string& text, finalcut::FButton* button) {
  if (const char c = HotLetter(text)) buttonKeys_.emplace_back(c, button);
}

// Offers a key to the clusters first, then to label letters, then to button letters; the first
// taker ends the search, so a letter used twice on a page goes to the earlier group. Labels and
// buttons need Alt. A key nobody takes stays unaccepted, which lets it travel on to the notebook.
void TNotebookPage::onKeyPress(finalcut::FKeyEvent* ev) {
  const finalcut::FKey key = ev->key();
  if (IsMenuShortcut(key)) return;
  // Post-processing: the clusters, then the labels and buttons of this page.
  for (TCmdCluster* cluster : clusters_)
    if (cluster->offerKey(key)) {
      ev->accept();
      return;
    }
  const ShellKey k = ReadShellKey(key);
  if (k.kind == ShellKey::Letter && k.alt) {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(k.letter)));
    for (auto& [letter, widget] : labelKeys_)
      if (letter == wanted && IsOnScreen(widget)) {
        widget->setFocus();
        redraw();
        ev->accept();
        return;
      }
    for (auto& [letter, button] : buttonKeys_)
      if (letter == wanted && IsOnScreen(button)) {
        button->setFocus();
        // Raising the button's own callback makes the hot letter run exactly what a click runs.
        button->emitCallback("clicked");
        redraw();
        ev->accept();
        return;
      }
    // Alt plus the hot letter of the page's own title: the tab takes it, and nothing happens.
    if (wanted == HotLetter(tab_.title())) ev->accept();
  }
}

// Event coordinates count from 1 and the notebook's tab functions from 0, hence the subtraction.
// Rows 1 and 2 of the event are the tab strip.
void TNotebookPage::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getY() <= 2) notebook_->tabMouseDown(ev->getX() - 1);
}

void TNotebookPage::onMouseMove(finalcut::FMouseEvent* ev) { notebook_->tabMouseMove(ev->getX() - 1, ev->getY() - 1); }

void TNotebookPage::onMouseUp(finalcut::FMouseEvent* ev) { notebook_->tabMouseUp(ev->getX() - 1, ev->getY() - 1); }

TSettingsNotebook::TSettingsNotebook(finalcut::FWidget* parent, const ShellRect& bounds) : finalcut::FWidget(parent) {
  PlaceWidget(*this, bounds);
  setFocusable(false);
}

// A page the model refuses is not stored either, which keeps the positions in pages_ equal to the
// model's page numbers. Hiding is repeated after each addition, so only the model's current page
// among the stored ones remains visible.
void TSettingsNotebook::addPage(TNotebookPage* page, const std::string& name) {
  if (model_.AddPage(name) < 0) return;
  pages_.push_back(page);
  for (size_t i = 0; i < pages_.size(); ++i)
    if (static_cast<int>(i) != model_.Current()) pages_[i]->hide();
}

// Walks from the focused widget up through its parents, so focus on a control deep inside a page
// counts as focus in the notebook.
bool TSettingsNotebook::containsFocus() const {
  for (const finalcut::FWidget* w = finalcut::FWidget::getFocusWidget(); w; w = w->getParentWidget())
    if (w == this) return true;
  return false;
}

// Switches the model, the visible page and the focus together; a number out of range changes
// nothing. The new page is shown before it gets the focus, and the others are hidden last, so that
// the focus has already left the old page when it disappears.
void TSettingsNotebook::selectPage(int i) {
  if (i < 0 || i >= model_.Count()) return;
  model_.SelectPage(i);
  TNotebookPage* shown = pages_[static_cast<size_t>(i)];
  shown->show();
  // The shown page's first control takes the focus, so its keys reach the page and the notebook.
  shown->focusFirstChild();
  for (size_t k = 0; k < pages_.size(); ++k)
    if (pages_[k] != shown) pages_[k]->hide();
  redraw();
}

// Takes coordinates counted from 0 and drops cells outside the widget, so the drawing code can run
// past an edge in a small notebook without checking.
void TSettingsNotebook::putCell(int x, int y, wchar_t c, uint8_t attribute) {
  if (x < 0 || y < 0 || x >= static_cast<int>(getWidth()) || y >= static_cast<int>(getHeight())) return;
  setColor(ForegroundOf(attribute), BackgroundOf(attribute));
  print() << finalcut::FPoint{x + 1, y + 1};
  print(c);
}

// Draws the two rows of one tab; its bottom edge is the frame's top line, which draw handles. Only
// the current tab gets the double border and can take the active colour.
void TSettingsNotebook::drawTab(int page, int left, bool current, bool frameActive) {
  const wchar_t* f = current ? kDouble : kSingle;
  const uint8_t frame = current && frameActive ? PageColor(3) : PageColor(1);
  const int right = left + NotebookModel::TAB_WIDTH - 1;
  putCell(left, 0, f[0], frame);
  for (int x = left + 1; x < right; ++x) putCell(x, 0, f[1], frame);
  putCell(right, 0, f[2], frame);
  putCell(left, 1, f[3], frame);
  putCell(right, 1, f[3], frame);
  for (int x = left + 1; x < right; ++x) putCell(x, 1, L' ', PageColor(1));
  TPageTab& tab = pages_[static_cast<size_t>(page)]->tab();
  uint8_t normal, hot;
  if (!current) {
    normal = TabColor(1), hot = TabColor(3);
  } else if (tab.focused()) {
    normal = TabColor(4), hot = TabColor(5);
  } else {
    normal = TabColor(2), hot = TabColor(4);
  }
  // A translated title is UTF-8: one cell a character.
  int hotIndex = -1;
  const std::wstring plain = PlainWideText(tab.title(), &hotIndex);
  // The current title starts one column further left than the others. The loop stops before the
  // right border, so a long title cannot overwrite it.
  const int start = left + (current ? 2 : 3);
  for (int c = 0; c < static_cast<int>(plain.size()) && start + c < right; ++c)
    putCell(start + c, 1, plain[static_cast<size_t>(c)], c == hotIndex ? hot : normal);
}

void TSettingsNotebook::draw() {
  const int width = static_cast<int>(getWidth());
  const int height = static_cast<int>(getHeight());
  const uint8_t blank = ResolveColor({}, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) putCell(x, y, L' ', blank);
  if (model_.Count() == 0) return;
  const bool focusInside = containsFocus();
  // The flags must be set before the tabs are drawn, since drawTab chooses the title colours from
  // them.
  for (TNotebookPage* p : pages_) p->tab().setFocused(focusInside);
  const bool frameActive = focusInside || finalcut::FWidget::getFocusWidget() == nullptr;
  const wchar_t* f = kDouble;
  const uint8_t frame = frameActive ? PageColor(3) : PageColor(1);
  const uint8_t body = PageColor(1);
  const uint8_t shadow = PageColor(7);
  // With a width of 72, the frame spans columns 0 to 70 and the shadow stands in column 71.
  const int right = width - 2;  // the last column is the shadow
  // The body.
  for (int y = 3; y < height - 1; ++y)
    for (int x = 1; x < right; ++x) putCell(x, y, L' ', body);
  putCell(0, 2, f[0], frame);
  for (int x = 1; x < right; ++x) putCell(x, 2, f[1], frame);
  putCell(right, 2, f[2], frame);
  for (int y = 3; y < height - 1; ++y) {
    putCell(0, y, f[3], frame);
    putCell(right, y, f[3], frame);
  }
  putCell(0, height - 1, f[4], frame);
  for (int x = 1; x < right; ++x) putCell(x, height - 1, f[1], frame);
  putCell(right, height - 1, f[5], frame);
  // The half block starts the shadow half a row below the frame's top edge.
  putCell(width - 1, 2, kLowerHalf, shadow);
  for (int y = 3; y < height; ++y) putCell(width - 1, y, kFullBlock, shadow);
  // The tabs; the current one opens onto the body.
  for (int i = model_.FirstVisible(); i < model_.Count() && model_.IsTabVisible(i); ++i) {
    // Positions count from the first visible tab: with page 1 first, page 3 is drawn two tab
    // widths from the left edge.
    const int left = NotebookModel::TAB_WIDTH * (i - model_.FirstVisible());
    const bool current = i == model_.Current();
    drawTab(i, left, current, frameActive);
    if (current) {
      const int tabRight = left + NotebookModel::TAB_WIDTH - 1;
      // Replaces the top line under the current tab, so this must follow the frame drawing. At
      // column 0 the side border simply continues upward; elsewhere a corner turns the line up
      // into the tab. The right end works the same way against the frame's right edge.
      putCell(left, 2, left == 0 ? f[3] : f[5], frame);
      for (int x = left + 1; x < tabRight; ++x) putCell(x, 2, L' ', body);
      putCell(tabRight, 2, tabRight >= right ? f[3] : f[4], frame);
    }
  }
}

void TSettingsNotebook::onKeyPress(finalcut::FKeyEvent* ev) {
  if (IsMenuShortcut(ev->key())) return;
  // A key reaches the notebook when the focused control inside it left it.
  const int page = model_.PageForKey(ReadShellKey(ev->key()), true, true);
  if (page < 0) return;
  selectPage(page);
  ev->accept();
}

void TSettingsNotebook::tabMouseDown(int column) {
  pressedTab_ = model_.TabAtColumn(column);
  if (pressedTab_ >= 0) {
    model_.SelectPage(model_.Current());
  }
}

void TSettingsNotebook::tabMouseMove(int column, int row) {
  if (pressedTab_ < 0) return;
  (void)column;
  (void)row;
}

// A page is selected only when the button is released over the tab it was pressed on, within the
// two tab rows. The pressed tab is forgotten on every release, so letting go elsewhere cancels the
// click.
void TSettingsNotebook::tabMouseUp(int column, int row) {
  const int tab = pressedTab_;
  pressedTab_ = -1;
  if (tab >= 0 && row >= 0 && row < 2 && model_.TabAtColumn(column) == tab) selectPage(tab);
}

void TSettingsNotebook::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getY() <= 2) tabMouseDown(ev->getX() - 1);
}

void TSettingsNotebook::onMouseMove(finalcut::FMouseEvent* ev) { tabMouseMove(ev->getX() - 1, ev->getY() - 1); }

void TSettingsNotebook::onMouseUp(finalcut::FMouseEvent* ev) { tabMouseUp(ev->getX() - 1, ev->getY() - 1); }
