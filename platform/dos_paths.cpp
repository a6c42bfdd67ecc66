// DOS paths on the host: full-path forming, case-insensitive resolution to host paths, host paths back
// to DOS form, and the current drive and folder per drive (the host's current folder follows them).
#include "platform/dos_paths.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/drive_state.h"
#include "platform/host_calls.h"
#include "platform/image_drive_paths.h"
#include "platform/listed_folders.h"

namespace {

// A DOS path taken apart: the drive letter and the folder names from the root down.
struct DosPathParts {
  char drive = 0;
  std::vector<std::string> names;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void AppendNames(const std::string& text, std::vector<std::string>& names) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    std::string name = text.substr(start, i - start);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();  // ".." stops at the root, as DOS does
      continue;
    }
    names.push_back(name);
  }
}

bool SplitDosPath(const char* dosPath, DosPathParts& parts) {
  if (dosPath == nullptr || *dosPath == '\0') return false;
  const char* rest = dosPath;
  if (rest[0] != '\0' && rest[1] == ':' && NormalizeDriveLetter(rest[0]) != 0) {
    parts.drive = NormalizeDriveLetter(rest[0]);
    rest += 2;
  } else {
    parts.drive = CurrentDriveLetter();
  }
  if (!IsSeparator(rest[0])) {
    // Relative: starts at the current folder of that drive.
    DriveEntry* entry = DriveEntryOf(parts.drive);
    if (entry != nullptr) AppendNames(entry->folder, parts.names);
  }
  AppendNames(rest, parts.names);
  return true;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The last host path found to exist under its exact spelling. The engine resolves the name of one file
// several times (attributes, open, the report's checks) right after the folder search listed it: the
// note saves an lstat each time. A stale note matters only when that very file vanished and a name
// differing from it in case alone exists: the exact spelling is then still given, and fails where it
// is used, as a vanished file does.
std::string gExistingHostPath;

bool HostEntryExists(const std::string& hostPath) {
  if (!gExistingHostPath.empty() && hostPath == gExistingHostPath) return true;
  struct stat st {};
  if (HostCallTable().lstat(hostPath.c_str(), &st) != 0) return false;
  gExistingHostPath = hostPath;
  return true;
}

// First name in the host folder (sorted order) equal to name ignoring ASCII case.
bool FindCaseInsensitive(const std::string& folder, const std::string& name, std::string& match) {
  DIR* dir = HostCallTable().opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> found;
  while (struct dirent* entry = HostCallTable().readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) found.emplace_back(entry->d_name);
  }
  HostCallTable().closedir(dir);
  if (found.empty()) return false;
  match = *std::min_element(found.begin(), found.end());
  return true;
}

// Host path of a drive root plus names, resolving each missing name case-insensitively.
std::string ResolveNames(const std::string& root, const std::vector<std::string>& names) {
  std::string exact = root;
  for (const std::string& name : names) exact = JoinHost(exact, name);
  if (names.empty() || HostEntryExists(exact)) return exact;  // the fast path: one lstat
  std::string current = root;
  size_t i = 0;
  for (; i < names.size(); ++i) {
    std::string candidate = JoinHost(current, names[i]);
    if (HostEntryExists(candidate)) {
      current = candidate;
      continue;
    }
    std::string match;
    if (!FindCaseInsensitive(current, names[i], match)) break;
    current = JoinHost(current, match);
  }
  for (; i < names.size(); ++i) current = JoinHost(current, names[i]);  // new names keep their case
  return current;
}

bool ChangeHostFolder(const std::string& hostPath) { return HostCallTable().chdir(hostPath.c_str()) == 0; }

// Current folder of a drive as a host path.
std::string DriveFolderHost(const DriveEntry& entry) {
  std::vector<std::string> names;
  AppendNames(entry.folder, names);
  std::string host = entry.host;
  for (const std::string& name : names) host = JoinHost(host, name);
  return host;
}

// "CD" on an image drive: the folder keeps the spelling its entries have.
bool ChangeImageFolder(DriveEntry& entry, const char* dosPath) {
  FatVolume* volume = nullptr;
  FatPath names;
  if (!OnImageDrive(dosPath, volume, names)) return false;
  FatPath spelled;
  for (size_t i = 0; i < names.size(); ++i) {
    FatPath upTo(names.begin(), names.begin() + static_cast<long>(i) + 1);
    FatEntryInfo info;
    if (FatStat(volume, upTo, info) != FAT_FOUND || !(info.attributes & 0x10)) return false;
    spelled.push_back(info.name);
  }
  if (names.empty() && volume == nullptr) return false;
  std::string folder;
  for (size_t i = 0; i < spelled.size(); ++i) folder += (i != 0 ? "\\" : "") + spelled[i];
  entry.folder = folder;
  return true;
}

// The entry a path names on an image drive. Returns: true when the path is on one (found tells).
bool ImageEntry(const char* dosPath, bool& found, FatEntryInfo& info) {
  FatVolume* volume = nullptr;
  FatPath names;
  if (!OnImageDrive(dosPath, volume, names)) return false;
  found = FatStat(volume, names, info) == FAT_FOUND && (volume != nullptr);
  return true;
}

// True when a path is in full DOS form already: an upper-case drive letter, ":\", and names that are
// neither empty, "." nor "..", without "/" and without a final "\" (the root "C:\" itself excepted).
bool IsFullForm(const char* p) {
  if (p[0] < 'A' || p[0] > 'Z' || p[1] != ':' || p[2] != '\\') return false;
  const char* name = p + 3;
  if (*name == '\0') return true;
  for (const char* c = name;; ++c) {
    if (*c == '/') return false;
    if (*c != '\\' && *c != '\0') continue;
    const size_t n = static_cast<size_t>(c - name);
    if (n == 0 || (name[0] == '.' && (n == 1 || (n == 2 && name[1] == '.')))) return false;
    if (*c == '\0') return true;
    name = c + 1;
  }
}

}  // namespace

bool DosPathNames(const char* dosPath, char& drive, std::vector<std::string>& names) {
  DosPathParts parts;
  if (!SplitDosPath(dosPath, parts)) return false;
  drive = parts.drive;
  names = std::move(parts.names);
  return true;
}

bool DosFullPath(const char* dosPath, std::string& fullPath) {
  // The walk names every file in full form already: nothing to take apart.
  if (dosPath != nullptr && IsFullForm(dosPath)) {
    fullPath = dosPath;
    return true;
  }
  DosPathParts parts;
  if (!SplitDosPath(dosPath, parts)) return false;
  fullPath.assign(1, parts.drive);
  fullPath += ":\\";
  for (size_t i = 0; i < parts.names.size(); ++i) {
    if (i != 0) fullPath += '\\';
    fullPath += parts.names[i];
  }
  return true;
}

void NoteExistingHostPath(const std::string& hostPath) { gExistingHostPath = hostPath; }

bool DosToHost(const char* dosPath, std::string& hostPath) {
  // A name the open search of its folder listed resolves to what the listing saw.
  ListedObject listed;
  if (ListedFolderFind(dosPath, listed)) {
    hostPath = listed.HostPath();
    return true;
  }
  DosPathParts parts;
  if (!SplitDosPath(dosPath, parts)) return false;
  DriveEntry* entry = DriveEntryOf(parts.drive);
  // An image drive has no host folder: its files are reached through the FAT layer only.
  if (entry == nullptr || !entry->mapped || entry->image) return false;
  hostPath = ResolveNames(entry->host, parts.names);
  return true;
}

bool HostToDos(const char* hostPath, std::string& dosPath) {
  if (hostPath == nullptr || *hostPath == '\0') return false;
  std::string absolute = hostPath;
  if (absolute[0] != '/') {
    char cwd[4096];
    if (HostCallTable().getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }
  std::vector<std::string> names;
  for (char& c : absolute) if (c == '\\') c = '\x01';  // a host "\" is a name character, not a separator
  AppendNames(absolute, names);
  for (std::string& name : names) std::replace(name.begin(), name.end(), '\x01', '\\');
  // Longest drive folder that is a prefix of the path, name by name.
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DriveEntry* entry = DriveEntryOf(letter);
    if (!entry->mapped || entry->image) continue;
    std::vector<std::string> rootNames;
    AppendNames(entry->host, rootNames);
    if (rootNames.size() > names.size() || (best != 0 && rootNames.size() <= bestLength)) continue;
    if (!std::equal(rootNames.begin(), rootNames.end(), names.begin())) continue;
    best = letter;
    bestLength = rootNames.size();
  }
  if (best == 0) return false;
  dosPath.assign(1, best);
  dosPath += ":\\";
  for (size_t i = bestLength; i < names.size(); ++i) {
    if (i != bestLength) dosPath += '\\';
    dosPath += names[i];
  }
  return true;
}

bool IsHostPathArgument(const char* argument) {
  if (argument == nullptr || argument[0] != '/') return false;
  struct stat st {};
  if (HostCallTable().lstat(argument, &st) == 0) return true;
  const char* second = std::strchr(argument + 1, '/');
  if (second == nullptr || second == argument + 1) return false;
  const std::string top(argument, static_cast<size_t>(second - argument));
  return HostCallTable().stat(top.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char GetCurrentDrive() { return CurrentDriveLetter(); }

bool SetCurrentDrive(char letter) {
  DriveEntry* entry = DriveEntryOf(letter);
  if (entry == nullptr || !entry->mapped) return false;
  CurrentDriveLetter() = NormalizeDriveLetter(letter);
  if (!entry->image) ChangeHostFolder(DriveFolderHost(*entry));
  return true;
}

bool GetCurrentFolder(char letter, std::string& folder) {
  DriveEntry* entry = DriveEntryOf(letter);
  if (entry == nullptr || !entry->mapped) return false;
  folder.assign(1, NormalizeDriveLetter(letter));
  folder += ":\\";
  folder += entry->folder;
  return true;
}

bool ChangeFolder(const char* dosPath) {
  DosPathParts parts;
  if (!SplitDosPath(dosPath, parts)) return false;
  DriveEntry* entry = DriveEntryOf(parts.drive);
  if (entry == nullptr || !entry->mapped) return false;
  if (entry->image) return ChangeImageFolder(*entry, dosPath);
  std::string host = ResolveNames(entry->host, parts.names);
  struct stat st {};
  if (HostCallTable().stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Keep the host's spelling of the folder below the drive root.
  std::string below = host.size() > entry->host.size() ? host.substr(entry->host.size()) : "";
  std::vector<std::string> names;
  AppendNames(below, names);
  std::string folder;
  for (size_t i = 0; i < names.size(); ++i) folder += (i != 0 ? "\\" : "") + names[i];
  entry->folder = folder;
  if (parts.drive == CurrentDriveLetter()) ChangeHostFolder(host);
  return true;
}

bool MakeFolder(const char* dosPath) {
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(dosPath, volume, names)) return FatMakeFolder(volume, names) == 1;
  std::string host;
  if (!DosToHost(dosPath, host)) return false;
  ListedFoldersForget();
  return HostCallTable().mkdir(host.c_str(), 0777) == 0;
}

bool FolderExists(const char* dosPath) {
  ListedObject listed;
  if (ListedFolderFind(dosPath, listed)) return (listed.entry->attributes & 0x10) != 0;
  bool found = false;
  FatEntryInfo info;
  if (ImageEntry(dosPath, found, info)) return found && (info.attributes & 0x10) != 0;
  std::string host;
  struct stat st {};
  return DosToHost(dosPath, host) && HostCallTable().stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const char* dosPath) {
  ListedObject listed;
  if (ListedFolderFind(dosPath, listed)) return (listed.entry->attributes & 0x10) == 0;
  bool found = false;
  FatEntryInfo info;
  if (ImageEntry(dosPath, found, info)) return found && (info.attributes & 0x10) == 0;
  std::string host;
  struct stat st {};
  return DosToHost(dosPath, host) && HostCallTable().stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool SameFile(const char* dosPathA, const char* dosPathB) {
  FatVolume *volumeA = nullptr, *volumeB = nullptr;
  FatPath namesA, namesB;
  bool imageA = OnImageDrive(dosPathA, volumeA, namesA), imageB = OnImageDrive(dosPathB, volumeB, namesB);
  if (imageA || imageB) {
    // A FAT volume has no links: one file has one path (names compare without regard to case).
    FatEntryInfo info;
    if (!imageA || !imageB || volumeA != volumeB || namesA.size() != namesB.size() ||
        FatStat(volumeA, namesA, info) != FAT_FOUND)
      return false;
    for (size_t i = 0; i < namesA.size(); ++i)
      if (strcasecmp(namesA[i].c_str(), namesB[i].c_str()) != 0) return false;
    return true;
  }
  std::string a, b;
  struct stat stA, stB;
  if (!DosToHost(dosPathA, a) || !DosToHost(dosPathB, b)) return false;
  if (a == b) return true;
  // The identity of the file itself: a link to the file names the same device and inode.
  return HostCallTable().stat(a.c_str(), &stA) == 0 && HostCallTable().stat(b.c_str(), &stB) == 0 &&
         stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}
