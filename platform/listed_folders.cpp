// The registry of listed host folders: a few open searches, newest first, looked up by DOS folder.
#include "platform/listed_folders.h"

#include <algorithm>
#include <cstring>

#include "platform/host_calls.h"

namespace {

// A walk has one search open per level; deeper levels than this fall back to resolving paths.
constexpr size_t kRegisteredLimit = 16;

std::vector<ListedFolder*> gRegistered;  // oldest first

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

void ListedFolderRemove(ListedFolder& folder) {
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
    const std::vector<ListedEntry>& entries = *folder.entries;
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
  for (ListedFolder* folder : gRegistered) {
    CloseHandle(*folder);
    folder->registered = false;
  }
  gRegistered.clear();
}
