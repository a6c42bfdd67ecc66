// The shell's file dialog.
#include "shell/profile_dialogs.h"

#include "platform/dos_paths.h"
#include "shell/command_queue.h"
#include "shell/file_name_rules.h"
#include "shell/shell_commands.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

void ShowBox(finalcut::FWidget* parent, const char* title, const char* text) {
  // Held until the box is closed, because info returns only then.
  ModalScope modal;
  finalcut::FMessageBox::info(parent, title, finalcut::FString(text), finalcut::FMessageBox::ButtonType::Ok);
}

}  // namespace

// Builds the name line, the list and the buttons asked for, then reads the folder unless 0x100 is
// set. The default button, Enter in the line and a double click in the list all end in accept.
TProfileFileDialog::TProfileFileDialog(finalcut::FWidget* parent, const std::string& title, const std::string& wildcard,
                                       const std::string& label, unsigned options, unsigned historyId,
                                       const std::string& dir)
    : TLineListDialog(parent, title, {15, 1, 66, 20}), wildcard_(wildcard), dir_(dir) {
  makeLine({3, 3, 44, 4}, 527, label, {45, 3, 48, 4}, historyId);
  line().setText(finalcut::FString(wildcard_));
  makeList({3, 6, 34, 16}, 2, {3, 16, 34, 17}, ShellText(FilesLabel, "~F~iles"), {2, 5, 8, 6});
  list().setTextOf([this](int i) { return model().entries()[static_cast<size_t>(i)].name; });
  list().setFocusMoved([this]() { entryFocused(); });
  list().setChoose([this]() { accept(); }, false);
  // The list sends 0 when a move ends the search. Every other character counts as used, even when
  // the search finds nothing.
  list().setTyped([this](char c) {
    if (c == 0) model().clearSearch();
    else if (c == '\b') model().searchBack();
    else model().search(c);
    return c != 0;
  });
  finalcut::FButton* defaultButton = nullptr;
  if (options & 0x02) defaultButton = makeButton(ShellText(OpenButton, "~O~pen"), {35, 6, 48, 8});
  if (options & 0x20) {
    finalcut::FButton* save = makeButton(ShellText(SaveButton, "~S~ave"), {35, 9, 48, 11});
    // Open stays the default when both buttons are present: options 0x22 give Open, 0x20 alone
    // gives Save.
    if (!defaultButton) defaultButton = save;
  }
  if (defaultButton) setDefaultButton(defaultButton, [this]() { accept(); });
  makeButton(ShellText(FileDialogCancel, "Cancel"), {35, 12, 48, 14})
      ->addCallback("clicked", [this]() { done(ResultCode::Reject); });
  // cmHelp goes to the application, which opens its help window over the dialog.
  if (options & 0x10)
    makeButton(ShellText(FileDialogHelp, "~H~elp"), {35, 15, 48, 17})
        ->addCallback("clicked", []() { PostCommand(cmHelp); });
  line().addCallback("activate", [this]() { accept(); });
  setInitialFocus(&line());
  if (!(options & 0x100)) {
    // The dialog is not running yet, so the result is only remembered here and choose shows the
    // warning.
    tooMany_ = model().read(dir_, wildcard_) == FileListRead::TooMany;
    list().update();
  }
}

TProfileFileDialog::~TProfileFileDialog() = default;

void TProfileFileDialog::readDirectory() {
  if (model().read(dir_, wildcard_) == FileListRead::TooMany) ShowBox(this, "Warning", "Too many files.");
  list().update();
}

// Without a focused entry the typed text stays. The list also calls this when it gains the input
// focus, so entering the list replaces the line's text.
void TProfileFileDialog::entryFocused() {
  // The focused entry's name goes into the name line (a folder's with its "\").
  if (const FileListEntry* entry = model().focusedEntry()) {
    line().setText(finalcut::FString(entry->name));
    line().redraw();
  }
}

// Completes the typed text under the current folder and wildcard, then acts on what the name
// turned out to be. Only a file name ends the dialog; after an error box the typed text stays for
// correction.
void TProfileFileDialog::accept() {
  const std::string full = CompleteFileName(line().getText().toString(), dir_, wildcard_);
  switch (AcceptFileName(full, dir_, wildcard_)) {
    case AcceptResult::File:
      // Only names that end the dialog reach the history, not wildcards or folders.
      history().record();
      chosen_ = full;
      done(ResultCode::Accept);
      return;
    case AcceptResult::NewWildcard:
    case AcceptResult::NewFolder:
      // The line shows the wildcard again before the folder is read, ready for the next name.
      line().setText(finalcut::FString(wildcard_));
      readDirectory();
      redraw();
      return;
    case AcceptResult::InvalidFolder:
      ShowBox(this, "Error", ShellText(InvalidFolder, "Invalid drive or directory").c_str());
      return;
    case AcceptResult::InvalidName:
      ShowBox(this, "Error", ShellText(InvalidFileName, "Invalid file name.").c_str());
      return;
  }
}

// chosen_ is set only where accept finds a file name, so a cancelled dialog returns an empty
// string.
std::string TProfileFileDialog::choose() {
  if (tooMany_) ShowBox(getParentWidget(), "Warning", "Too many files.");
  run();
  return chosen_;
}

std::string RunFileDialog(finalcut::FWidget* parent, FileDialogMemory& memory, const std::string& title,
                          const std::string& wildcard, const std::string& label, unsigned options,
                          unsigned historyId) {
  std::string current;
  GetCurrentFolder(GetCurrentDrive(), current);
  // The wildcard argument and the current folder count only at the first use; later calls start
  // from the kept state.
  if (!memory.used) {
    memory.used = true;
    memory.wildcard = wildcard;
    memory.dir = current;
  }
  TProfileFileDialog dialog(parent, title, memory.wildcard, label, options, historyId, memory.dir);
  const std::string chosen = dialog.choose();
  // Copied after a cancel too, so the next use opens in the folder last entered.
  memory.dir = dialog.dir();
  memory.wildcard = dialog.wildcard();
  return chosen;
}
