// TProfileFileDialog: the file dialog of loading and saving profiles and of choosing the report to
// view: a name line with its history, the list of the dialog's folder (files matching the wildcard
// and the subfolders to enter) and the Open or Save and Cancel buttons. The typed name is
// completed from the wildcard under the dialog's folder; a wildcard or a folder changes the
// dialog's wildcard or folder and keeps it open; a file name ends it. A Help button, where asked
// for, asks the application for its help window.
#pragma once
#include <string>

#include <final/final.h>

#include "shell/file_list_model.h"
#include "shell/line_list_dialog.h"

class TProfileFileDialog final : public TLineListDialog<FileListModel> {
 public:
  // options: 0x02 an Open button, 0x20 a Save button (as the shell's commands pass them), 0x10 a
  // Help button (cmHelp; none of the shell's commands asks for it), 0x100 leaves the list empty
  // until readDirectory.
  TProfileFileDialog(finalcut::FWidget* parent, const std::string& title, const std::string& wildcard,
                     const std::string& label, unsigned options, unsigned historyId, const std::string& dir);
  ~TProfileFileDialog() override;
  // Runs it; the chosen full DOS name, or empty when cancelled.
  std::string choose();
  // Reads the list of the dialog's folder with its wildcard again.
  void readDirectory();
  const std::string& dir() const { return dir_; }
  const std::string& wildcard() const { return wildcard_; }

 private:
  void accept();
  void entryFocused();

  std::string wildcard_, dir_, chosen_;
  bool tooMany_ = false;
};

// The state the shell keeps of its file dialogs between uses (the framework runs a dialog modally
// once, so each use builds the widgets anew from it).
struct FileDialogMemory {
  bool used = false;
  std::string wildcard, dir;
};

// Runs a file dialog with the kept state; the chosen full DOS name or empty.
std::string RunFileDialog(finalcut::FWidget* parent, FileDialogMemory& memory, const std::string& title,
                          const std::string& wildcard, const std::string& label, unsigned options,
                          unsigned historyId);
