// The shell's file dialog.
#include "shell/profile_dialogs.h"

#include <algorithm>

#include "platform/dos_paths.h"
#include "shell/command_queue.h"
#include "shell/file_name_rules.h"
#include "shell/hot_text.h"
#include "shell/shell_commands.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

// Places a button by its bounds: the text row and the shadow take the two rows and the last column.
void PlaceButton(finalcut::FButton& button, const ShellRect& r) {
  button.setGeometry(finalcut::FPoint{r.ax, r.ay},
                     finalcut::FSize{static_cast<size_t>(r.Width() - 1), static_cast<size_t>(r.Height() - 1)});
}

void ShowBox(finalcut::FWidget* parent, const char* title, const char* text) {
  ModalScope modal;
  finalcut::FMessageBox::info(parent, title, finalcut::FString(text), finalcut::FMessageBox::ButtonType::Ok);
}

}  // namespace

TProfileFileDialog::TProfileFileDialog(finalcut::FWidget* parent, const std::string& title, const std::string& wildcard,
                                       const std::string& label, unsigned options, unsigned historyId,
                                       const std::string& dir)
    : TShellDialog(parent), wildcard_(wildcard), dir_(dir) {
  setText(ToWidgetText(title));
  placeFrame(15, 1, 66, 20);
  name_ = std::make_unique<THistoryInputLine>(this);
  name_->setGeometry(finalcut::FPoint{3, 3}, finalcut::FSize{41, 1});
  name_->setMaxLength(527);
  name_->setText(finalcut::FString(wildcard_));
  name_->setLabelText(ToWidgetText(label));
  name_->setLabelOrientation(finalcut::FLineEdit::LabelOrientation::Above);
  name_->unsetShadow();
  history_ = std::make_unique<THistoryButton>(this, ShellRect{45, 3, 48, 4}, name_.get(), historyId);
  name_->setOpenHistory([this]() { history_->open(); });
  bar_ = std::make_unique<TShellScrollBar>(this, ShellRect{3, 16, 34, 17});
  list_ = std::make_unique<TPickList>(this, ShellRect{3, 6, 34, 16}, files_.cursor(), 2);
  list_->setScrollbar(bar_.get());
  list_->setTextOf([this](int i) { return files_.entries()[static_cast<size_t>(i)].name; });
  list_->setFocusMoved([this]() { entryFocused(); });
  list_->setChoose([this]() { accept(); }, false);
  list_->setTyped([this](char c) {
    if (c == 0) files_.clearSearch();
    else if (c == '\b') files_.searchBack();
    else files_.search(c);
    return c != 0;
  });
  const std::string filesText = " " + ShellText(FilesLabel, "~F~iles");
  filesLabel_ = std::make_unique<finalcut::FLabel>(ToWidgetText(filesText), this);
  // (2,5)-(8,6), wider where a translation is longer (the row is free up to the buttons).
  const size_t filesWidth = std::max<size_t>(6, PlainWideText(filesText, nullptr).size());
  filesLabel_->setGeometry(finalcut::FPoint{2, 5}, finalcut::FSize{filesWidth, 1});
  filesLabel_->setAccelWidget(list_.get());
  finalcut::FButton* defaultButton = nullptr;
  if (options & 0x02) {
    open_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(shellmsg::OpenButton, "~O~pen")), this);
    PlaceButton(*open_, {35, 6, 48, 8});
    defaultButton = open_.get();
  }
  if (options & 0x20) {
    save_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(shellmsg::SaveButton, "~S~ave")), this);
    PlaceButton(*save_, {35, 9, 48, 11});
    if (!defaultButton) defaultButton = save_.get();
  }
  if (defaultButton) setDefaultButton(defaultButton, [this]() { accept(); });
  cancel_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(shellmsg::FileDialogCancel, "Cancel")), this);
  PlaceButton(*cancel_, {35, 12, 48, 14});
  cancel_->addCallback("clicked", [this]() { done(ResultCode::Reject); });
  if (options & 0x10) {
    // cmHelp goes to the application, which opens its help window over the dialog.
    help_ = std::make_unique<finalcut::FButton>(ToWidgetText(ShellText(shellmsg::FileDialogHelp, "~H~elp")), this);
    PlaceButton(*help_, {35, 15, 48, 17});
    help_->addCallback("clicked", []() { PostCommand(cmHelp); });
  }
  name_->addCallback("activate", [this]() { accept(); });
  setInitialFocus(name_.get());
  if (!(options & 0x100)) {
    tooMany_ = files_.read(dir_, wildcard_) == FileListRead::TooMany;
    list_->update();
  }
}

TProfileFileDialog::~TProfileFileDialog() = default;

void TProfileFileDialog::readDirectory() {
  if (files_.read(dir_, wildcard_) == FileListRead::TooMany) ShowBox(this, "Warning", "Too many files.");
  list_->update();
}

void TProfileFileDialog::entryFocused() {
  // The focused entry's name goes into the name line (a folder's with its "\").
  if (const FileListEntry* entry = files_.focusedEntry()) {
    name_->setText(finalcut::FString(entry->name));
    name_->redraw();
  }
}

void TProfileFileDialog::accept() {
  const std::string full = CompleteFileName(name_->getText().toString(), dir_, wildcard_);
  switch (AcceptFileName(full, dir_, wildcard_)) {
    case AcceptResult::File:
      history_->record();
      chosen_ = full;
      done(ResultCode::Accept);
      return;
    case AcceptResult::NewWildcard:
    case AcceptResult::NewFolder:
      name_->setText(finalcut::FString(wildcard_));
      readDirectory();
      redraw();
      return;
    case AcceptResult::InvalidFolder:
      ShowBox(this, "Error", ShellText(shellmsg::InvalidFolder, "Invalid drive or directory").c_str());
      return;
    case AcceptResult::InvalidName:
      ShowBox(this, "Error", ShellText(shellmsg::InvalidFileName, "Invalid file name.").c_str());
      return;
  }
}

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
  if (!memory.used) {
    memory.used = true;
    memory.wildcard = wildcard;
    memory.dir = current;
  }
  TProfileFileDialog dialog(parent, title, memory.wildcard, label, options, historyId, memory.dir);
  const std::string chosen = dialog.choose();
  memory.dir = dialog.dir();
  memory.wildcard = dialog.wildcard();
  return chosen;
}
