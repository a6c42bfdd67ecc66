// Controls of the settings pages, in the order each page inserts them.
#include "shell/settings_pages.h"

#include "shell/command_queue.h"
#include "shell/hot_text.h"
#include "shell/shell_commands.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

// Builds the controls of the location, options, report, action and customize pages and carries
// their contents to and from the settings. The build methods create widgets that owned_ keeps
// alive, while the members hold plain pointers to the same objects. Data passes through a
// PageValues in both directions: settingsToControls fills one and writes it to the controls,
// controlsToSettings reads one back and stores it. A control whose pointer is null reads as zero
// or empty text, so storing makes sense only after both build methods have run.
TSettingsPages::TSettingsPages(TSettingsNotebook* notebook) : notebook_(notebook) {}

// Each page enters owned_ before its controls, so popping from the back removes the controls
// first. Clearing the vector in one call would not promise that order.
TSettingsPages::~TSettingsPages() {
  // Controls before their pages: the framework deletes the children still attached to a widget.
  while (!owned_.empty()) owned_.pop_back();
}

// The page count is read before the page is added, so the new page's index equals the slot it
// takes in the notebook. The order of the addPage calls is therefore the order of the tabs.
TNotebookPage* TSettingsPages::addPage(unsigned titleNumber, const char* title, const char* name) {
  TNotebookPage* p = MakeOwned<TNotebookPage>(owned_, notebook_, ShellText(titleNumber, title), notebook_->pageCount());
  notebook_->addPage(p, name);
  return p;
}

// Registering the cluster lets its hot letters work while another control of the same page has the
// focus.
TCmdCheckBoxes* TSettingsPages::addChecks(TNotebookPage* page, const ShellRect& r, int rowStep) {
  TCmdCheckBoxes* c = MakeOwned<TCmdCheckBoxes>(owned_, page, r, 0, rowStep);
  page->addCluster(c);
  return c;
}

finalcut::FLineEdit* TSettingsPages::addLine(TNotebookPage* page, const ShellRect& r, size_t maxLength) {
  finalcut::FLineEdit* l = MakeInputLine(owned_, page, r, maxLength);
  return l;
}

// The linked widget must already be created and placed, because its position can shorten the
// label. A label {38, 5, 63, 6} naming a line that starts at column 61 on the same row ends at 61
// instead of 63. A linked widget on another row, or left of the label, leaves the bounds alone.
finalcut::FLabel* TSettingsPages::addLabel(TNotebookPage* page, const ShellRect& r, const std::string& text,
                                           finalcut::FWidget* linked) {
  // The text starts one column in, as the framework's labels of the pages were drawn.
  finalcut::FLabel* l = MakeOwned<finalcut::FLabel>(owned_, ToWidgetText(" " + text), page);
  // A label never covers the line it names: its bounds end where that line begins.
  ShellRect bounds = r;
  if (linked && linked->getY() - 1 == r.ay && linked->getX() - 1 > r.ax && linked->getX() - 1 < r.bx)
    bounds.bx = linked->getX() - 1;
  PlaceWidget(*l, bounds);
  // The key is taken from the text without the added blank. The link is registered even for a
  // label whose bounds were not cut.
  if (linked) page->addLabelKey(text, linked);
  return l;
}

// Creates a button that posts its command when clicked. The parent decides where it is shown and
// keysOf which page answers its hot letter; with a null keysOf the button gets no page key.
finalcut::FButton* TSettingsPages::addButton(finalcut::FWidget* parent, TNotebookPage* keysOf, const ShellRect& r,
                                             const std::string& text, uint16_t command) {
  finalcut::FButton* b = MakeOwned<finalcut::FButton>(owned_, ToWidgetText(text), parent);
  // The button's text row and its shadow take the bounds' two rows and last column.
  b->setGeometry(finalcut::FPoint{r.ax + 1, r.ay + 1},
                 finalcut::FSize{static_cast<std::size_t>(r.Width() - 1), static_cast<std::size_t>(r.Height() - 1)});
  b->addCallback("clicked", [command]() { PostCommand(command); });
  if (keysOf) keysOf->addButtonKey(text, b);
  return b;
}

void TSettingsPages::buildLocationPage() {
  location_ = addPage(LocationPageTitle, " ~L~ocation ", "First");
  // The scroll bar is created before the list that uses it, so it also outlives the list when the
  // destructor empties owned_ from the back.
  auto* scrollBar = MakeOwned<finalcut::FScrollbar>(owned_, finalcut::Orientation::Horizontal, location_);
  PlaceWidget(*scrollBar, ShellRect{3, 15, 39, 16});
  auto list = std::make_unique<TLocationList>(location_, ShellRect{3, 4, 39, 15});
  // The plain pointer is taken before the move, which leaves the local pointer empty.
  locationList_ = list.get();
  owned_.push_back(std::move(list));
  locationList_->setScrollBar(scrollBar);
  // The boxes' last row (12, below the last item) is the Property button's text row: the
  // framework draws a cluster over the views inserted after it, so the boxes end a row earlier.
  driveGroups_ = addChecks(location_, {43, 4, 68, 12}, 3);
  driveGroups_->addItem(ShellText(FloppyDrives, "Floppy drives"), cmFloppyDrives);
  driveGroups_->addItem(ShellText(NetworkDrives, "Network drives"), cmNetworkDrives);
  driveGroups_->addItem(ShellText(HardDrives, "Hard drives"), cmHardDrives);
  addButton(location_, location_, {43, 12, 61, 14}, ShellText(PropertyButton, "~P~roperty"), cmProperty);
  addButton(location_, location_, {43, 14, 61, 16}, ShellText(AddFolderButton, "Add folder"), cmAddFolder);
}

void TSettingsPages::buildSettingsPages() {
  // Options.
  TNotebookPage* options = addPage(OptionsPageTitle, " ~O~ptions", "second~O~");
  optionsChecks_ = addChecks(options, {2, 3, 71, 7}, 2);
  optionsChecks_->addItem(ShellText(ScanSubDirAtEnd, "Scan sub~d~irectories at end"), 4149);
  optionsChecks_->addItem(ShellText(ScanRemovable, "Scan removable"), 4150);
  memoryChecks_ = addChecks(options, {38, 3, 70, 13}, 2);
  memoryChecks_->addItem(ShellText(UseMemoryFiles, "Use memory f~i~les"), 4151);
  // Here and on the other pages an input line is created before its label, since addLabel needs
  // the line's position and its pointer.
  limitForMemFiles_ = addLine(options, {61, 5, 70, 6}, LINE_NUMBER_20);
  addLabel(options, {38, 5, 63, 6}, "Limit for mem. files:", limitForMemFiles_);
  memFilesMaxSize_ = addLine(options, {61, 7, 70, 8}, LINE_NUMBER_20);
  addLabel(options, {38, 7, 63, 8}, "Mem. files max. si~z~e:", memFilesMaxSize_);
  tempPath_ = addLine(options, {51, 9, 70, 10}, LINE_PATH);
  addLabel(options, {38, 9, 53, 10}, "Temp ~p~ath:", tempPath_);

  // Report.
  TNotebookPage* report = addPage(ReportPageTitle, " ~R~eport ", "Therd~R~");
  reportChecks_ = addChecks(report, {3, 3, 35, 17}, 2);
  reportChecks_->addItem(ShellText(ReportFile, "~R~eport file"), 4161, 2);
  reportChecks_->addItem(ShellText(Append, "Appen~d~"), 4164);
  reportChecks_->addItem(ShellText(ExtendedReport, "Extended re~p~ort"), 4166);
  reportChecks_->addItem(ShellText(LimitReportSize, "Limit si~z~e of report file"), 4165, 2);
  // The line's row is fixed by hand to fall between the boxes of the cluster that starts at row 3.
  // Adding or reordering boxes there means moving this line and the size line at row 13 as well.
  reportFileName_ = addLine(report, {6, 5, 34, 6}, LINE_PATH);
  reportFileSize_ = addLine(report, {6, 13, 26, 14}, LINE_REPORT_SIZE);
  // This label stands to the right of the line it is linked to, so its bounds stay as given.
  addLabel(report, {26, 13, 35, 14}, "kb", reportFileSize_);
  reportMoreChecks_ = addChecks(report, {38, 3, 70, 17}, 2);
  reportMoreChecks_->addItem(ShellText(ReportForEachObject, "Report for each ob~j~ect"), 4170);
  reportMoreChecks_->addItem(ShellText(UseLongStrings, "Use long str~i~ngs"), 4171);
  addButton(report, report, {38, 15, 61, 17}, ShellText(ShowingButton, "Showing"), cmShowing);

  // ActionWith.
  TNotebookPage* actions = addPage(ActionWithPageTitle, " Action~W~ith ", "Fourth~W~");
  infectedChecks_ = addChecks(actions, {3, 5, 34, 13}, 2);
  infectedChecks_->addItem(ShellText(CopyToInfected, "Copy to ~i~nfected folder"), 4177, 2);
  infectedChecks_->addItem(ShellText(CopyWithPath, "Cop~y~ with path"), 4178);
  infectedChecks_->addItem(ShellText(InfectedChangeExt, "Change extension to:"), 4179);
  infectedFolder_ = addLine(actions, {6, 7, 34, 8}, LINE_PATH);
  // Shares row 11 with the change-extension box and begins at column 28, behind that box's text.
  infectedExtension_ = addLine(actions, {28, 11, 34, 12}, LINE_EXTENSION);
  // Linked to the whole cluster, two rows below, so the label keeps its full width.
  addLabel(actions, {2, 3, 35, 4}, "Action with infected files:", infectedChecks_);
  suspiciousChecks_ = addChecks(actions, {38, 5, 70, 13}, 2);
  suspiciousChecks_->addItem(ShellText(CopyToSuspicious, "Copy to sus~p~icious folder"), 4186, 2);
  // The same text number as in the infected cluster, but the text given here marks w instead of y.
  // Both clusters are on one page and the first to take a key wins, so equal letters would leave
  // this box out of reach.
  suspiciousChecks_->addItem(ShellText(CopyWithPath, "Copy ~w~ith path"), 4187);
  suspiciousChecks_->addItem(ShellText(SuspiciousChangeExt, "Change extension to:"), 4188);
  suspiciousFolder_ = addLine(actions, {42, 7, 70, 8}, LINE_PATH);
  suspiciousExtension_ = addLine(actions, {63, 11, 70, 12}, LINE_EXTENSION);
  addLabel(actions, {36, 3, 71, 4}, "Action with suspicious files:", suspiciousChecks_);

  // Customize.
  TNotebookPage* customize = addPage(CustomizePageTitle, " ~C~ustomize ", "Fifth~C~");
  customizeChecks_ = addChecks(customize, {1, 3, 36, 17}, 2);
  customizeChecks_->addItem(ShellText(SoundEffect, "Soun~d~ effect"), 4193);
  customizeChecks_->addItem(ShellText(CheckUpdates, "Chec~k~ updates via:      days"), 4194);
  customizeChecks_->addItem(ShellText(OtherMessagesItem, "Other messages"), 4195);
  customizeChecks_->addItem(ShellText(RedundantMessageItem, "Redundant message"), 4196);
  customizeChecks_->addItem(ShellText(DeleteAllMessageItem, "Delete all message"), 4197);
  customizeChecks_->addItem(ShellText(ExitOnBadBasesItem, "Exit on bad bases"), 4198);
  customizeChecks_->addItem(ShellText(ExtendedExitCode, "Use extended exit ~c~ode"), 4199);
  // Lies on the row of the second box (3 plus one step of 2) and fills the run of blanks before
  // "days" in its text. A text without that gap would be covered by the line.
  updateInterval_ = addLine(customize, {25, 5, 30, 6}, LINE_INTERVAL);
}

namespace {

// These helpers accept a null control: reading gives empty text or 0, and writing does nothing.
std::string TextOf(const finalcut::FLineEdit* line) { return line ? line->getText().toString() : std::string(); }
void SetText(finalcut::FLineEdit* line, const std::string& text) {
  if (line) line->setText(finalcut::FString(text));
}
uint16_t ValueOf(const TCmdCheckBoxes* c) { return c ? c->getData() : 0; }
void SetValue(TCmdCheckBoxes* c, uint16_t v) {
  if (c) c->setData(v);
}

}  // namespace

// Collects the state of the controls without changing anything. The texts are copied as typed; no
// number is parsed or checked here.
PageValues TSettingsPages::readControls() const {
  PageValues v;
  v.driveGroups = ValueOf(driveGroups_);
  v.optionsChecks = ValueOf(optionsChecks_);
  v.memoryChecks = ValueOf(memoryChecks_);
  v.limitForMemFiles = TextOf(limitForMemFiles_);
  v.memFilesMaxSize = TextOf(memFilesMaxSize_);
  v.tempPath = TextOf(tempPath_);
  v.reportChecks = ValueOf(reportChecks_);
  v.reportMoreChecks = ValueOf(reportMoreChecks_);
  v.reportFileName = TextOf(reportFileName_);
  v.reportFileSize = TextOf(reportFileSize_);
  v.infectedChecks = ValueOf(infectedChecks_);
  v.infectedFolder = TextOf(infectedFolder_);
  v.infectedExtension = TextOf(infectedExtension_);
  v.suspiciousChecks = ValueOf(suspiciousChecks_);
  v.suspiciousFolder = TextOf(suspiciousFolder_);
  v.suspiciousExtension = TextOf(suspiciousExtension_);
  v.customizeChecks = ValueOf(customizeChecks_);
  v.updateInterval = TextOf(updateInterval_);
  return v;
}

// Covers the same fields as readControls. A new control needs a line in both, or it would be shown
// but not stored, or stored from a control that was never filled.
void TSettingsPages::writeControls(const PageValues& v) {
  SetValue(driveGroups_, v.driveGroups);
  SetValue(optionsChecks_, v.optionsChecks);
  SetValue(memoryChecks_, v.memoryChecks);
  SetText(limitForMemFiles_, v.limitForMemFiles);
  SetText(memFilesMaxSize_, v.memFilesMaxSize);
  SetText(tempPath_, v.tempPath);
  SetText(reportFileName_, v.reportFileName);
  SetText(reportFileSize_, v.reportFileSize);
  SetValue(reportChecks_, v.reportChecks);
  SetValue(reportMoreChecks_, v.reportMoreChecks);
  SetValue(infectedChecks_, v.infectedChecks);
  SetText(infectedFolder_, v.infectedFolder);
  SetText(infectedExtension_, v.infectedExtension);
  SetValue(suspiciousChecks_, v.suspiciousChecks);
  SetText(suspiciousFolder_, v.suspiciousFolder);
  SetText(suspiciousExtension_, v.suspiciousExtension);
  SetValue(customizeChecks_, v.customizeChecks);
  SetText(updateInterval_, v.updateInterval);
}

// The location list is not part of PageValues, so it is refreshed separately once the other
// controls are filled; without a location page that step is skipped.
void TSettingsPages::settingsToControls() {
  PageValues v;
  SettingsToPageValues(v);
  writeControls(v);
  if (locationList_) locationList_->recount();
}

// Stores the values of all pages at once, whichever page is in front.
void TSettingsPages::controlsToSettings() { PageValuesToSettings(readControls()); }
