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

struct stat;

// One entry of a listed folder, as the directory search hands it out.
struct ListedEntry {
  std::string name;      // as the host spells it
  uint32_t attributes;   // ATTR_ bits (platform/file_access.h)
  uint32_t size;         // bytes, 0xFFFFFFFF for files of 4 GB and more, 0 for folders
  uint16_t date;         // DOS date of the modification time
  uint16_t time;         // DOS time of the modification time
  uint64_t fullSize;     // bytes, not capped (the target's for a link to a file)
  // False for a plain file a search listed by its directory entry alone: size, date, time and the
  // read-only bit are not known yet (ListedEntryDetails or the open fill them in).
  bool detailed = true;
};

// Sets the fields a stat gives (read-only bit, sizes, date and time) and marks the entry detailed.
void SetListedDetails(ListedEntry& entry, const struct stat& st);

// A listed host folder. Owned by its directory search; registered while the search is open.
struct ListedFolder {
  std::string dosFolder;   // full DOS form, as DosFullPath gives it ("C:\WORK", "C:\")
  std::string hostFolder;  // the host path it resolved to
  DIR* handle = nullptr;   // the folder held open: only the newest registered folder keeps it
  std::vector<ListedEntry>* entries = nullptr;  // sorted by name after firstNamed dot entries
  size_t firstNamed = 0;   // "." and ".." come first and are never looked up
  bool registered = false;
  bool pseudo = false;     // the folder lies on a pseudo file system: reads of its files are bounded
};

// An entry found by its DOS path.
struct ListedObject {
  const ListedFolder* folder = nullptr;
  ListedEntry* entry = nullptr;
  // The entry's host path.
  std::string HostPath() const;
  // The folder handle to open the entry relative to, or -1 when only the host path serves.
  int FolderHandle() const;
};

// Makes sure the entry's size, date, time and read-only bit are known: an entry listed without them is
// looked at now (one stat relative to the folder's handle). Returns: false when it is no longer a file
// (gone, or something else has its name); the caller then asks the host by path, as for any name.
bool ListedEntryDetails(const ListedObject& listed);

// The same, from the file opened for reading (O_RDONLY | O_CLOEXEC | O_NONBLOCK) when it can be: the
// descriptor is kept for the read-only open of the entry that follows (ListedOpenedAhead), so that the
// name is looked up once. At most one file is kept; it is closed when another is opened ahead, by
// ListedDropOpenedAhead, and when its folder's listing ends or is forgotten.
bool ListedEntryDetailsOpening(const ListedObject& listed);
// The descriptor kept for this entry by ListedEntryDetailsOpening, handed over (the caller owns it),
// when it was opened with flags; -1 otherwise.
int ListedOpenedAhead(const ListedObject& listed, int flags);
// Closes the file kept open ahead, if any.
void ListedDropOpenedAhead();

// Registers a folder as the newest; it takes the open handle over (the one before closes its own).
void ListedFolderAdd(ListedFolder& folder);
// Registers a folder that holds no handle (the listing of one named entry) behind the others, so that
// the newest folder keeps its handle.
void ListedFolderAddWithoutHandle(ListedFolder& folder);
// Unregisters a folder and closes its handle. Safe on one that is not registered.
void ListedFolderRemove(ListedFolder& folder);
// Finds the entry a DOS path names when the path is a registered folder in full DOS form, "\" and an
// entry name spelled as the host spells it. Returns: false otherwise (the caller resolves the path).
bool ListedFolderFind(const char* dosPath, ListedObject& found);
// Forgets every registered folder: called for every change made through the file calls and for a new
// drive map, so that nothing is ever answered from a listing that may be out of date.
void ListedFoldersForget();
