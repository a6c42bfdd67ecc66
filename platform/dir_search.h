// DOS directory search (find first / find next) over host folders, plus file date stamps.
// Entries come in name order (a stable order on every host). Attributes: folder 0x10, file 0x20,
// read-only 0x01 when the owner may not write, hidden 0x02 for names starting with "." ("." and ".."
// excepted). A symbolic link to a file is reported as that file; links to folders and dangling links
// are left out, so a walk can never loop through them. A subfolder on which a pseudo file system of
// the host is mounted (proc, sysfs, devtmpfs, cgroup, ...) is left out too: its files are no files
// to scan. Listing such a folder itself (named explicitly) shows its entries as usual.
#pragma once
#include <cstdint>

#include "platform/file_access.h"

struct DirSearchState;

// One search: the current entry and the position of the search. Copying the record saves the position
// (a nested search started in the same record does not disturb the saved copy; restore it by copying
// back). FindFirst does not look at what the record held before.
struct FindData {
  char name[256];       // entry name as the host spells it
  uint32_t attributes;  // ATTR_ bits (platform/file_access.h)
  uint32_t size;        // bytes (0xFFFFFFFF for files of 4 GB and more), 0 for folders
  uint16_t date;        // DOS date: (year - 1980) << 9 | month << 5 | day
  uint16_t time;        // DOS time: hour << 11 | minute << 5 | second / 2
  DirSearchState* state;  // owned by the search; freed by FindClose
  // False for a file of a FindDetail::Later search until FindDetails: size, date and time are 0 and
  // the read-only bit is not set yet. True for every other entry.
  bool detailed;
};

// How much a search finds out about its entries at once.
enum class FindDetail {
  All,    // every field of every entry (one host stat per entry)
  // Folders, links and entries the host gives no type for in full; a plain file (known from its
  // directory entry's type alone, no stat) only with its name and folder, hidden and archive bits,
  // until FindDetails. For walks that look at a file's size and date only when they take it up.
  Later,
};

// Starts a search for a DOS mask ("C:\DIR\*.*", "*.COM", "C:\DIR\A.COM"); "*" and "?" match case-
// insensitively on long and 8.3 names ("*.*" matches every name, also names without a dot).
// attributes: entries with hidden, system or folder bits are returned only when the mask has those
// bits (0x37 returns everything); plain files always. Subfolders (not a drive root) list "." and "..".
// Returns true with the first entry in data; false when nothing matches or the folder is missing
// (then data.state is null and FindClose is optional).
bool FindFirst(const char* mask, uint32_t attributes, FindData& data, FindDetail detail = FindDetail::All);
// Why the last FindFirst found nothing: PathProblem::None when the folder was listed (also when it
// held nothing that matched), else why the folder could not be listed (platform/file_access.h).
PathProblem LastFindProblem();
// Next entry; false when the search is exhausted.
bool FindNext(FindData& data);
// Completes the current entry: size, date, time and the read-only bit, looked at now (from the file
// opened for reading, which stays open for the next read-only open of that entry while the search is
// at it, so that taking a file up looks its name up once). Returns: true
// with them in data (at once for an entry that has them already); false when the entry is no longer a
// file (gone, or a folder or device has its name now): data keeps what the listing saw, and an open of
// the name fails as for any file that is gone.
bool FindDetails(FindData& data);
// Ends the search and frees its state. Safe on a record whose search ended or never started.
void FindClose(FindData& data);

// True when a DOS-style mask (* and ?) matches a name, case-insensitively.
bool DosMaskMatch(const char* mask, const char* name);

// Modification time of a file or folder in local time as DOS date and time. False when it is missing.
bool GetFileDateStamp(const char* dosPath, uint16_t& date, uint16_t& time);
// Sets the modification time (local DOS date and time). False when the file is missing or refuses.
bool SetFileDateStamp(const char* dosPath, uint16_t date, uint16_t time);
