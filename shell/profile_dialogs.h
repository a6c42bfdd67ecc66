// TProfileFileDialog: the name dialog of loading and saving profiles and of choosing the report to
// view. The typed name is completed from the wildcard under the dialog's folder; a wildcard or a
// folder changes the dialog's wildcard or folder and keeps it open; a file name ends it.
#pragma once
#include <memory>
#include <string>

#include <final/final.h>

#include "shell/shell_dialog.h"

class TProfileFileDialog final : public TShellDialog {
 public:
  // options: 0x02 an Open button, 0x20 a Save button (as the shell's commands pass them).
  TProfileFileDialog(finalcut::FWidget* parent, const std::string& title, const std::string& wildcard,
                     const std::string& label, unsigned options, const std::string& dir);
  // Runs it; the chosen full DOS name, or empty when cancelled.
  std::string choose();
  const std::string& dir() const { return dir_; }

 private:
  void accept();

  std::string wildcard_, dir_, chosen_;
  std::unique_ptr<finalcut::FLineEdit> name_;
  std::unique_ptr<finalcut::FLabel> folder_;
  std::unique_ptr<finalcut::FButton> ok_, cancel_;
};

// The state the shell keeps of its file dialogs between uses (the framework runs a dialog modally
// once, so each use builds the widgets anew from it).
struct FileDialogMemory {
  bool used = false;
  std::string wildcard, dir;
};

// Runs a file dialog with the kept state; the chosen full DOS name or empty.
std::string RunFileDialog(finalcut::FWidget* parent, FileDialogMemory& memory, const std::string& title,
                          const std::string& wildcard, const std::string& label, unsigned options);
