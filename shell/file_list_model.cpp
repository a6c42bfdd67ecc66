// Reading, ordering and searching the file dialog's list.
#include "shell/file_list_model.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/dir_search.h"

namespace {

// Name order as a DOS listing shows it: letter case ignored, the exact spelling breaking ties.
bool NameBefore(const FileListEntry& a, const FileListEntry& b) {
  // Only the common length is compared letter by letter; if that part is equal the shorter name
  // comes first, so "AB" stands before "abc".
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a.name[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b.name[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

bool BeginsWith(const std::string& name, const std::string& prefix) {
  // Besides ruling out a match, this keeps name[i] in range in the loop below.
  if (prefix.size() > name.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string LastComponent(const std::string& path) {
  // The colon counts as a separator too, so "C:*.TXT" gives "*.TXT"; a path that ends in a
  // separator gives an empty string.
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string MaskIn(const std::string& dir, const std::string& mask) {
  // A root such as "C:\" already ends in a backslash and must not get a second one.
  return dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + mask;
}

// Appends the entries one search finds; false when the list is full or memory ran out.
template <typename Keep>
bool Collect(const std::string& mask, uint32_t attributes, Keep keep, std::vector<FileListEntry>& out,
             size_t limit) {
  FindData data;
  bool room = true;
  for (bool found = FindFirst(mask.c_str(), attributes, data); found; found = FindNext(data)) {
    FileListEntry entry;
    if (!keep(data, entry)) continue;
    // Tested after keep, so rejected entries do not use up the limit, and a folder with exactly
    // limit entries still counts as complete.
    if (out.size() >= limit) {
      room = false;
      break;
    }
    try {
      out.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
      room = false;
      break;
    }
  }
  // Both failure cases leave the loop by break rather than return, so the search is closed on
  // every normal way out.
  FindClose(data);
  return room;
}

}  // namespace

FileListRead FileListModel::read(const std::string& dir, const std::string& wildcard, size_t limit) {
  entries_.clear();
  typed_.clear();
  // A wildcard without a last component, such as "C:\A\", lists all files.
  const std::string fileMask = LastComponent(wildcard).empty() ? "*.*" : LastComponent(wildcard);
  bool complete = Collect(
      MaskIn(dir, fileMask), 0,
      [](const FindData& d, FileListEntry& e) {
        // Any attribute bit besides read-only and archive rejects the entry.
        if (d.attributes & ~(ATTR_READONLY | ATTR_ARCHIVE)) return false;
        e.name = d.name;
        return true;
      },
      entries_, limit);
  // Folders are read only if all files fitted. Both searches append to entries_, so the limit
  // covers files and folders together.
  if (complete)
    complete = Collect(
        MaskIn(dir, "*.*"), ATTR_DIRECTORY,
        [](const FindData& d, FileListEntry& e) {
          // The search lists ".." only below a root.
          if (!(d.attributes & ATTR_DIRECTORY) || std::string(d.name) == ".") return false;
          // The added backslash becomes part of the name and so takes part in the sorting and the
          // typed search.
          e.name = std::string(d.name) + "\\";
          e.folder = true;
          return true;
        },
        entries_, limit);
  std::sort(entries_.begin(), entries_.end(), NameBefore);
  // Must follow the reading, since the cursor needs the new count.
  cursor_.reset(static_cast<int>(entries_.size()));
  return complete ? FileListRead::Complete : FileListRead::TooMany;
}

const FileListEntry* FileListModel::focusedEntry() const {
  if (entries_.empty()) return nullptr;
  return &entries_[static_cast<size_t>(cursor_.focused())];
}

void FileListModel::search(char c) {
  // The longer text is tried first and stored only on a match, which is how a character that fits
  // nothing gets dropped.
  const std::string wanted = typed_ + c;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (BeginsWith(entries_[i].name, wanted)) {
      typed_ = wanted;
      cursor_.focus(static_cast<int>(i));
      return;
    }
}

void FileListModel::searchBack() {
  if (typed_.empty()) return;
  typed_.pop_back();
  // An empty prefix would match the first entry and move the focus there; returning leaves the
  // focus where it is.
  if (typed_.empty()) return;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (BeginsWith(entries_[i].name, typed_)) {
      cursor_.focus(static_cast<int>(i));
      return;
    }
}
