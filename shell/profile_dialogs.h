// TProfileFileDialog: the file dialog of loading and saving profiles and of choosing the report to
// view: a name line with its history, the list of the dialog's folder (files matching the wildcard
// and the subfolders to enter) and the Open or Save and Cancel buttons. The typed name is
// completed from the wildcard under the dialog's folder; a wildcard or a folder changes the
// dialog's wildcard or folder and keeps it open; a file name ends it. A Help button, where asked
// for, asks the application for its help window.
#pragma once
#include <memory>
#include <string>

#include <final/final.h>

#include "shell/file_list_model.h"
#include "shell/history_line.h"
#include "shell/pick_list.h"
#include "shell/shell_dialog.h"

class TProfileFileDialog final : public TShellDialog {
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
  FileListModel files_;
  std::unique_ptr<THistoryInputLine> name_;
  std::unique_ptr<THistoryButton> history_;
  std::unique_ptr<TShellScrollBar> bar_;
  // The label before the list it names: the list, going first, tells its label it is gone.
  std::unique_ptr<finalcut::FLabel> filesLabel_;
  std::unique_ptr<TPickList> list_;
  std::unique_ptr<finalcut::FButton> open_, save_, cancel_, help_;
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
