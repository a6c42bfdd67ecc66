// The folder walk of the scan driver: lists folders with the DOS directory search and hands every
// file to ScanFile, depth first in listing order or with subfolders after the folder's own files.
#include "scanner/folder_walk.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/scan_object.h"
#include "platform/dir_search.h"
#include "platform/file_access.h"
#include "platform/temp_files.h"
#include "scanner/report_file.h"
#include "scanner/run_state.h"
#include "scanner/scan_driver.h"
#include "scanner/statistics.h"
#include "scanner/unscanned_object.h"
#include "settings/settings.h"

namespace {

// DOS attributes a folder listing asks for: read-only, hidden, system, folder and archive entries.
constexpr uint32_t kListAttributes = ATTR_LIST_ALL;

void StripOneBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

// folder + "\" + name, without a second "\" after a drive root.
std::string ChildPath(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The engine names an object in a 512-byte field; a longer path could not be opened by it.
bool FitsObjectName(const std::string& path) { return path.size() < OBJECT_NAME_SIZE; }

// The run's own files are not the user's: the report being written and the scanner's temporary files.
bool IsOwnFile(const std::string& path, const char* name) {
  if (IsReportFile(path)) return true;
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  const char* ext = name + length - 4;  // the cheap test first: temporary files end in ".tmp"
  if (ext[0] != '.' || (ext[1] | 0x20) != 't' || (ext[2] | 0x20) != 'm' || (ext[3] | 0x20) != 'p') return false;
  return IsOwnTempFile(path.c_str());
}

// A copy folder without a drive (the defaults when no profile completed them) receives its copies
// below the program's folder; compared as written it would match nothing, and the walk would scan
// the copies again.
bool CopyFolderContains(const ActionWith& copy, const std::string& folder) {
  if (copy.Folder.empty()) return false;
  std::string where = copy.Folder;
  if ((where.size() < 2 || where[1] != ':') && !ProgramDir.empty()) {
    where = ProgramDir + (ProgramDir.back() == '\\' ? "" : "\\") + where;
  }
  return PathHasPrefix(folder, where) == 0;
}

}  // namespace

int PathHasPrefix(const std::string& pathIn, const std::string& prefixIn) {
  std::string path = pathIn, prefix = prefixIn;
  StripOneBackslash(path);
  StripOneBackslash(prefix);
  if (path.size() < prefix.size()) return 1;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(path[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return 2;
  }
  return 0;
}

int FolderExcluded(const std::string& folder) {
  if (CopyFolderContains(gSettings.Infected, folder)) return 1;
  if (CopyFolderContains(gSettings.Suspicious, folder)) return 1;
  if (CopyFolderContains(gSettings.Corrupted, folder)) return 1;
  const ScanLocation* current = gSettings.CurrentLocation;
  if (current == nullptr || (current->ExcludeFiles != 2 && current->ExcludeFiles != 3)) return 0;
  for (const ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next) {
    for (const LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next) {
      if (e->Kind == ENTRY_EXCLUDED && PathHasPrefix(folder, e->Path) == 0) return 1;
    }
  }
  return 0;
}

void WalkFolder(const std::string& folderIn, uint32_t mode) {
  std::string folder = folderIn;
  StripOneBackslash(folder);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // a drive root keeps its "\"
  if (FolderExcluded(folder)) return;
  CountStatistic(STAT_FOLDERS);

  const ScanLocation* location = gSettings.CurrentLocation;
  const bool subfolders = location != nullptr && location->SubDirectories;
  const bool atEnd = subfolders && gSettings.ScanSubDirAtEnd;
  std::vector<std::string> pending;  // subfolders met, walked after the files with ScanSubDirAtEnd

  // Each level keeps its own search record, so a nested walk never disturbs the outer listing.
  FindData found;
  // Files are listed by their directory entries alone; a file's size and date are looked at when the
  // walk takes it up, so that a folder is listed without a stat per file.
  bool more = FindFirst(ChildPath(folder, "*.*").c_str(), kListAttributes, found, FindDetail::Later);
  if (!more && LastFindProblem() != PathProblem::None) ReportUnscanned(folder, LastFindProblem());
  while (more && gRun.ScanActive) {
    if (found.attributes & ATTR_DIRECTORY) {
      if (subfolders && !IsDotEntry(found.name)) {
        std::string child = ChildPath(folder, found.name);
        if (!FitsObjectName(child)) {
          ReportUnscanned(child, PathProblem::TooLong);  // nothing below it can be named
        } else if (atEnd) {
          pending.push_back(std::move(child));
        } else if (gRun.ScanActive) {
          WalkFolder(child, mode);
        }
      }
    } else {
      std::string file = ChildPath(folder, found.name);
      if (!FitsObjectName(file)) {
        ReportUnscanned(file, PathProblem::TooLong);
      } else if (gRun.ScanActive && !IsOwnFile(file, found.name)) {
        // A file gone since the listing is still handed over: the scan names it as not opened. One the
        // exclusion masks leave out is not opened for its details.
        if (!ExcludedByMasks(file.c_str(), mode)) FindDetails(found);
        ScanFile(file.c_str(), found.size, mode);
      }
    }
    if (!gRun.ScanActive) break;
    more = FindNext(found);
  }
  FindClose(found);

  for (const std::string& child : pending) {
    if (!gRun.ScanActive) break;
    WalkFolder(child, mode);
  }
}
