// What the open directory searches of host folders have listed: each folder with its entries as the
// listing saw them, and the newest folder's open handle. The calls that follow a search (the walk hands
// each file it found to attributes, open and existence checks) take the entry from here instead of
// resolving its DOS path and asking the host about it again.
// Platform-internal: only platform sources include this header.
#pragma once
#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

// One entry of a listed folder, as the directory search hands it out.
struct ListedEntry {
  std::string name;      // as the host spells it
  uint32_t attributes;   // ATTR_ bits (platform/file_access.h)
  uint32_t size;         // bytes, 0xFFFFFFFF for files of 4 GB and more, 0 for folders
  uint16_t date;         // DOS date of the modification time
  uint16_t time;         // DOS time of the modification time
  uint64_t fullSize;     // bytes, not capped (the target's for a link to a file)
};

// A listed host folder. Owned by its directory search; registered while the search is open.
struct ListedFolder {
  std::string dosFolder;   // full DOS form, as DosFullPath gives it ("C:\WORK", "C:\")
  std::string hostFolder;  // the host path it resolved to
  DIR* handle = nullptr;   // the folder held open: only the newest registered folder keeps it
  const std::vector<ListedEntry>* entries = nullptr;  // sorted by name after firstNamed dot entries
  size_t firstNamed = 0;   // "." and ".." come first and are never looked up
  bool registered = false;
};

// An entry found by its DOS path.
struct ListedObject {
  const ListedFolder* folder = nullptr;
  const ListedEntry* entry = nullptr;
  // The entry's host path.
  std::string HostPath() const;
  // The folder handle to open the entry relative to, or -1 when only the host path serves.
  int FolderHandle() const;
};

// Registers a folder as the newest; it takes the open handle over (the one before closes its own).
void ListedFolderAdd(ListedFolder& folder);
// Unregisters a folder and closes its handle. Safe on one that is not registered.
void ListedFolderRemove(ListedFolder& folder);
// Finds the entry a DOS path names when the path is a registered folder in full DOS form, "\" and an
// entry name spelled as the host spells it. Returns: false otherwise (the caller resolves the path).
bool ListedFolderFind(const char* dosPath, ListedObject& found);
// Forgets every registered folder: called for every change made through the file calls and for a new
// drive map, so that nothing is ever answered from a listing that may be out of date.
void ListedFoldersForget();
