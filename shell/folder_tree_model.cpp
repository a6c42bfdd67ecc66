// Building and choosing the lines of the folder tree.
#include "shell/folder_tree_model.h"

#include "platform/dir_search.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"

namespace {

// Tree characters (the code page's single-line box characters as Unicode, in UTF-8).
const std::string kBranch = "\u251c\u2500";      // a line with more lines below it at its level
const std::string kLastBranch = "\u2514\u2500";  // the last line of its level
const std::string kOpen = "\u2514\u2500\u252c";  // a parent of the tree's folder: its chain goes on below
const std::string kOpenLeaf = "\u2514\u2500\u2500";  // the tree's folder when it has no subfolders
const std::string kThrough = "\u2502 ";          // a drive line still to come below

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

// The subfolders of folder (a full DOS path), in name order, hidden ones left out.
std::vector<std::string> SubfoldersOf(const std::string& folder) {
  std::vector<std::string> names;
  const std::string mask = folder + (folder.back() == '\\' ? "" : "\\") + "*.*";
  FindData data;
  for (bool found = FindFirst(mask.c_str(), ATTR_DIRECTORY, data); found; found = FindNext(data)) {
    const std::string name = data.name;
    if ((data.attributes & ATTR_DIRECTORY) && name != "." && name != "..") names.push_back(name);
  }
  FindClose(data);
  return names;
}

// The folder's path split into its names below the root: "C:\A\B" gives {"A", "B"}.
std::vector<std::string> ChainOf(const std::string& folder) {
  std::vector<std::string> names;
  size_t start = 3;
  while (start < folder.size()) {
    size_t end = folder.find('\\', start);
    if (end == std::string::npos) end = folder.size();
    if (end > start) names.push_back(folder.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The nearest existing folder at or above a full DOS path, or empty when even its root is missing.
std::string ExistingFolderAtOrAbove(std::string folder) {
  while (folder.size() > 3 && !FolderExists(folder.c_str())) {
    const size_t cut = folder.rfind('\\');
    folder = cut <= 2 ? folder.substr(0, 3) : folder.substr(0, cut);
  }
  return FolderExists(folder.c_str()) ? folder : std::string();
}

}  // namespace

void FolderTreeModel::show(const std::string& requested) {
  lines_.clear();
  folder_.clear();
  std::string full;
  if (DosFullPath(requested.c_str(), full) && full.size() >= 3 && DriveExists(full[0]))
    folder_ = ExistingFolderAtOrAbove(full);
  lines_.push_back({"Drives", std::string(), TreeLineKind::Drives});
  int focus = 0;
  const std::string letters = MappedDrives();
  for (size_t d = 0; d < letters.size(); ++d) {
    const char letter = letters[d];
    const bool last = d + 1 == letters.size();
    lines_.push_back({(last ? kLastBranch : kBranch) + std::string(1, letter) + ":", DriveRoot(letter),
                      TreeLineKind::Drive});
    if (folder_.empty() || folder_[0] != letter) continue;
    focus = static_cast<int>(lines_.size()) - 1;
    // Under the drive: the chain of parents down to the tree's folder, then its subfolders.
    const std::string through = last ? "  " : kThrough;
    const std::vector<std::string> chain = ChainOf(folder_);
    const std::vector<std::string> subfolders = SubfoldersOf(folder_);
    std::string path = DriveRoot(letter);
    std::string indent;
    for (size_t i = 0; i < chain.size(); ++i) {
      path += (i ? "\\" : "") + chain[i];
      const bool isFolder = i + 1 == chain.size();
      const std::string& mark = isFolder && subfolders.empty() ? kOpenLeaf : kOpen;
      lines_.push_back({through + indent + mark + chain[i], path, TreeLineKind::Folder});
      indent += "  ";
    }
    focus = static_cast<int>(lines_.size()) - 1;
    // The subfolders' branches stand under the last tree character of the folder's line.
    for (size_t i = 0; i < subfolders.size(); ++i) {
      const std::string sub = folder_ + (folder_.back() == '\\' ? "" : "\\") + subfolders[i];
      const std::string& mark = i + 1 == subfolders.size() ? kLastBranch : kBranch;
      lines_.push_back({through + indent + mark + subfolders[i], sub,
                        TreeLineKind::Folder});
    }
  }
  cursor_.reset(static_cast<int>(lines_.size()));
  cursor_.focus(focus);
}

bool FolderTreeModel::choose(int index) {
  if (index < 0 || index >= static_cast<int>(lines_.size())) return false;
  const TreeLine line = lines_[static_cast<size_t>(index)];
  if (line.kind == TreeLineKind::Drives) return false;
  // A floppy drive is entered only when it is ready: its root can be listed.
  if (!FolderExists(line.path.c_str())) return false;
  show(line.path);
  return true;
}

std::string FolderTreeModel::folderText() const { return folder_; }
