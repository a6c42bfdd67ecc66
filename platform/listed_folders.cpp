// The registry of listed host folders: a few open searches, newest first, looked up by DOS folder.
#include "platform/listed_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"

namespace {

// A walk has one search open per level; deeper levels than this fall back to resolving paths.
constexpr size_t kRegisteredLimit = 16;

std::vector<ListedFolder*> gRegistered;  // oldest first

// The file opened ahead for its details, kept for the open that follows.
constexpr int kOpenAheadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
struct OpenedAhead {
  const ListedFolder* folder = nullptr;
  const ListedEntry* entry = nullptr;
  int fd = -1;
} gAhead;

void DropAheadOf(const ListedFolder& folder) {
  if (gAhead.folder == &folder) ListedDropOpenedAhead();
}

void CloseHandle(ListedFolder& folder) {
  if (folder.handle != nullptr) HostCallTable().closedir(folder.handle);
  folder.handle = nullptr;
}

}  // namespace

std::string ListedObject::HostPath() const {
  const std::string& host = folder->hostFolder;
  return host == "/" ? "/" + entry->name : host + "/" + entry->name;
}

int ListedObject::FolderHandle() const { return folder->handle != nullptr ? dirfd(folder->handle) : -1; }

void SetListedDetails(ListedEntry& entry, const struct stat& st) {
  entry.attributes &= ~ATTR_READONLY;
  if ((st.st_mode & S_IWUSR) == 0) entry.attributes |= ATTR_READONLY;
  entry.fullSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  entry.size = entry.fullSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(entry.fullSize);
  HostTimeToDos(static_cast<int64_t>(st.st_mtime), entry.date, entry.time);
  entry.detailed = true;
}

bool ListedEntryDetails(const ListedObject& listed) {
  ListedEntry& entry = *listed.entry;
  if (entry.detailed) return true;
  const int folder = listed.FolderHandle();
  const std::string host = folder >= 0 ? std::string() : listed.HostPath();
  struct stat st {};
  // Only plain files are listed without details; a link that has taken the name since counts as its
  // target, as the listing counts links to files.
  if (HostCallTable().fstatat(folder >= 0 ? folder : AT_FDCWD, folder >= 0 ? entry.name.c_str() : host.c_str(), &st,
                              0) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  SetListedDetails(entry, st);
  return true;
}

bool ListedEntryDetailsOpening(const ListedObject& listed) {
  ListedEntry& entry = *listed.entry;
  if (entry.detailed) return true;
  ListedDropOpenedAhead();
  const int folder = listed.FolderHandle();
  const std::string host = folder >= 0 ? std::string() : listed.HostPath();
  const int fd = HostCallTable().openat(folder >= 0 ? folder : AT_FDCWD,
                                        folder >= 0 ? entry.name.c_str() : host.c_str(), kOpenAheadFlags, 0);
  // A file that cannot be opened (no read permission) may still be looked at.
  if (fd < 0) return ListedEntryDetails(listed);
  struct stat st {};
  if (HostCallTable().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    HostCallTable().close(fd);
    return false;
  }
  SetListedDetails(entry, st);
  gAhead = OpenedAhead{listed.folder, &entry, fd};
  return true;
}

int ListedOpenedAhead(const ListedObject& listed, int flags) {
  if (gAhead.fd < 0 || gAhead.entry != listed.entry || gAhead.folder != listed.folder || flags != kOpenAheadFlags)
    return -1;
  const int fd = gAhead.fd;
  gAhead = OpenedAhead{};
  return fd;
}

void ListedDropOpenedAhead() {
  if (gAhead.fd >= 0) HostCallTable().close(gAhead.fd);
  gAhead = OpenedAhead{};
}

void ListedFolderAdd(ListedFolder& folder) {
  ListedFolderRemove(folder);
  // One held handle at a time: a deep walk must not use up the low descriptor numbers that keep
  // the scanned files out of closed mode.
  if (!gRegistered.empty()) CloseHandle(*gRegistered.back());
  if (gRegistered.size() >= kRegisteredLimit) {
    gRegistered.front()->registered = false;
    gRegistered.erase(gRegistered.begin());
  }
  folder.registered = true;
  gRegistered.push_back(&folder);
}

void ListedFolderAddWithoutHandle(ListedFolder& folder) {
  ListedFolderRemove(folder);
  if (gRegistered.size() >= kRegisteredLimit) {
    gRegistered.front()->registered = false;
    gRegistered.erase(gRegistered.begin());
  }
  folder.registered = true;
  gRegistered.insert(gRegistered.begin(), &folder);
}

void ListedFolderRemove(ListedFolder& folder) {
  DropAheadOf(folder);
  CloseHandle(folder);
  if (!folder.registered) return;
  folder.registered = false;
  gRegistered.erase(std::find(gRegistered.begin(), gRegistered.end(), &folder));
}

bool ListedFolderFind(const char* dosPath, ListedObject& found) {
  if (gRegistered.empty() || dosPath == nullptr) return false;
  const char* cut = std::strrchr(dosPath, '\\');
  if (cut == nullptr || cut[1] == '\0' || std::strchr(cut, '/') != nullptr) return false;
  const char* name = cut + 1;
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return false;
  // The folder part as written: a drive root keeps its "\" ("C:\" + name).
  size_t folderLength = static_cast<size_t>(cut - dosPath);
  if (folderLength == 2 && dosPath[1] == ':') folderLength = 3;
  for (auto it = gRegistered.rbegin(); it != gRegistered.rend(); ++it) {
    const ListedFolder& folder = **it;
    if (folder.dosFolder.size() != folderLength || std::memcmp(folder.dosFolder.data(), dosPath, folderLength) != 0)
      continue;
    std::vector<ListedEntry>& entries = *folder.entries;
    auto first = entries.begin() + static_cast<long>(folder.firstNamed);
    auto at = std::lower_bound(first, entries.end(), name,
                               [](const ListedEntry& e, const char* n) { return e.name.compare(n) < 0; });
    if (at == entries.end() || at->name != name) return false;
    found.folder = &folder;
    found.entry = &*at;
    return true;
  }
  return false;
}

void ListedFoldersForget() {
  ListedDropOpenedAhead();
  for (ListedFolder* folder : gRegistered) {
    CloseHandle(*folder);
    folder->registered = false;
  }
  gRegistered.clear();
}
