// The file dialog's list of one folder, apart from the widgets: which entries it shows (the files
// that match the wildcard, the subfolders and ".."), their order, the focus, and the incremental
// search of typed characters.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "shell/list_cursor.h"

struct FileListEntry {
  std::string name;  // as the host spells it; a folder ends in "\"
  bool folder = false;
};

// How reading a folder ended.
enum class FileListRead {
  Complete,  // every entry is listed
  TooMany,   // the entries did not fit: the list keeps those it has ("Too many files.")
};

class FileListModel {
 public:
  // The most entries a list holds when no smaller limit is given.
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  // Lists dir (a full DOS path) for wildcard (only its last component counts: the log dialog's
  // wildcard is a whole report name): every file matching it with no attribute but read-only and
  // archive, every subfolder but "." (hidden ones left out, as the folder search leaves them), and
  // ".." below a root; sorted by name. Keeps at most limit entries. The focus goes to the first.
  FileListRead read(const std::string& dir, const std::string& wildcard, size_t limit = kNoLimit);

  const std::vector<FileListEntry>& entries() const { return entries_; }
  ListCursor& cursor() { return cursor_; }
  const ListCursor& cursor() const { return cursor_; }
  // The focused entry, or null on an empty list.
  const FileListEntry* focusedEntry() const;

  // Incremental search: c extends the typed text, and the first entry whose name begins with it
  // (in any case) is focused; a character that matches nothing is dropped. Backspace takes the
  // last character back. Any other move of the focus starts a new search.
  void search(char c);
  void searchBack();
  void clearSearch() { typed_.clear(); }
  const std::string& typed() const { return typed_; }

 private:
  std::vector<FileListEntry> entries_;
  ListCursor cursor_;
  std::string typed_;
};
