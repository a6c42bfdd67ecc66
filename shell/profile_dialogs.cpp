// The shell's file dialog.
#include "shell/profile_dialogs.h"

#include "platform/dos_paths.h"
#include "shell/file_name_rules.h"
#include "shell/hot_text.h"
#include "shell/shell_app.h"
#include "shell/shell_texts.h"

TProfileFileDialog::TProfileFileDialog(finalcut::FWidget* parent, const std::string& title, const std::string& wildcard,
                                       const std::string& label, unsigned options, const std::string& dir)
    : TShellDialog(parent), wildcard_(wildcard), dir_(dir) {
  setText(ToWidgetText(title));
  placeFrame(15, 1, 66, 10);
  name_ = std::make_unique<finalcut::FLineEdit>(this);
  name_->setGeometry(finalcut::FPoint{3, 3}, finalcut::FSize{41, 1});
  name_->setMaxLength(527);
  name_->setText(finalcut::FString(wildcard_));
  name_->setLabelText(ToWidgetText(label));
  name_->setLabelOrientation(finalcut::FLineEdit::LabelOrientation::Above);
  folder_ = std::make_unique<finalcut::FLabel>(finalcut::FString(dir_), this);
  folder_->setGeometry(finalcut::FPoint{3, 5}, finalcut::FSize{44, 1});
  const std::string okText = (options & 0x20) ? "~S~ave" : "~O~pen";
  ok_ = std::make_unique<finalcut::FButton>(ToWidgetText(okText), this);
  ok_->setGeometry(finalcut::FPoint{10, 7}, finalcut::FSize{12, 1});
  setDefaultButton(ok_.get(), [this]() { accept(); });
  cancel_ = std::make_unique<finalcut::FButton>(ToWidgetText("Cancel"), this);
  cancel_->setGeometry(finalcut::FPoint{28, 7}, finalcut::FSize{12, 1});
  cancel_->addCallback("clicked", [this]() { done(ResultCode::Reject); });
  name_->addCallback("activate", [this]() { accept(); });
  setInitialFocus(name_.get());
}

void TProfileFileDialog::accept() {
  const std::string full = CompleteFileName(name_->getText().toString(), dir_, wildcard_);
  switch (AcceptFileName(full, dir_, wildcard_)) {
    case AcceptResult::File:
      chosen_ = full;
      done(ResultCode::Accept);
      return;
    case AcceptResult::NewWildcard:
    case AcceptResult::NewFolder:
      name_->setText(finalcut::FString(wildcard_));
      folder_->setText(finalcut::FString(dir_));
      redraw();
      return;
    case AcceptResult::InvalidFolder:
      if (ShellApp()) ShellApp()->showError("Invalid drive or directory");
      return;
    case AcceptResult::InvalidName:
      if (ShellApp()) ShellApp()->showError("Invalid file name.");
      return;
  }
}

std::string TProfileFileDialog::choose() {
  run();
  return chosen_;
}

std::string RunFileDialog(finalcut::FWidget* parent, FileDialogMemory& memory, const std::string& title,
                          const std::string& wildcard, const std::string& label, unsigned options) {
  std::string current;
  GetCurrentFolder(GetCurrentDrive(), current);
  if (!memory.used) {
    memory.used = true;
    memory.wildcard = wildcard;
    memory.dir = current;
  }
  TProfileFileDialog dialog(parent, title, memory.wildcard, label, options, memory.dir);
  const std::string chosen = dialog.choose();
  memory.dir = dialog.dir();
  return chosen;
}
