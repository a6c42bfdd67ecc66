// DOS directory search over host folders (readdir with the entry type, one stat per entry relative to
// the folder's handle, sorted by name; the listing stays registered while the search is open), DOS
// wildcards, and the DOS date stamps of files.
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"
#include "platform/image_drive_paths.h"
#include "platform/listed_folders.h"
#include "platform/pseudo_files.h"

// The entries of one search, found and sorted at FindFirst, handed out one by one. A search of a host
// folder registers its listing (platform/listed_folders.h) until FindClose.
struct DirSearchState {
  using Entry = ListedEntry;
  std::vector<Entry> entries;
  size_t next = 0;
  ListedFolder listed;
  ~DirSearchState() { ListedFolderRemove(listed); }
};

namespace {

PathProblem gLastFindProblem = PathProblem::None;

// Host mount points of pseudo file systems, read once from the mount table.
const std::vector<std::string>& PseudoMountPoints() {
  static std::vector<std::string> points;
  static bool read = false;
  if (read) return points;
  read = true;
  FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (mounts == nullptr) return points;
  char line[4096];
  while (std::fgets(line, sizeof line, mounts) != nullptr) {
    char device[1024], point[2048], type[256];
    if (std::sscanf(line, "%1023s %2047s %255s", device, point, type) != 3) continue;
    if (!IsPseudoFileSystemType(type)) continue;
    // The table writes blanks, tabs, newlines and backslashes of a mount point as octal escapes.
    std::string decoded;
    for (const char* c = point; *c != '\0'; ++c) {
      if (c[0] == '\\' && c[1] >= '0' && c[1] <= '3' && c[2] >= '0' && c[2] <= '7' && c[3] >= '0' && c[3] <= '7') {
        decoded += static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
        c += 3;
      } else {
        decoded += *c;
      }
    }
    points.push_back(decoded);
  }
  std::fclose(mounts);
  return points;
}

// A folder on another device than its parent is a mount point; only then is the table looked at.
bool IsPseudoMount(const std::string& hostPath, dev_t device, dev_t parentDevice) {
  if (device == parentDevice) return false;
  const std::vector<std::string>& points = PseudoMountPoints();
  return std::find(points.begin(), points.end(), hostPath) != points.end();
}

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Plain glob: "*" any run, "?" one character, case-insensitive.
bool GlobMatch(const char* mask, const char* name) {
  const char* starMask = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?' || (*mask != '\0' && Fold(*mask) == Fold(*name))) {
      ++mask;
      ++name;
    } else if (starMask != nullptr) {
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == '\0';
}

// What the directory entry's type tells before any stat: whether the entry may be a file or folder at
// all (devices, pipes and sockets never are), and whether it is a link whose target decides.
enum class EntryKind { Unknown, Plain, Link, Never };

EntryKind KindFromType(unsigned char type) {
  switch (type) {
    case DT_REG:
    case DT_DIR: return EntryKind::Plain;
    case DT_LNK: return EntryKind::Link;
    case DT_UNKNOWN: return EntryKind::Unknown;  // file systems that do not fill the type
    default: return EntryKind::Never;
  }
}

// The attributes a name gives: hidden for names starting with "." ("." and ".." excepted).
uint32_t NameAttributes(const char* name) {
  return name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 ? ATTR_HIDDEN : 0;
}

// Fills an entry from one stat relative to the listed folder's handle (folderFd; AT_FDCWD with a full
// path for hostFolder + name); with detail Later a plain file from its directory entry alone.
// Returns: false for entries a search leaves out.
bool FillEntry(const std::string& hostFolder, int folderFd, const char* name, EntryKind kind, dev_t folderDevice,
               DirSearchState::Entry& entry, FindDetail detail = FindDetail::All, bool plainFile = false) {
  // Devices, pipes and sockets: no stat needed to know (the walk names them as left out).
  if (kind == EntryKind::Never) {
    NoteLeftOut(hostFolder == "/" ? "/" + std::string(name) : hostFolder + "/" + name, LeftOutKind::SpecialFile);
    return false;
  }
  // A plain file: the entry type says all the search needs; the stat waits until the file is taken up.
  if (detail == FindDetail::Later && plainFile) {
    entry.name = name;
    entry.attributes = ATTR_ARCHIVE | NameAttributes(name);
    entry.size = 0;
    entry.fullSize = 0;
    entry.date = entry.time = 0;
    entry.detailed = false;
    return true;
  }
  std::string path;
  const char* at = name;
  if (folderFd == AT_FDCWD) {
    path = hostFolder == "/" ? "/" + std::string(name) : hostFolder + "/" + name;
    at = path.c_str();
  }
  struct stat st {};
  // A link to a file stands for that file; links to folders are not followed, so walks end. The
  // entry type names a link already; without it the link shows in the first stat.
  if (HostCallTable().fstatat(folderFd, at, &st, kind == EntryKind::Link ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (kind == EntryKind::Link && !S_ISREG(st.st_mode)) return false;
  if (S_ISLNK(st.st_mode)) {
    if (HostCallTable().fstatat(folderFd, at, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
  }
  if (S_ISDIR(st.st_mode) && st.st_dev != folderDevice) {
    const std::string path = hostFolder == "/" ? "/" + std::string(name) : hostFolder + "/" + name;
    if (IsPseudoMount(path, st.st_dev, folderDevice)) {
      NoteLeftOut(path, LeftOutKind::PseudoMount);  // the walk says so
      return false;
    }
  }
  // Devices, pipes and sockets are no DOS files: opening a pipe would wait for ever.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    NoteLeftOut(hostFolder == "/" ? "/" + std::string(name) : hostFolder + "/" + name, LeftOutKind::SpecialFile);
    return false;
  }
  entry.name = name;
  entry.attributes = (S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE) | NameAttributes(name);
  SetListedDetails(entry, st);
  return true;
}

// Entries with hidden, system or folder bits need those bits in the search attributes.
bool AttributesAllowed(uint32_t entryAttributes, uint32_t searchAttributes) {
  uint32_t special = entryAttributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
  return (special & ~searchAttributes) == 0;
}

void CopyOut(const DirSearchState::Entry& entry, FindData& data) {
  std::strncpy(data.name, entry.name.c_str(), sizeof data.name - 1);
  data.name[sizeof data.name - 1] = '\0';
  data.attributes = entry.attributes;
  data.size = entry.size;
  data.date = entry.date;
  data.time = entry.time;
  data.detailed = entry.detailed;
}

// Splits "C:\DIR\*.COM" into the folder "C:\DIR" and the name mask "*.COM".
void SplitMask(const std::string& mask, std::string& folder, std::string& names) {
  size_t cut = mask.find_last_of("\\/");
  size_t start = (mask.size() >= 2 && mask[1] == ':') ? 2 : 0;
  if (cut == std::string::npos || cut < start) {
    folder = mask.substr(0, start);
    names = mask.substr(start);
  } else {
    folder = mask.substr(0, cut == start ? cut + 1 : cut);
    names = mask.substr(cut + 1);
  }
  if (folder.empty()) folder = ".";
  else if (folder.size() == 2 && folder[1] == ':') folder += ".";
  if (names.empty()) names = "*.*";
}

bool NameMatches(const std::string& mask, const FatEntryInfo& info);

// A search in a folder of an image drive: the FAT layer lists it, in its own order made stable by name.
bool FindFirstOnImage(FatVolume* volume, const FatPath& folder, const std::string& names, uint32_t attributes,
                      FindData& data) {
  std::vector<FatEntryInfo> found;
  if (!FatList(volume, folder, (attributes & ATTR_DIRECTORY) != 0, found)) return false;
  gLastFindProblem = PathProblem::None;
  auto* state = new DirSearchState;
  std::vector<DirSearchState::Entry> dots;
  for (const FatEntryInfo& info : found) {
    if (!NameMatches(names, info)) continue;
    DirSearchState::Entry entry{info.name, info.attributes, info.size, info.date, info.time, info.size};
    // System files need the system bit in the search, as hidden ones need the hidden bit.
    if (!AttributesAllowed(entry.attributes, attributes)) continue;
    (info.name == "." || info.name == ".." ? dots : state->entries).push_back(std::move(entry));
  }
  std::sort(state->entries.begin(), state->entries.end(),
            [](const DirSearchState::Entry& a, const DirSearchState::Entry& b) { return a.name < b.name; });
  std::sort(dots.begin(), dots.end(),
            [](const DirSearchState::Entry& a, const DirSearchState::Entry& b) { return a.name < b.name; });
  state->entries.insert(state->entries.begin(), dots.begin(), dots.end());
  if (state->entries.empty()) {
    delete state;
    return false;
  }
  data.state = state;
  return FindNext(data);
}

}  // namespace

bool DosMaskMatch(const char* mask, const char* name) {
  if (mask == nullptr || name == nullptr) return false;
  std::string m = mask;
  if (m == "*.*" || m == "*") return true;
  bool nameHasDot = std::strchr(name, '.') != nullptr;
  if (GlobMatch(m.c_str(), name)) return true;
  // "A.*" also matches "A" and "*." matches names without an extension, as in 8.3 names.
  if (!nameHasDot && m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0)
    return GlobMatch(m.substr(0, m.size() - 2).c_str(), name);
  if (!nameHasDot && m.size() >= 2 && m.back() == '.')
    return GlobMatch(m.substr(0, m.size() - 1).c_str(), name);
  return false;
}

namespace {
// A FAT entry matches on its long name or its 8.3 name.
bool NameMatches(const std::string& mask, const FatEntryInfo& info) {
  return DosMaskMatch(mask.c_str(), info.name.c_str()) || DosMaskMatch(mask.c_str(), info.shortName.c_str());
}

// A name with no wildcard and no 8.3 quirk ("A." matching "A"): it can match one entry only.
bool IsPlainName(const std::string& names) {
  return names.find_first_of("*?[") == std::string::npos && names.back() != '.' && names != "..";
}

// The search for a plain name: the name looked up directly (the platform's case-insensitive
// resolution finds the entry, exact spelling first) instead of listing the whole folder, which made a
// list file of n names in one folder cost n listings of it. The one entry stays registered while the
// search is open, so that the calls which take it up (attributes, open) do not ask the host again.
// Returns: false when the name is not there as an entry the search would list; the caller then
// searches the usual way.
bool FindPlainName(const std::string& folder, const std::string& hostFolder, const std::string& fullFolder,
                   const std::string& names, uint32_t attributes, FindData& data) {
  std::string full = folder;
  if (full.back() != '\\' && full.back() != '/' && full.back() != ':') full += '\\';
  std::string host;
  if (!DosToHost((full + names).c_str(), host)) return false;
  size_t slash = host.find_last_of('/');
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  struct stat folderStat {};
  const dev_t folderDevice = HostCallTable().stat(hostFolder.c_str(), &folderStat) == 0 ? folderStat.st_dev : 0;
  DirSearchState::Entry entry;
  if (!DosMaskMatch(names.c_str(), name.c_str()) ||
      !FillEntry(hostFolder, AT_FDCWD, name.c_str(), EntryKind::Unknown, folderDevice, entry) ||
      !AttributesAllowed(entry.attributes, attributes))
    return false;
  auto* state = new DirSearchState;
  state->entries.push_back(std::move(entry));
  state->listed.dosFolder = fullFolder;
  state->listed.hostFolder = hostFolder;
  state->listed.entries = &state->entries;
  state->listed.pseudo = OnPseudoDevice(folderDevice);
  ListedFolderAddWithoutHandle(state->listed);
  data.state = state;
  return FindNext(data);
}
}  // namespace

bool FindFirst(const char* mask, uint32_t attributes, FindData& data, FindDetail detail) {
  data.state = nullptr;
  data.detailed = true;
  data.name[0] = '\0';
  gLastFindProblem = PathProblem::None;
  if (mask == nullptr || *mask == '\0' || attributes == ATTR_VOLUME) return false;
  std::string folder, names, hostFolder, fullFolder;
  SplitMask(mask, folder, names);
  gLastFindProblem = PathProblem::NotFound;
  FatVolume* volume = nullptr;
  FatPath folderNames;
  if (OnImageDrive(folder.c_str(), volume, folderNames))
    return FindFirstOnImage(volume, folderNames, names, attributes, data);
  if (!DosToHost(folder.c_str(), hostFolder) || !DosFullPath(folder.c_str(), fullFolder)) return false;
  gLastFindProblem = PathProblem::None;
  if (IsPlainName(names) && FindPlainName(folder, hostFolder, fullFolder, names, attributes, data)) return true;
  DIR* dir = HostCallTable().opendir(hostFolder.c_str());
  if (dir == nullptr) {
    gLastFindProblem = ProblemFromHostError(errno);
    return false;
  }
  // Every entry is looked at relative to the folder's handle: the host does not walk the path again.
  const int folderFd = dirfd(dir);
  struct stat folderStat {};
  const dev_t folderDevice = HostCallTable().fstatat(folderFd, ".", &folderStat, 0) == 0 ? folderStat.st_dev : 0;
  auto* state = new DirSearchState;
  while (struct dirent* host = HostCallTable().readdir(dir)) {
    if (std::strcmp(host->d_name, ".") == 0 || std::strcmp(host->d_name, "..") == 0) continue;
    if (!DosMaskMatch(names.c_str(), host->d_name)) continue;
    DirSearchState::Entry entry;
    if (FillEntry(hostFolder, folderFd, host->d_name, KindFromType(host->d_type), folderDevice, entry, detail,
                  host->d_type == DT_REG) &&
        AttributesAllowed(entry.attributes, attributes))
      state->entries.push_back(std::move(entry));
  }
  std::sort(state->entries.begin(), state->entries.end(),
            [](const DirSearchState::Entry& a, const DirSearchState::Entry& b) { return a.name < b.name; });
  // Subfolders list "." and ".." first, as DOS does; a drive root has neither.
  bool isRoot = fullFolder.size() == 3;
  if (!isRoot && (attributes & ATTR_DIRECTORY) != 0) {
    for (const char* dots : {"..", "."}) {
      DirSearchState::Entry entry;
      if (DosMaskMatch(names.c_str(), dots) &&
          FillEntry(hostFolder, folderFd, dots, EntryKind::Unknown, folderDevice, entry)) {
        state->entries.insert(state->entries.begin(), entry);
        ++state->listed.firstNamed;
      }
    }
  }
  if (state->entries.empty()) {
    HostCallTable().closedir(dir);
    delete state;
    return false;
  }
  // The listing stays known, with the folder held open, while the search is open.
  state->listed.dosFolder = fullFolder;
  state->listed.hostFolder = hostFolder;
  state->listed.entries = &state->entries;
  state->listed.pseudo = OnPseudoDevice(folderDevice);
  ListedFolderAdd(state->listed);
  state->listed.handle = dir;
  data.state = state;
  return FindNext(data);
}

PathProblem LastFindProblem() { return gLastFindProblem; }

bool FindNext(FindData& data) {
  DirSearchState* state = data.state;
  if (state == nullptr) return false;
  ListedDropOpenedAhead();  // the entry before was not opened after all
  if (state->next >= state->entries.size()) return false;
  CopyOut(state->entries[state->next++], data);
  return true;
}

bool FindDetails(FindData& data) {
  DirSearchState* state = data.state;
  if (data.detailed) return true;
  if (state == nullptr || state->next == 0) return false;
  ListedObject listed;
  listed.folder = &state->listed;
  listed.entry = &state->entries[state->next - 1];
  // Only a registered listing hands the open file on to the open that follows.
  if (!(state->listed.registered ? ListedEntryDetailsOpening(listed) : ListedEntryDetails(listed))) return false;
  CopyOut(*listed.entry, data);
  return true;
}

void FindClose(FindData& data) {
  delete data.state;
  data.state = nullptr;
}

bool GetFileDateStamp(const char* dosPath, uint16_t& date, uint16_t& time) {
  ListedObject listed;
  if (ListedFolderFind(dosPath, listed) && ListedEntryDetails(listed)) {
    date = listed.entry->date;
    time = listed.entry->time;
    return true;
  }
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(dosPath, volume, names)) {
    FatEntryInfo info;
    if (FatStat(volume, names, info) != FAT_FOUND) return false;
    date = info.date;
    time = info.time;
    return true;
  }
  std::string host;
  struct stat st {};
  if (!DosToHost(dosPath, host) || HostCallTable().stat(host.c_str(), &st) != 0) return false;
  HostTimeToDos(static_cast<int64_t>(st.st_mtime), date, time);
  return true;
}

bool SetFileDateStamp(const char* dosPath, uint16_t date, uint16_t time) {
  ListedFoldersForget();
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(dosPath, volume, names)) return FatSetDateStamp(volume, names, date, time) == 1;
  std::string host;
  if (!DosToHost(dosPath, host)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosTimeToHost(date, time));
  times[1].tv_nsec = 0;
  return HostCallTable().utimens(host.c_str(), times) == 0;
}
