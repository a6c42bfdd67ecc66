// The location property window: its frame, its three pages and its four buttons.
#include "shell/property_window.h"

#include "shell/hot_text.h"
#include "shell/shell_commands.h"
#include "shell/shell_palette.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

// Code-page 437 characters of the frame and its shadow as the terminal shows them.
constexpr wchar_t kTopLeft = L'\u2554', kTopRight = L'\u2557', kBottomLeft = L'\u255A', kBottomRight = L'\u255D',
                  kHorizontal = L'\u2550', kVertical = L'\u2551', kLowerHalf = L'\u2584', kFullBlock = L'\u2588';

// The buttons take the colours of a gray dialog's buttons (entries 29 to 2F and 18 of the
// application palette) instead of their owner's.
void SetButtonColours(finalcut::FButton& b) {
  const auto fg = [](uint8_t i) { return ForegroundOf(ResolveColor({}, i)); };
  const auto bg = [](uint8_t i) { return BackgroundOf(ResolveColor({}, i)); };
  b.setForegroundColor(fg(0x29));
  b.setBackgroundColor(bg(0x29));
  b.setFocusForegroundColor(fg(0x2B));
  b.setFocusBackgroundColor(bg(0x2B));
  b.setHotkeyForegroundColor(fg(0x2D));
  b.setInactiveForegroundColor(fg(0x2C));
  b.setInactiveBackgroundColor(bg(0x2C));
}

}  // namespace

TPropertyWindow::TPropertyWindow(finalcut::FWidget* parent, const ShellRect& bounds, const char* title,
                                 LocationListModel& list)
    : TShellDialog(parent), list_(list) {
  // The window draws its frame itself: no framework border or title bar, children placed from
  // the window's own top-left cell.
  unsetBorder();
  setTopPadding(0);
  // The bounds count from the screen's top row; the owner's client area (the desktop) starts
  // below the menu row.
  setGeometry(finalcut::FPoint{bounds.ax + 1, bounds.ay},
              finalcut::FSize{static_cast<size_t>(bounds.Width()), static_cast<size_t>(bounds.Height())});
  if (title) setTitle(title);

  // The inner rectangle: one column off the left, a row off the top, two columns off the right
  // and four rows off the bottom. The buttons' edges are fractions of its right edge.
  const ShellRect inner{1, 1, bounds.Width() - 2, bounds.Height() - 4};
  const double r = inner.bx;
  const int top = inner.by, bottom = inner.by + 2;
  TWindowButton* accept = addWindowButton({static_cast<int>(0.1 * r - 3), top, static_cast<int>(0.25 * r + 2), bottom},
                                          "~A~ccept", cmAccept);
  addWindowButton({static_cast<int>(0.3 * r - 2), top, static_cast<int>(0.45 * r + 3), bottom}, "Accept to a~l~l",
                  cmAcceptAll);
  addWindowButton({static_cast<int>(0.5 * r - 1), top, static_cast<int>(0.65 * r + 3), bottom}, "Save a~s~...",
                  cmSaveAsLocation);
  addWindowButton({static_cast<int>(0.7 * r), top, static_cast<int>(0.85 * r + 4), bottom}, "Ca~n~cel", cmCancel);
  setDefaultButton(accept, [this]() { command(cmAccept); });
  setCancelAction([this]() { command(cmCancel); });

  auto notebook = std::make_unique<TSettingsNotebook>(this, inner);
  notebook_ = notebook.get();
  owned_.push_back(std::move(notebook));

  // Objects.
  TNotebookPage* objects = addPage(" O~b~jects ", "FirstProp~b~");
  // Eight items at a row step of 2 need fifteen rows; the box reaches one row further down than
  // its bounds and the last item follows the seventh directly, so every item shows.
  objects_ = addChecks(objects, {1, 3, 37, 17});
  objects_->addItem(ShellText(MemoryItem, "M~e~mory"), 4113);
  objects_->addItem(ShellText(SectorsItem, "Se~c~tors"), 4114);
  objects_->addItem(ShellText(FilesLabel, "F~i~les"), 4115);
  objects_->addItem(ShellText(PackedItem, "Pac~k~ed files"), 4116);
  objects_->addItem(ShellText(ArchivesItem, "Arc~h~ives"), 4117);
  objects_->addItem(ShellText(MailBasesItem, "Mail ~d~atabases"), 4118);
  objects_->addItem(ShellText(MailPlainItem, "Plain ~m~ail formats"), 4119, -1);
  objects_->addItem(ShellText(EmbeddedItem, "Em~b~edded"), 4120);
  fileMask_ = addRadios(objects, {37, 3, 72, 11});
  fileMask_->addItem(ShellText(SmartItem, "Sma~r~t"), 4121);
  fileMask_->addItem(ShellText(ProgramsItem, "~P~rograms"), 4122);
  fileMask_->addItem(ShellText(AllFilesItem, "All ~f~iles"), 4123);
  fileMask_->addItem(ShellText(UserDefinedItem, "~U~ser defined"), 4124);
  userMask_ = addLine(objects, {42, 10, 67, 11}, LINE_USER_MASK);
  exclude_ = addChecks(objects, {37, 12, 72, 15});
  exclude_->addItem(ShellText(ExcludeFilesItem, "Exclud~e~ files"), 4125);
  exclude_->addItem(ShellText(ExcludeDirsItem, "Exclude directories"), 4126);
  excludeMask_ = addLine(objects, {42, 13, 67, 14}, LINE_EXCLUDE);
  addPageButton(objects, {68, 12, 73, 14}, "Add", cmAddExcludeMask);
  excludeDir_ = addLine(objects, {42, 15, 67, 16}, LINE_EXCLUDE);
  addPageButton(objects, {68, 14, 73, 16}, "Add", cmAddExcludeDir);

  // Actions. Its title has no catalogue entry: its number is the scanner's "Actions" prompt.
  TNotebookPage* actions = addPage(" Ac~t~ions ", "SecondProp~t~");
  infectedAction_ = addRadios(actions, {2, 5, 37, 14});
  infectedAction_->addItem(ShellText(ReportOnlyItem, "~R~eport only"), 4129);
  infectedAction_->addItem(ShellText(DisinfectDialogItem, "~D~isplay Disinfect dialog"), 4130);
  infectedAction_->addItem(ShellText(DisinfectAutoItem, "Disinf~e~ct automatically"), 4131);
  infectedAction_->addItem(ShellText(DeleteAutoItem, "Delete object a~u~tomatically"), 4132);
  infectedAction_->addItem(ShellText(RenameItem, "Rename"), 4133);
  addLabel(actions, {1, 3, 37, 4}, "Infected action:", infectedAction_);
  backup_ = addChecks(actions, {1, 15, 37, 16});
  backup_->addItem(ShellText(BackupInfectedItem, "Backup in~f~ected"), 4134);
  ifImpossible_ = addRadios(actions, {39, 5, 73, 11});
  ifImpossible_->addItem(ShellText(ReportOnlyItem, "Report onl~y~"), 4135);
  ifImpossible_->addItem(ShellText(DeleteAutoItem, "Delete object automati~c~ally"), 4136);
  ifImpossible_->addItem(ShellText(RenameItem, "Rename"), 4137);
  addLabel(actions, {37, 3, 72, 4}, "If disinfection impossible:", ifImpossible_);

  // Options.
  TNotebookPage* options = addPage(ShellText(PropertyOptionsTitle, " ~O~ptions "), "TherdProp~O~");
  options_ = addChecks(options, {1, 3, 37, 16});
  options_->addItem(ShellText(WarningItem, "~W~arning"), 4136);
  options_->addItem(ShellText(CodeAnalyserItem, "~C~ode analyser"), 4137);
  options_->addItem(ShellText(RedundantScanItem, "~R~edundant scan"), 4138);
  options_->addItem(ShellText(SubDirectoriesItem, "Scan sub~d~irectories"), 4139);

  notebook_->selectPage(0);
}

TPropertyWindow::~TPropertyWindow() {
  // Controls before the pages and the notebook that hold them.
  while (!owned_.empty()) owned_.pop_back();
}

TWindowButton* TPropertyWindow::addWindowButton(const ShellRect& r, const std::string& text, uint16_t command) {
  TWindowButton* b = MakeOwned<TWindowButton>(owned_, ToWidgetText(text), this, [this](int d) { return moveFocus(d); });
  // The text row and its shadow take the bounds' two rows and last column.
  b->setGeometry(finalcut::FPoint{r.ax + 1, r.ay + 1},
                 finalcut::FSize{static_cast<size_t>(r.Width() - 1), static_cast<size_t>(r.Height() - 1)});
  SetButtonColours(*b);
  if (command != cmAccept) b->addCallback("clicked", [this, command]() { this->command(command); });
  buttons_.push_back(b);
  return b;
}

TNotebookPage* TPropertyWindow::addPage(const std::string& title, const char* name) {
  TNotebookPage* p = MakeOwned<TNotebookPage>(owned_, notebook_, title, notebook_->pageCount());
  notebook_->addPage(p, name);
  return p;
}

TCmdCheckBoxes* TPropertyWindow::addChecks(TNotebookPage* page, const ShellRect& r) {
  TCmdCheckBoxes* c = MakeOwned<TCmdCheckBoxes>(owned_, page, r, 0, 2);
  page->addCluster(c);
  return c;
}

TCmdRadioButtons* TPropertyWindow::addRadios(TNotebookPage* page, const ShellRect& r) {
  TCmdRadioButtons* c = MakeOwned<TCmdRadioButtons>(owned_, page, r, 2);
  page->addCluster(c);
  return c;
}

finalcut::FLineEdit* TPropertyWindow::addLine(TNotebookPage* page, const ShellRect& r, size_t maxLength) {
  finalcut::FLineEdit* l = MakeInputLine(owned_, page, r, maxLength);
  // The framework's line takes Enter for itself; in the window Enter presses Accept from a line too.
  l->addCallback("activate", [this]() { command(cmAccept); });
  return l;
}

void TPropertyWindow::addLabel(TNotebookPage* page, const ShellRect& r, const std::string& text,
                               finalcut::FWidget* linked) {
  // The text starts one column in, as the labels of the settings pages.
  auto label = std::make_unique<finalcut::FLabel>(ToWidgetText(" " + text), page);
  PlaceWidget(*label, r);
  owned_.push_back(std::move(label));
  page->addLabelKey(text, linked);
}

finalcut::FButton* TPropertyWindow::addPageButton(TNotebookPage* page, const ShellRect& r, const std::string& text,
                                                  uint16_t command) {
  finalcut::FButton* b = MakeOwned<finalcut::FButton>(owned_, ToWidgetText(text), page);
  // The framework's margins leave "Add" no room in the four columns before the shadow: the
  // button starts one column to the left, just after the line beside it ends.
  b->setGeometry(finalcut::FPoint{r.ax, r.ay + 1}, finalcut::FSize{static_cast<size_t>(r.Width()), 1});
  b->addCallback("clicked", [this, command]() { this->command(command); });
  page->addButtonKey(text, b);
  return b;
}

void TPropertyWindow::setTitle(const std::string& text) {
  title_ = text;
  hasTitle_ = true;
}

void TPropertyWindow::locationToControls(const ScanLocation* location) {
  if (!location) return;
  PropertyValues values;
  LocationToPropertyValues(location, values);
  WriteControls(values);
}

ScanLocation* TPropertyWindow::controlsToLocation(ScanLocation* location) {
  return PropertyValuesToLocation(ReadControls(), location);
}

PropertyValues TPropertyWindow::ReadControls() const {
  PropertyValues v;
  v.objects = objects_->getData();
  v.fileMask = fileMask_->getData();
  v.userMask = userMask_->getText().toString();
  v.exclude = exclude_->getData();
  v.excludeMask = excludeMask_->getText().toString();
  v.excludeDir = excludeDir_->getText().toString();
  v.infectedAction = infectedAction_->getData();
  v.backup = backup_->getData();
  v.ifImpossible = ifImpossible_->getData();
  v.options = options_->getData();
  return v;
}

void TPropertyWindow::WriteControls(const PropertyValues& v) {
  objects_->setData(v.objects);
  fileMask_->setData(v.fileMask);
  userMask_->setText(finalcut::FString(v.userMask));
  exclude_->setData(v.exclude);
  excludeMask_->setText(finalcut::FString(v.excludeMask));
  excludeDir_->setText(finalcut::FString(v.excludeDir));
  infectedAction_->setData(v.infectedAction);
  backup_->setData(v.backup);
  ifImpossible_->setData(v.ifImpossible);
  options_->setData(v.options);
  redraw();
}

std::string TPropertyWindow::ChooseFolder() { return chooser_ ? chooser_() : std::string(); }

void TPropertyWindow::ShowError(const std::string& text) {
  if (errors_) errors_(text);
}

void TPropertyWindow::command(uint16_t command) {
  if (RunPropertyCommand(*this, list_, command)) done(command == cmCancel ? ResultCode::Reject : ResultCode::Accept);
  else redraw();
}

bool TPropertyWindow::moveFocus(int direction) {
  // The window's controls in order: the four buttons, then the notebook.
  const int count = static_cast<int>(buttons_.size()) + 1;
  int at = static_cast<int>(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->hasFocus()) at = static_cast<int>(i);
  const int next = ((at + direction) % count + count) % count;
  if (next < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<size_t>(next)]->setFocus();
  } else {
    notebook_->page(notebook_->current())->focusFirstChild();
  }
  redraw();
  return true;
}

void TPropertyWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  using finalcut::FKey;
  switch (ev->key()) {
    case FKey::Tab:
    case FKey::Right:
    case FKey::Down:
    case FKey::Insert:
    case FKey::Backspace:
      moveFocus(+1);
      ev->accept();
      return;
    case FKey::Back_tab:
    case FKey::Left:
      moveFocus(-1);
      ev->accept();
      return;
    default: break;
  }
  TShellDialog::onKeyPress(ev);
}

void TPropertyWindow::onShow(finalcut::FShowEvent* ev) {
  TShellDialog::onShow(ev);
  // The pages' controls show once the window does: the current page is shown again now.
  notebook_->selectPage(notebook_->current());
  objects_->setFocus();
  redraw();
}

void TPropertyWindow::putCell(int x, int y, wchar_t c, uint8_t attribute) {
  setColor(ForegroundOf(attribute), BackgroundOf(attribute));
  print() << finalcut::FPoint{x + 1, y + 1};
  print(c);
}

void TPropertyWindow::draw() {
  const int width = static_cast<int>(getWidth());
  const int height = static_cast<int>(getHeight());
  const uint8_t a = ResolveColor({}, 0x11), s = ResolveColor({}, 2), t = ResolveColor({}, 4);
  // The top border with the title.
  putCell(0, 0, kTopLeft, a);
  for (int x = 1; x < width - 2; ++x) putCell(x, 0, kHorizontal, a);
  putCell(width - 2, 0, kTopRight, a);
  putCell(width - 1, 0, kLowerHalf, s);
  const PropertyTitle title = PropertyTitleLayout(title_, hasTitle_, width);
  const std::wstring text = WideText(title.text);
  for (size_t i = 0; i < text.size(); ++i) {
    const int x = title.column + static_cast<int>(i);
    if (x > 0 && x < width - 2) putCell(x, 0, text[i], t);
  }
  // The sides, the bottom border and the shadow.
  for (int y = 1; y <= height - 3; ++y) {
    putCell(0, y, kVertical, a);
    for (int x = 1; x < width - 2; ++x) putCell(x, y, L' ', a);
    putCell(width - 2, y, kVertical, a);
    putCell(width - 1, y, kFullBlock, s);
  }
  putCell(0, height - 2, kBottomLeft, a);
  for (int x = 1; x < width - 2; ++x) putCell(x, height - 2, kHorizontal, a);
  putCell(width - 2, height - 2, kBottomRight, a);
  putCell(width - 1, height - 2, kFullBlock, s);
  putCell(0, height - 1, L' ', s);
  for (int x = 1; x < width; ++x) putCell(x, height - 1, kFullBlock, s);
}
