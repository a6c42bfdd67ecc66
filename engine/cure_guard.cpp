// The replacement a cure writes and its rename over the original; where a drive cannot rename, the copy
// of a file taken before an in-place cure and putting it back. Copies go through the platform's file
// functions in 32 KB pieces, so a cure of any size needs no more memory than one piece.
#include "engine/cure_guard.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_replace.h"

namespace {

constexpr uint32_t PIECE = 32768;
constexpr unsigned NAME_TRIES = 64;  // names tried before the folder counts as refusing new files

// Copies the whole of one open file into another, from the start of both. Returns: true when every byte
// arrived and *length holds the count.
bool CopyAll(FileHandle* from, FileHandle* to, uint32_t* length) {
  std::vector<uint8_t> piece(PIECE);
  uint32_t total = 0;
  if (FileSeek(from, 0, nullptr, SEEK_FROM_BEGIN) != 0 || FileSeek(to, 0, nullptr, SEEK_FROM_BEGIN) != 0)
    return false;
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!FileRead(from, piece.data(), PIECE, &got, nullptr)) return false;
    if (got == 0) break;
    if (!FileWrite(to, piece.data(), got, &put, nullptr) || put != got) return false;
    total += got;
  }
  *length = total;
  return true;
}

// The folder part of a DOS path, with its final separator ("" for a bare name).
size_t FolderLength(const char* path) {
  size_t n = std::strlen(path);
  while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/' && path[n - 1] != ':') --n;
  return n;
}

// Makes a new file next to the original. Returns: the handle with guard.backup set, or INVALID_FILE_HANDLE.
FileHandle* CreateBackup(CureGuard& guard) {
  static unsigned next = 0;
  size_t folder = FolderLength(guard.original);
  if (folder + 13 >= CureGuard::PATH_SIZE) return INVALID_FILE_HANDLE;
  for (unsigned i = 0; i < NAME_TRIES; ++i) {
    std::memcpy(guard.backup, guard.original, folder);
    std::snprintf(guard.backup + folder, CureGuard::PATH_SIZE - folder, "QEB%05u.TMP", (next++ + i * 7919) % 100000);
    // CREATE_NEW_FILE never replaces a file of the user's that happens to have the name.
    FileHandle* h = FileCreate(guard.backup, ACCESS_READ | ACCESS_WRITE, 0, nullptr, CREATE_NEW_FILE, 0, nullptr);
    if (h != INVALID_FILE_HANDLE) return h;
    if (FileGetAttributes(guard.backup) == 0) break;  // not a name clash: the folder refuses new files
  }
  guard.backup[0] = '\0';
  return INVALID_FILE_HANDLE;
}

void RemoveBackup(CureGuard& guard) {
  if (guard.backup[0] && FileDelete(guard.backup)) guard.backup[0] = '\0';
}

// Writes the copy back over the original and cuts it at the original length. Returns: true on success.
bool RewriteOriginal(const CureGuard& guard) {
  FileHandle* from = FileCreate(guard.backup, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (from == INVALID_FILE_HANDLE) return false;
  FileHandle* to = FileCreate(guard.original, ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  bool ok = false;
  if (to != INVALID_FILE_HANDLE) {
    uint32_t length = 0;
    ok = CopyAll(from, to, &length) && length == guard.length &&
         FileSeek(to, static_cast<int32_t>(length), nullptr, SEEK_FROM_BEGIN) == length && FileSetEnd(to);
    if (!FileClose(to)) ok = false;
  }
  FileClose(from);
  return ok;
}

}  // namespace

namespace {

// Fills guard.backup with a complete copy of the original under its replacement name.
// Returns: GUARD_READY; GUARD_NO_COPY when the copy failed (nothing is left); GUARD_NO_FOLDER when the
// drive cannot replace files (then the in-place mode is tried).
int BeginReplacement(CureGuard& guard) {
  std::string replacement;
  if (!ReplacementCreate(guard.original, &replacement)) return GUARD_NO_FOLDER;
  if (replacement.size() >= CureGuard::PATH_SIZE) {
    FileDelete(replacement.c_str());
    return GUARD_NO_FOLDER;
  }
  std::memcpy(guard.backup, replacement.c_str(), replacement.size() + 1);
  guard.replacing = true;
  FileHandle* to = FileCreate(guard.backup, ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  FileHandle* from = FileCreate(guard.original, ACCESS_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  bool ok = to != INVALID_FILE_HANDLE && from != INVALID_FILE_HANDLE && CopyAll(from, to, &guard.length);
  if (from != INVALID_FILE_HANDLE) FileClose(from);
  if (to != INVALID_FILE_HANDLE && !FileClose(to)) ok = false;
  if (ok) return GUARD_READY;
  FileDelete(guard.backup);
  guard.backup[0] = '\0';
  guard.replacing = false;
  return GUARD_NO_COPY;
}

// The in-place mode: a copy of the original beside it, to put back when the cure fails.
int BeginInPlace(CureGuard& guard) {
  FileHandle* to = CreateBackup(guard);
  if (to == INVALID_FILE_HANDLE) return GUARD_NO_FOLDER;
  FileHandle* from = FileCreate(guard.original, ACCESS_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  bool ok = from != INVALID_FILE_HANDLE && CopyAll(from, to, &guard.length);
  if (from != INVALID_FILE_HANDLE) FileClose(from);
  if (!FileClose(to)) ok = false;
  if (!ok) {
    FileDelete(guard.backup);
    guard.backup[0] = '\0';
    return GUARD_NO_COPY;
  }
  return GUARD_READY;
}

// Puts the original back after a failed in-place cure. Returns: 1 when the file is as it was.
int RestoreInPlace(CureGuard& guard) {
  if (!guard.backup[0]) return 0;
  if (RewriteOriginal(guard)) {
    RemoveBackup(guard);
    return 1;
  }
  // The file cannot take the bytes back (a failing disk, no room to grow it again): a rename needs no
  // room, so the copy takes the file's place.
  uint32_t attributes = FileGetAttributes(guard.original);
  if (FileDelete(guard.original) && FileMove(guard.backup, guard.original)) {
    if (attributes) FileSetAttributes(guard.original, attributes);
    guard.backup[0] = '\0';
    return 1;
  }
  return 0;
}

}  // namespace

int CureGuardBegin(CureGuard& guard, const char* path) {
  assert(path && "a cure always names its file");
  guard = CureGuard{};
  size_t n = std::strlen(path);
  if (n >= CureGuard::PATH_SIZE) return GUARD_NO_FOLDER;
  std::memcpy(guard.original, path, n + 1);
  int ready = BeginReplacement(guard);
  return ready == GUARD_NO_FOLDER ? BeginInPlace(guard) : ready;
}

const char* CureGuardTarget(const CureGuard& guard) {
  return guard.replacing ? guard.backup : guard.original;
}

int CureGuardFinish(CureGuard& guard, bool ok) {
  if (guard.replacing) {
    int placed = ok && ReplacementCommit(guard.backup, guard.original);
    if (!placed) FileDelete(guard.backup);  // the original was never touched
    guard.backup[0] = '\0';
    return ok ? placed : 1;
  }
  int result = 1;
  if (!ok && guard.touched) result = RestoreInPlace(guard);
  if (result) RemoveBackup(guard);
  return result;
}

bool RemoveCureLeftover(const char* path, char* original, uint32_t size) {
  std::string beside;
  if (!IsReplacementLeftover(path, &beside)) return false;
  std::snprintf(original, size, "%s", beside.c_str());
  FileDelete(path);
  return true;
}
