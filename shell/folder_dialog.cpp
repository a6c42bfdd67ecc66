// The folder dialog.
#include "shell/folder_dialog.h"

#include "platform/dos_paths.h"
#include "shell/command_dispatch.h"
#include "shell/folder_choice.h"
#include "shell/location_list.h"
#include "shell/shell_app.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

// Runs the modal dialog that picks a folder and gives back the text of its folder line. The
// constructor ties the tree, the line and the buttons to callbacks; choosing a tree line or Revert
// goes through command(), which changes the tree model and then has showTree copy the result into
// the widgets. ChooseFolder shows the order of calls: construct, setData, execute, getData.
std::string CurrentFolder() {
  std::string folder;
  GetCurrentFolder(GetCurrentDrive(), folder);
  return folder;
}

}  // namespace

TFolderDialog::TFolderDialog(finalcut::FWidget* parent, const std::string& title, unsigned options, unsigned historyId)
    : TLineListDialog(parent, title, {16, 2, 66, 20}) {
  (void)options;  // no option changes this dialog
  makeLine({3, 3, 43, 4}, 261, ShellText(FolderNameLabel, "Directory ~n~ame"), {44, 3, 47, 4}, historyId);
  makeList({3, 6, 32, 16}, 1, {32, 6, 33, 16}, ShellText(FolderTreeLabel, "Directory ~t~ree"), {2, 5, 21, 6});
  list().setTextOf([this](int i) { return model().lines()[static_cast<size_t>(i)].text; });
  list().setChoose([this]() { command(cmChangeDir); }, true);
  // Shared by the OK button and the line's "activate". The history is recorded before done() ends
  // the dialog.
  const auto accept = [this]() {
    accepted_ = true;
    history().record();
    done(ResultCode::Accept);
  };
  setDefaultButton(makeButton("O~K~", {35, 6, 47, 8}), accept);
  makeButton(ShellText(FolderCancel, "Cancel"), {35, 9, 47, 11})
      ->addCallback("clicked", [this]() { done(ResultCode::Reject); });
  makeButton(ShellText(FolderRevert, "~R~evert"), {35, 12, 47, 14})
      ->addCallback("clicked", [this]() { command(cmRevert); });
  line().addCallback("activate", accept);
  setInitialFocus(&line());
}

TFolderDialog::~TFolderDialog() = default;

void TFolderDialog::showTree() {
  // Replaces whatever was typed in the line, so each change of the tree's folder discards it.
  line().setText(finalcut::FString(model().folderText()));
  line().redraw();
  list().update();
}

void TFolderDialog::setData(const std::string& text) {
  (void)text;  // the current folder stands in its place
  model().show(CurrentFolder());
  showTree();
}

std::string TFolderDialog::getData() const { return line().getText().toString(); }

void TFolderDialog::command(uint16_t command) {
  switch (command) {
    case cmChangeDir:
      // choose() returns false for the "Drives" heading and for a folder that cannot be found; the
      // line and tree then stay as they are.
      if (model().choose(model().cursor().focused())) showTree();
      return;
    case cmRevert:
      model().show(CurrentFolder());
      showTree();
      return;
    default: return;
  }
}

bool TFolderDialog::execute() {
  // Only the accept callback sets this again, so any other way of closing returns false.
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
  // setData ignores the text it is given and shows the current folder, so this call is what makes
  // the dialog open at StartDir.
  EnterStartDir();
  std::string folder = gShell.StartDir;
  if (!ChooseFolder(finalcut::FWidget::getMainWidget(), ShellText(AddFolderTitle, "Add folder"), 102, folder)) return;
  const std::string error = AddChosenFolder(list.model(), nullptr, folder);
  if (!error.empty() && ShellApp()) ShellApp()->showError(error);
  list.redraw();
}
