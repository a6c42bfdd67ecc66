// TFolderDialog: the dialog that picks a folder through the drive map: a folder line, the folder
// tree (drives, the chain of the tree's folder and its subfolders), OK, Cancel and Revert.
// Choosing a tree line (command 1005) makes it the tree's folder and shows it in the folder line;
// Revert (1006) goes back to the current folder. OK accepts whatever the line holds.
#pragma once
#include <cstdint>
#include <string>

#include <final/final.h>

#include "shell/folder_tree_model.h"
#include "shell/line_list_dialog.h"

class TFolderDialog final : public TLineListDialog<FolderTreeModel> {
 public:
  // options: none of the shell's folder dialogs passes any; historyId names the folder line's history.
  TFolderDialog(finalcut::FWidget* parent, const std::string& title, unsigned options, unsigned historyId);
  ~TFolderDialog() override;

  // Shows the current folder in the tree and the folder line (the text given is replaced by it).
  void setData(const std::string& text);
  // The folder line's text as typed.
  std::string getData() const;
  // The dialog's commands: 1005 chooses the focused tree line, 1006 reverts.
  void command(uint16_t command);
  // Runs it modally; false when it was cancelled.
  bool execute();

 private:
  void showTree();

  bool accepted_ = false;
};

// The folder dialog run once over parent: true with the folder line's text in folder unless it was
// cancelled. The framework runs a dialog modally only once, so every use builds it anew.
bool ChooseFolder(finalcut::FWidget* parent, const std::string& title, unsigned historyId, std::string& folder);

class TLocationList;
// The Location page's cmAddFolder: the folder dialog "Add folder" (history 102) on the desktop,
// opened at StartDir; the chosen folder becomes a location of its own in the list.
void RunAddFolder(TLocationList& list);
