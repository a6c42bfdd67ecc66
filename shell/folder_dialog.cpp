// The folder dialog.
#include "shell/folder_dialog.h"

#include "platform/dos_paths.h"
#include "shell/command_dispatch.h"
#include "shell/folder_choice.h"
#include "shell/hot_text.h"
#include "shell/location_list.h"
#include "shell/shell_app.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

// Places a button by its bounds: the text row and the shadow take the two rows and the last column.
void PlaceButton(finalcut::FButton& button, const ShellRect& r) {
  button.setGeometry(finalcut::FPoint{r.ax, r.ay},
                     finalcut::FSize{static_cast<size_t>(r.Width() - 1), static_cast<size_t>(r.Height() - 1)});
}

std::string CurrentFolder() {
  std::string folder;
  GetCurrentFolder(GetCurrentDrive(), folder);
  return folder;
}

}  // namespace

TFolderDialog::TFolderDialog(finalcut::FWidget* parent, const std::string& title, unsigned options, unsigned historyId)
    : TShellDialog(parent), historyId_(historyId) {
  (void)options;  // no option changes this dialog
  setText(ToWidgetText(title));
  placeFrame(16, 2, 66, 20);
  line_ = std::make_unique<THistoryInputLine>(this);
  line_->setGeometry(finalcut::FPoint{3, 3}, finalcut::FSize{40, 1});
  line_->setMaxLength(261);
  line_->setLabelText(ToWidgetText(ShellText(FolderNameLabel, "Directory ~n~ame")));
  line_->setLabelOrientation(finalcut::FLineEdit::LabelOrientation::Above);
  line_->unsetShadow();
  history_ = std::make_unique<THistoryButton>(this, ShellRect{44, 3, 47, 4}, line_.get(), historyId_);
  line_->setOpenHistory([this]() { history_->open(); });
  bar_ = std::make_unique<TShellScrollBar>(this, ShellRect{32, 6, 33, 16});
  list_ = std::make_unique<TPickList>(this, ShellRect{3, 6, 32, 16}, tree_.cursor(), 1);
  list_->setScrollbar(bar_.get());
  list_->setTextOf([this](int i) { return tree_.lines()[static_cast<size_t>(i)].text; });
  list_->setChoose([this]() { command(cmChangeDir); }, true);
  treeLabel_ = std::make_unique<finalcut::FLabel>(
      ToWidgetText(" " + ShellText(FolderTreeLabel, "Directory ~t~ree")), this);
  treeLabel_->setGeometry(finalcut::FPoint{2, 5}, finalcut::FSize{19, 1});
  treeLabel_->setAccelWidget(list_.get());
  ok_ = std::make_unique<finalcut::FButton>(ToWidgetText("O~K~"), this);
  PlaceButton(*ok_, {35, 6, 47, 8});
  setDefaultButton(ok_.get(), [this]() {
    accepted_ = true;
    history_->record();
    done(ResultCode::Accept);
  });
  cancel_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(FolderCancel, "Cancel")), this);
  PlaceButton(*cancel_, {35, 9, 47, 11});
  cancel_->addCallback("clicked", [this]() { done(ResultCode::Reject); });
  revert_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(FolderRevert, "~R~evert")), this);
  PlaceButton(*revert_, {35, 12, 47, 14});
  revert_->addCallback("clicked", [this]() { command(cmRevert); });
  line_->addCallback("activate", [this]() {
    accepted_ = true;
    history_->record();
    done(ResultCode::Accept);
  });
  setInitialFocus(line_.get());
}

TFolderDialog::~TFolderDialog() = default;

void TFolderDialog::showTree() {
  line_->setText(finalcut::FString(tree_.folderText()));
  line_->redraw();
  list_->update();
}

void TFolderDialog::setData(const std::string& text) {
  (void)text;  // the current folder stands in its place
  tree_.show(CurrentFolder());
  showTree();
}

std::string TFolderDialog::getData() const { return line_->getText().toString(); }

void TFolderDialog::command(uint16_t command) {
  switch (command) {
    case cmChangeDir:
      if (tree_.choose(tree_.cursor().focused())) showTree();
      return;
    case cmRevert:
      tree_.show(CurrentFolder());
      showTree();
      return;
    default: return;
  }
}

bool TFolderDialog::execute() {
  accepted_ = false;
  run();
  return accepted_;
}

bool ChooseFolder(finalcut::FWidget* parent, const std::string& title, unsigned historyId, std::string& folder) {
  TFolderDialog dialog(parent, title, 0, historyId);
  dialog.setData(folder);
  if (!dialog.execute()) return false;
  folder = dialog.getData();
  return true;
}

void RunAddFolder(TLocationList& list) {
  EnterStartDir();
  std::string folder = gShell.StartDir;
  if (!ChooseFolder(finalcut::FWidget::getMainWidget(), ShellText(AddFolderTitle, "Add folder"), 102, folder)) return;
  const std::string error = AddChosenFolder(list.model(), nullptr, folder);
  if (!error.empty() && ShellApp()) ShellApp()->showError(error);
  list.redraw();
}
