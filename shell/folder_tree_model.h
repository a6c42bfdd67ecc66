// The folder dialog's tree, apart from the widgets: a "Drives" line, a line for every drive of
// the drive map, and under the drive of the tree's folder the chain of that folder's parents
// followed by its subfolders, drawn with tree characters. Only drives of the map and folders
// found on them are ever offered: the host's folders outside a drive cannot be reached.
#pragma once
#include <string>
#include <vector>

#include "shell/list_cursor.h"

enum class TreeLineKind { Drives, Drive, Folder };

struct TreeLine {
  std::string text;  // what the line shows: tree characters and the name
  std::string path;  // full DOS path of the drive ("C:\") or folder; empty for "Drives"
  TreeLineKind kind = TreeLineKind::Drives;
};

class FolderTreeModel {
 public:
  // Makes folder (a DOS path) the tree's folder and focuses its line. A folder that does not exist
  // shows its nearest existing parent; a drive the map does not hold shows the drives alone.
  void show(const std::string& folder);
  // Choosing line index (Enter or a double click, command 1005): a drive or folder becomes the
  // tree's folder (A: and B: only when the drive is ready); "Drives" does nothing. True when the
  // tree's folder changed.
  bool choose(int index);

  const std::vector<TreeLine>& lines() const { return lines_; }
  ListCursor& cursor() { return cursor_; }
  const ListCursor& cursor() const { return cursor_; }
  // The tree's folder as a full DOS path ("C:\", "C:\WORK"), empty when only the drives show.
  const std::string& folder() const { return folder_; }
  // The text the folder line takes for the tree's folder: no final "\" beyond three characters.
  std::string folderText() const;

 private:
  std::vector<TreeLine> lines_;
  ListCursor cursor_;
  std::string folder_;
};
