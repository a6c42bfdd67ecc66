// File access with Win32-style arguments and results on host files and memory files: the stack check,
// closed mode for high handle numbers, 32 KB transfer chunks and seek-extension with "0" bytes.
#include "platform/file_access.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/drive_state.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/file_options.h"
#include "platform/heap.h"
#include "platform/image_drive_paths.h"
#include "platform/host_calls.h"
#include "platform/listed_folders.h"
#include "platform/memory_file_io.h"
#include "platform/memory_files.h"
#include "platform/messages.h"
#include "platform/pseudo_files.h"
#include "platform/read_deadline.h"
#include "platform/temp_files.h"

namespace {

int gOpenCount = 0;
// A read found no data ready on a file opened non-blocking (see TakeReadWouldBlock).
bool gReadWouldBlock = false;

// Marks a failed read that would have waited for data.
void NoteFailedRead() {
  if (errno == EAGAIN || errno == EWOULDBLOCK) gReadWouldBlock = true;
}

// DOS caps the free-space call at 2 GB; callers multiply its results in 32 bits.
constexpr uint64_t kFreeSpaceCap = 0x7FFF8000u;

bool Valid(FileHandle* h) { return h != nullptr && h != INVALID_FILE_HANDLE; }
bool ClosedMode(FileHandle* h) { return h->memFile == nullptr && h->path != nullptr; }

ssize_t ReadRetry(int fd, void* buffer, size_t length, uint32_t deadlineMs = 0) {
  return ReadWithDeadline(deadlineMs, [&] { return HostCallTable().read(fd, buffer, length); });
}
ssize_t WriteRetry(int fd, const void* buffer, size_t length) {
  ssize_t put;
  do put = HostCallTable().write(fd, buffer, length); while (put < 0 && errno == EINTR);
  return put;
}

// Reads in chunks of at most 32 KB, each host read bounded by deadlineMs (0: none). Returns 1 when the
// last host read succeeded.
int ReadChunks(int fd, void* buffer, uint32_t length, uint32_t* count, uint32_t deadlineMs) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t total = 0;
  int result = 1;
  while (total < length) {
    uint32_t chunk = std::min(length - total, FILE_CHUNK_SIZE);
    ssize_t got = ReadRetry(fd, out + total, chunk, deadlineMs);
    if (got < 0) {
      NoteFailedRead();
      result = 0;
      break;
    }
    // Advance by what arrived, so a short read never leaves a hole in the caller's buffer.
    total += static_cast<uint32_t>(got);
    if (got == 0) break;
  }
  if (count != nullptr) *count = total;
  return result;
}

// Writes in chunks of at most 32 KB; a chunk counts only when all of it was written.
int WriteChunks(int fd, const void* buffer, uint32_t length, uint32_t* count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  uint32_t total = 0;
  while (total < length) {
    uint32_t chunk = std::min(length - total, FILE_CHUNK_SIZE);
    ssize_t put = WriteRetry(fd, in + total, chunk);
    if (put < 0) {
      if (count != nullptr) *count = 0;
      return 0;
    }
    total += static_cast<uint32_t>(put);
    if (static_cast<uint32_t>(put) != chunk) {
      if (count != nullptr) *count = total;
      return 0;
    }
  }
  if (count != nullptr) *count = total;
  return 1;
}

// The descriptor an operation works on: the open one, or (closed mode) the file reopened by path at
// its saved position. Returns -1 when a closed-mode file cannot be reopened.
int AcquireDescriptor(FileHandle* h, bool write) {
  if (!ClosedMode(h)) return h->dosHandle;
  int fd = DosOpen(h->path, write ? ACCESS_WRITE : ACCESS_READ, 0, OPEN_EXISTING_FILE);
  if (fd < 0) return -1;
  if (HostCallTable().lseek(fd, static_cast<off_t>(h->savedPos), SEEK_SET) < 0) {
    DosClose(fd);
    return -1;
  }
  return fd;
}

// Ends an operation: closed mode stores the position the file now has and closes it again.
void ReleaseDescriptor(FileHandle* h, int fd) {
  if (!ClosedMode(h)) return;
  off_t position = HostCallTable().lseek(fd, 0, SEEK_CUR);
  if (position >= 0) h->savedPos = static_cast<uint32_t>(position);
  DosClose(fd);
}

bool DescriptorSize(int fd, uint64_t& size) {
  struct stat st {};
  if (HostCallTable().fstat(fd, &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Fills the file from `from` up to `to` with "0" characters, in chunks of at most 32 KB.
bool ExtendWithZeros(int fd, uint64_t from, uint64_t to) {
  static const std::vector<unsigned char> fill(FILE_CHUNK_SIZE, 0x30);
  if (HostCallTable().lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return false;
  uint64_t at = from;
  while (at < to) {
    uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(to - at, FILE_CHUNK_SIZE));
    ssize_t put = WriteRetry(fd, fill.data(), chunk);
    if (put != static_cast<ssize_t>(chunk)) {
      // A full disk must not leave a half-grown file behind.
      HostCallTable().ftruncate(fd, static_cast<off_t>(from));
      return false;
    }
    at += chunk;
  }
  return true;
}

// Seek on a descriptor, extending the file first when the target lies beyond its end.
uint32_t SeekDescriptor(int fd, int32_t distance, uint32_t method, bool& needsWrite, bool mayWrite) {
  uint64_t size = 0;
  off_t current = HostCallTable().lseek(fd, 0, SEEK_CUR);
  if (current < 0 || !DescriptorSize(fd, size)) return FILE_SEEK_FAILED;
  int64_t target;
  switch (method) {
    // Never negative from the start: the distance is read unsigned, so places from 2 to 4 GB are reached.
    case SEEK_FROM_BEGIN: target = static_cast<uint32_t>(distance); break;
    case SEEK_FROM_CURRENT: target = static_cast<int64_t>(current) + distance; break;
    case SEEK_FROM_END: target = static_cast<int64_t>(size) + distance; break;
    default: return FILE_SEEK_FAILED;
  }
  if (target < 0 || target > 0xFFFFFFFEll) return FILE_SEEK_FAILED;
  // What was written negative never grows a file: only a place inside a large file is meant.
  if (method == SEEK_FROM_BEGIN && distance < 0 && static_cast<uint64_t>(target) > size) return FILE_SEEK_FAILED;
  if (static_cast<uint64_t>(target) > size) {
    if (!mayWrite) {
      needsWrite = true;
      return FILE_SEEK_FAILED;
    }
    if (!ExtendWithZeros(fd, size, static_cast<uint64_t>(target))) {
      // A failed seek leaves the position where it was; the next read must not start at the old end.
      HostCallTable().lseek(fd, current, SEEK_SET);
      return FILE_SEEK_FAILED;
    }
  }
  if (HostCallTable().lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return FILE_SEEK_FAILED;
  return static_cast<uint32_t>(target);
}

int OpenFlags(uint32_t access, uint32_t disposition, bool& ok) {
  int flags = access == ACCESS_READ ? O_RDONLY : access == ACCESS_WRITE ? O_WRONLY : O_RDWR;
  ok = true;
  switch (disposition) {
    case CREATE_NEW_FILE: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS_FILE: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING_FILE: return flags;
    case OPEN_ALWAYS_FILE: return flags | O_CREAT;
    case TRUNCATE_EXISTING_FILE: return flags | O_TRUNC;
    default: ok = false; return flags;
  }
}

bool HostStat(const char* dosPath, std::string& host, struct stat& st) {
  return DosToHost(dosPath, host) && HostCallTable().stat(host.c_str(), &st) == 0;
}

// Copies a file to a new path (which must not exist); on any failure the new file is removed.
bool CopyFile(const std::string& fromHost, const std::string& toHost) {
  int in = HostCallTable().open(fromHost.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return false;
  struct stat st {};
  if (HostCallTable().fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    HostCallTable().close(in);
    return false;
  }
  int out = HostCallTable().open(toHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    HostCallTable().close(in);
    return false;
  }
  std::vector<unsigned char> buffer(FILE_CHUNK_SIZE);
  bool ok = true;
  for (;;) {
    ssize_t got = ReadRetry(in, buffer.data(), buffer.size());
    if (got < 0) { ok = false; break; }
    if (got == 0) break;
    if (WriteRetry(out, buffer.data(), static_cast<size_t>(got)) != got) { ok = false; break; }
  }
  HostCallTable().close(in);
  if (HostCallTable().close(out) != 0) ok = false;
  if (!ok) {
    HostCallTable().unlink(toHost.c_str());
    return false;
  }
  HostCallTable().chmod(toHost.c_str(), st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  HostCallTable().utimens(toHost.c_str(), times);
  return true;
}

// The stack bounds of the calling thread, found once per thread.
struct StackBounds {
  char* low = nullptr;
  bool known = false;
};
thread_local StackBounds tStack;

// A file on an image drive: the FAT layer holds it, the handle points at it.
FileHandle* OpenOnImage(FatVolume* volume, const FatPath& names, uint32_t access, uint32_t disposition) {
  FatFile* file = FatOpen(volume, names, access != ACCESS_READ, disposition);
  if (file == nullptr) return INVALID_FILE_HANDLE;
  auto* h = static_cast<FileHandle*>(MemAlloc(sizeof(FileHandle)));
  if (h == nullptr) {
    FatClose(file);
    return INVALID_FILE_HANDLE;
  }
  *h = FileHandle{-1, nullptr, 0, nullptr, file, 0, 0, 0};
  return h;
}

// Moves a file between drives through the file calls (one side is an image drive): copy, then delete.
int MoveAcrossDrives(const char* oldPath, const char* newPath) {
  if (FileGetAttributes(newPath) != 0 || FolderExists(newPath)) return 0;
  FileHandle* in = FileCreate(oldPath, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (in == INVALID_FILE_HANDLE) return 0;
  FileHandle* out = FileCreate(newPath, ACCESS_WRITE, 0, nullptr, CREATE_NEW_FILE, 0, nullptr);
  if (out == INVALID_FILE_HANDLE) {
    FileClose(in);
    return 0;
  }
  std::vector<unsigned char> buffer(FILE_CHUNK_SIZE);
  bool ok = true;
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!FileRead(in, buffer.data(), FILE_CHUNK_SIZE, &got, nullptr)) { ok = false; break; }
    if (got == 0) break;
    if (!FileWrite(out, buffer.data(), got, &put, nullptr) || put != got) { ok = false; break; }
  }
  FileClose(in);
  if (!FileClose(out)) ok = false;
  if (!ok || !FileDelete(oldPath)) {
    FileDelete(newPath);  // all or nothing: the old file stays where it was
    return 0;
  }
  return 1;
}

// Opens an entry its folder's listing has just seen, relative to the folder's handle, with no stat of
// its own: the listing already left out folders, devices, pipes and dangling links. O_NONBLOCK: should a
// pipe have taken the file's place since, the open does not wait for a writer.
int OpenListed(const ListedObject& listed, int flags, uint64_t* listedSize, bool* pseudo) {
  if (listed.entry->attributes & ATTR_DIRECTORY) return -1;
  const int folder = listed.FolderHandle();
  const std::string host = folder >= 0 ? std::string() : listed.HostPath();
  int fd = ListedOpenedAhead(listed, flags | O_NONBLOCK);
  if (fd < 0)
    fd = HostCallTable().openat(folder >= 0 ? folder : AT_FDCWD,
                                folder >= 0 ? listed.entry->name.c_str() : host.c_str(), flags | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == EMFILE) PlatformMessage("Error file open (too many open files)\r\n");
    return -1;
  }
  // An entry listed without details takes them from the open file: no second lookup of the name. What
  // is no plain file now (a folder took the name) is refused, as the listing would have left it out.
  if (!listed.entry->detailed) {
    struct stat st {};
    if (HostCallTable().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      HostCallTable().close(fd);
      return -1;
    }
    SetListedDetails(*listed.entry, st);
  }
  ++gOpenCount;
  if (listedSize != nullptr) *listedSize = listed.entry->fullSize;
  if (pseudo != nullptr) *pseudo = listed.folder->pseudo;
  return fd;
}

// DosOpen, telling the size its folder's listing saw when the file was opened straight from it, and
// whether the file lies on a pseudo file system.
int OpenHostFile(const char* path, uint32_t access, uint32_t disposition, uint64_t* listedSize,
                 bool* pseudo = nullptr) {
  bool ok = false;
  int flags = OpenFlags(access, disposition, ok) | O_CLOEXEC;
  if (!ok || path == nullptr) return -1;
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) {
    ListedFoldersForget();  // what the listings saw may change now
  } else {
    ListedObject listed;
    if (ListedFolderFind(path, listed)) return OpenListed(listed, flags, listedSize, pseudo);
  }
  std::string host;
  if (!DosToHost(path, host)) return -1;
  struct stat st {};
  bool exists = HostCallTable().stat(host.c_str(), &st) == 0;
  // DOS refuses folders, and writing to or truncating a read-only file even when the host user could
  // (root may; a read-access "create always" would otherwise empty a read-only file).
  if (exists && S_ISDIR(st.st_mode)) return -1;
  // Pipes, sockets and devices are no DOS files: opening a pipe waits for a writer for ever, and a
  // terminal or device would be read as an endless file.
  if (exists && !S_ISREG(st.st_mode)) return -1;
  bool changes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
  if (exists && changes && (st.st_mode & S_IWUSR) == 0) return -1;
  // A file the program creates or empties is never reached through a symbolic link: a link planted
  // under a report or copy name would otherwise have its target overwritten.
  if (flags & (O_CREAT | O_TRUNC)) flags |= O_NOFOLLOW;
  // Read-only opens never wait: a device-like file (a tracing pipe, a kernel message file) that has no
  // data ready fails its read with EAGAIN instead of holding the scan for ever. Plain files ignore it.
  else if ((flags & O_ACCMODE) == O_RDONLY) flags |= O_NONBLOCK;
  int fd = HostCallTable().open(host.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EMFILE) PlatformMessage("Error file open (too many open files)\r\n");
    return -1;
  }
  ++gOpenCount;
  if (pseudo != nullptr) *pseudo = exists && OnPseudoDevice(st.st_dev);
  return fd;
}

}  // namespace

uint32_t StackBytesLeft() {
  if (!tStack.known) {
    pthread_attr_t attr;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      if (pthread_attr_getstack(&attr, &address, &size) == 0) tStack.low = static_cast<char*>(address);
      pthread_attr_destroy(&attr);
    }
    tStack.known = true;
  }
  if (tStack.low == nullptr) return 0xFFFFFFFFu;  // bounds unknown: never refuse
  // The frame address, not a local's: sanitizers may move locals off the real stack.
  char* sp = static_cast<char*>(__builtin_frame_address(0));
  if (sp <= tStack.low) return 0;
  uint64_t left = static_cast<uint64_t>(sp - tStack.low);
  return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
}

int FileLockExclusive(FileHandle* h, uint32_t waitMs) {
  if (h == nullptr || h == INVALID_FILE_HANDLE || h->memFile != nullptr || h->path != nullptr) return -1;
  // Polled, so that a Ctrl-Break during the wait is seen by the caller soon.
  for (uint32_t waited = 0;; waited += 50) {
    if (flock(h->dosHandle, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (waited >= waitMs) return 0;
    usleep(50 * 1000);
  }
}

PathProblem ProblemFromHostError(int error) {
  switch (error) {
    case 0: return PathProblem::None;
    case ENOENT:
    case ENOTDIR: return PathProblem::NotFound;
    case EACCES:
    case EPERM: return PathProblem::AccessDenied;
    case ENAMETOOLONG: return PathProblem::TooLong;
    default: return PathProblem::Other;
  }
}

PathProblem ReadProblem(const char* dosPath) {
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(dosPath, volume, names)) {
    FatEntryInfo info;
    int found = FatStat(volume, names, info);
    return found == FAT_FOUND ? PathProblem::None : found == FAT_MISSING ? PathProblem::NotFound : PathProblem::Other;
  }
  std::string host;
  if (dosPath == nullptr || !DosToHost(dosPath, host)) return PathProblem::NotFound;
  struct stat st {};
  if (HostCallTable().stat(host.c_str(), &st) != 0) return ProblemFromHostError(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return PathProblem::NotAFile;
  // O_NONBLOCK: never wait on the way to the answer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  const int fd = HostCallTable().open(host.c_str(), flags, 0);
  if (fd < 0) return ProblemFromHostError(errno);
  HostCallTable().close(fd);
  return PathProblem::None;
}

int DosOpen(const char* path, uint32_t access, uint32_t /*shareMode*/, uint32_t disposition) {
  return OpenHostFile(path, access, disposition, nullptr);
}

int DosClose(int handle) {
  if (handle < 0) return 0;
  int rc = HostCallTable().close(handle);
  if (rc != 0 && errno == EBADF) return 0;
  --gOpenCount;  // any other failure still releases the descriptor on this host
  return rc == 0 ? 1 : 0;
}

FileHandle* FileCreate(const char* path, uint32_t access, uint32_t /*shareMode*/, void* /*security*/,
                       uint32_t disposition, uint32_t /*flags*/, void* /*templateFile*/) {
  if (StackBytesLeft() < FILE_STACK_RESERVE) {
    PlatformMessage("Stack overflow. Checking process will be interrupted.\n");
    return INVALID_FILE_HANDLE;
  }
  if (path == nullptr) return INVALID_FILE_HANDLE;
  if (GetPlatformFileOptions().useMemoryFiles) {
    MemoryFile* file = FindMemoryFile(path);
    if (file != nullptr && file->created) {
      auto* h = static_cast<FileHandle*>(MemAlloc(sizeof(FileHandle)));
      if (h == nullptr) return INVALID_FILE_HANDLE;
      if (!MemoryFileOpen(file)) {
        MemFree(h);
        return INVALID_FILE_HANDLE;
      }
      *h = FileHandle{0, nullptr, 0, file, nullptr, 0, 0, 0};
      return h;
    }
  }
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(path, volume, names)) return OpenOnImage(volume, names, access, disposition);
  uint64_t listedSize = 0xFFFFFFFFFFFFFFFFull;
  bool pseudo = false;
  int fd = OpenHostFile(path, access, disposition, &listedSize, &pseudo);
  if (fd < 0) return INVALID_FILE_HANDLE;
  auto* h = static_cast<FileHandle*>(MemAlloc(sizeof(FileHandle)));
  if (h == nullptr) {
    DosClose(fd);
    return INVALID_FILE_HANDLE;
  }
  *h = FileHandle{fd, nullptr, 0, nullptr, nullptr, 0, 0, pseudo ? PSEUDO_READ_DEADLINE_MS : 0};
  // Opened for reading from the listing: its size is known without asking the host again.
  if (listedSize != 0xFFFFFFFFFFFFFFFFull) {
    h->listedSize = listedSize;
    h->sizeListed = 1;
  }
  if (fd > CLOSED_MODE_HANDLE_LIMIT) {
    // Closed mode: keep the full path (the current folder may change) and reopen for every operation.
    std::string full;
    h->path = DosFullPath(path, full) ? MemStrDup(full.c_str()) : nullptr;
    if (h->path == nullptr) {
      DosClose(fd);
      MemFree(h);
      return INVALID_FILE_HANDLE;
    }
    DosClose(fd);
    h->dosHandle = -1;
  }
  return h;
}

int FileRead(FileHandle* h, void* buffer, uint32_t length, uint32_t* count, void* /*overlapped*/) {
  if (count != nullptr) *count = 0;
  if (!Valid(h)) return 0;
  if (length == 0) return 1;
  if (h->memFile != nullptr) return MemoryFileRead(h->memFile, h->savedPos, buffer, length, count);
  if (h->fatFile != nullptr) return FatRead(h->fatFile, buffer, length, count);
  int fd = AcquireDescriptor(h, false);
  if (fd < 0) return 0;
  int result = ReadChunks(fd, buffer, length, count, h->readDeadlineMs);
  ReleaseDescriptor(h, fd);
  return result;
}

int FileReadAt(FileHandle* h, uint32_t offset, void* buffer, uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (!Valid(h)) return 0;
  if (h->memFile != nullptr || h->fatFile != nullptr || ClosedMode(h)) {
    if (FileSeek(h, static_cast<int32_t>(offset), nullptr, SEEK_FROM_BEGIN) != offset) return 0;
    return FileRead(h, buffer, length, count, nullptr);
  }
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t total = 0;
  int result = 1;
  while (total < length) {
    const uint32_t chunk = std::min(length - total, FILE_CHUNK_SIZE);
    ssize_t got;
    got = ReadWithDeadline(h->readDeadlineMs, [&] {
      return HostCallTable().pread(h->dosHandle, out + total, chunk, static_cast<off_t>(offset) + total);
    });
    if (got < 0) {
      NoteFailedRead();
      result = 0;
      break;
    }
    total += static_cast<uint32_t>(got);
    if (got == 0) break;
  }
  if (count != nullptr) *count = total;
  return result;
}

namespace {

constexpr uint32_t kMostPieces = 64;  // pieces one vectored host call moves

// The pieces of a run of equal-sized buffers from byte `from` on (the first one entered part of the way)
// to byte `length`, at most kMostPieces of them. Returns: their number.
int PiecesFrom(const uint8_t* const* pieces, uint32_t pieceSize, uint32_t from, uint32_t length,
               struct iovec* vector) {
  int n = 0;
  for (uint32_t at = from; at < length && n < static_cast<int>(kMostPieces); ++n) {
    const uint32_t index = at / pieceSize, inside = at % pieceSize;
    const uint32_t take = std::min(pieceSize - inside, length - at);
    vector[n].iov_base = const_cast<uint8_t*>(pieces[index]) + inside;
    vector[n].iov_len = take;
    at += take;
  }
  return n;
}

}  // namespace

int FileReadPiecesAt(FileHandle* h, uint32_t offset, uint8_t* const* pieces, uint32_t pieceCount, uint32_t pieceSize,
                     uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (!Valid(h) || pieceSize == 0 || length > static_cast<uint64_t>(pieceCount) * pieceSize) return 0;
  uint32_t total = 0;
  if (h->memFile != nullptr || h->fatFile != nullptr || ClosedMode(h)) {
    int result = 1;
    for (uint32_t i = 0; total < length; ++i) {
      uint32_t got = 0;
      const uint32_t want = std::min(pieceSize, length - total);
      if (!FileReadAt(h, offset + total, pieces[i], want, &got)) {
        result = 0;
        break;
      }
      total += got;
      if (got < want) break;
    }
    if (count != nullptr) *count = total;
    return result;
  }
  while (total < length) {
    struct iovec vector[kMostPieces];
    const int n = PiecesFrom(pieces, pieceSize, total, length, vector);
    ssize_t got;
    got = ReadWithDeadline(h->readDeadlineMs, [&] {
      return HostCallTable().preadv(h->dosHandle, vector, n, static_cast<off_t>(offset) + total);
    });
    if (got < 0) {
      NoteFailedRead();
      if (count != nullptr) *count = total;
      return 0;
    }
    if (got == 0) break;
    total += static_cast<uint32_t>(got);
  }
  if (count != nullptr) *count = total;
  return 1;
}

int FileWrite(FileHandle* h, const void* buffer, uint32_t length, uint32_t* count, void* /*overlapped*/) {
  if (count != nullptr) *count = 0;
  if (!Valid(h)) return 0;
  if (length == 0) return 1;
  if (h->memFile != nullptr) return MemoryFileWrite(h->memFile, h->savedPos, buffer, length, count);
  if (h->fatFile != nullptr) return FatWrite(h->fatFile, buffer, length, count);
  int fd = AcquireDescriptor(h, true);
  if (fd < 0) return 0;
  int result = WriteChunks(fd, buffer, length, count);
  ReleaseDescriptor(h, fd);
  return result;
}

int FileWritePieces(FileHandle* h, const uint8_t* const* pieces, uint32_t pieceCount, uint32_t pieceSize,
                    uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (!Valid(h) || pieceSize == 0 || length > static_cast<uint64_t>(pieceCount) * pieceSize) return 0;
  if (length == 0) return 1;
  uint32_t total = 0;
  if (h->memFile != nullptr || h->fatFile != nullptr) {
    for (uint32_t i = 0; total < length; ++i) {
      const uint32_t want = std::min(pieceSize, length - total);
      uint32_t put = 0;
      if (FileWrite(h, pieces[i], want, &put, nullptr) != 1 || put != want) {
        if (count != nullptr) *count = total;  // only whole pieces are known to be there
        return 0;
      }
      total += want;
    }
    if (count != nullptr) *count = total;
    return 1;
  }
  int fd = AcquireDescriptor(h, true);
  if (fd < 0) return 0;
  int result = 1;
  while (total < length) {
    struct iovec vector[kMostPieces];
    const int n = PiecesFrom(pieces, pieceSize, total, length, vector);
    ssize_t put;
    do put = HostCallTable().writev(fd, vector, n); while (put < 0 && errno == EINTR);
    if (put <= 0) {  // nothing written is a full disk as well, not a reason to try forever
      result = 0;
      break;
    }
    total += static_cast<uint32_t>(put);
  }
  ReleaseDescriptor(h, fd);
  if (count != nullptr) *count = total;
  return result;
}

uint32_t FileSeek(FileHandle* h, int32_t distance, int32_t* high, uint32_t method) {
  if (high != nullptr) *high = 0;
  if (!Valid(h)) return 0;
  if (h->memFile != nullptr) return MemoryFileSeek(h->memFile, h->savedPos, distance, method);
  if (h->fatFile != nullptr) return FatSeek(h->fatFile, distance, method);
  int fd = AcquireDescriptor(h, false);
  if (fd < 0) return FILE_SEEK_FAILED;
  bool needsWrite = false;
  uint32_t result = SeekDescriptor(fd, distance, method, needsWrite, !ClosedMode(h));
  if (needsWrite) {
    // Closed mode reads with read access; growing the file needs the file opened for writing.
    DosClose(fd);
    fd = AcquireDescriptor(h, true);
    if (fd < 0) return FILE_SEEK_FAILED;
    result = SeekDescriptor(fd, distance, method, needsWrite, true);
  }
  ReleaseDescriptor(h, fd);
  return result;
}

int FileSetEnd(FileHandle* h) {
  if (!Valid(h)) return 0;
  if (h->memFile != nullptr) {
    h->memFile->size = h->savedPos;
    return 1;
  }
  if (h->fatFile != nullptr) return FatSetEnd(h->fatFile);
  int fd = AcquireDescriptor(h, true);
  if (fd < 0) return 0;
  off_t position = HostCallTable().lseek(fd, 0, SEEK_CUR);
  int result = position >= 0 && HostCallTable().ftruncate(fd, position) == 0 ? 1 : 0;
  ReleaseDescriptor(h, fd);
  return result;
}

uint32_t FileSize(FileHandle* h, uint32_t* high) {
  if (high != nullptr) *high = 0;
  if (!Valid(h)) return 0;
  if (h->memFile != nullptr) return h->memFile->size;
  if (h->fatFile != nullptr) return FatFileSize(h->fatFile);
  uint64_t size = 0;
  if (h->sizeListed) {
    size = h->listedSize;
  } else {
    int fd = AcquireDescriptor(h, false);
    if (fd < 0) return 0;
    bool ok = DescriptorSize(fd, size);
    ReleaseDescriptor(h, fd);
    if (!ok) return 0;
  }
  // As the Win32 call: with a place for the high part the size is split; without one a file of
  // 4 GB and more answers 0xFFFFFFFF.
  if (high != nullptr) {
    *high = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
  }
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int FileClose(FileHandle* h) {
  if (!Valid(h)) return 0;
  if (h->memFile != nullptr) {
    MemoryFileClose(h->memFile);
  } else if (h->fatFile != nullptr) {
    FatClose(h->fatFile);
  } else if (ClosedMode(h)) {
    MemFree(h->path);
  } else if (h->dosHandle >= 0 && !DosClose(h->dosHandle)) {
    // The host released the descriptor anyway: never close that number again, it may be reused.
    h->dosHandle = -1;
    return 0;
  }
  MemFree(h);
  return 1;
}

int FileDelete(const char* path) {
  if (path == nullptr) return 0;
  ListedFoldersForget();
  ForgetTempFileName(path);
  int removed = RemoveMemoryFiles(path);
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(path, volume, names)) return removed > 0 ? 1 : FatDelete(volume, names);
  std::string host;
  struct stat st {};
  if (!DosToHost(path, host) || HostCallTable().lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return removed > 0 ? 1 : 0;
  if (removed > 0) return 1;  // the memory file stood for it; the disk file is not ours
  if (S_ISLNK(st.st_mode)) {
    // A link to a file was scanned as that file: deleting it deletes the file itself, or the infected
    // bytes would stay while the report says "deleted". The link, left dangling, goes too.
    struct stat target {};
    char* real = realpath(host.c_str(), nullptr);
    if (real == nullptr) return HostCallTable().unlink(host.c_str()) == 0 ? 1 : 0;  // dangling: only the link
    const std::string realHost = real;
    free(real);
    if (HostCallTable().stat(realHost.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return 0;
    if ((target.st_mode & S_IWUSR) == 0) return 0;
    if (HostCallTable().unlink(realHost.c_str()) != 0) return 0;
    HostCallTable().unlink(host.c_str());
    return 1;
  }
  if ((st.st_mode & S_IWUSR) == 0) return 0;  // DOS keeps read-only files
  return HostCallTable().unlink(host.c_str()) == 0 ? 1 : 0;
}

int FileMove(const char* oldPath, const char* newPath) {
  if (oldPath == nullptr || newPath == nullptr) return 0;
  ListedFoldersForget();
  FatVolume *fromVolume = nullptr, *toVolume = nullptr;
  FatPath fromNames, toNames;
  bool fromImage = OnImageDrive(oldPath, fromVolume, fromNames), toImage = OnImageDrive(newPath, toVolume, toNames);
  if (fromImage && toImage && fromVolume == toVolume) return FatRename(fromVolume, fromNames, toNames);
  if (fromImage || toImage) return MoveAcrossDrives(oldPath, newPath);
  std::string fromHost, toHost;
  if (!DosToHost(oldPath, fromHost) || !DosToHost(newPath, toHost)) return 0;
  struct stat st {};
  if (HostCallTable().lstat(fromHost.c_str(), &st) != 0) return 0;
  // A host rename replaces an existing target; DOS refuses, and so do we: that file would be lost.
  if (HostCallTable().lstat(toHost.c_str(), &st) == 0) return 0;
  if (HostCallTable().rename(fromHost.c_str(), toHost.c_str()) == 0) return 1;
  if (!CopyFile(fromHost, toHost)) return 0;
  if (HostCallTable().unlink(fromHost.c_str()) != 0) {
    HostCallTable().unlink(toHost.c_str());  // all or nothing: the old file stays where it was
    return 0;
  }
  return 1;
}

uint32_t FileGetAttributes(const char* path) {
  if (path == nullptr || AnyMemoryFiles()) return 0;
  ListedObject listed;
  if (ListedFolderFind(path, listed) && ListedEntryDetails(listed)) return listed.entry->attributes;
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(path, volume, names)) {
    FatEntryInfo info;
    return FatStat(volume, names, info) == FAT_FOUND ? info.attributes : 0;
  }
  std::string host;
  struct stat st {};
  if (!HostStat(path, host, st)) return 0;
  uint32_t attributes = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READONLY;
  size_t slash = host.rfind('/');
  const char* name = host.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) attributes |= ATTR_HIDDEN;
  return attributes;
}

int FileSetAttributes(const char* path, uint32_t attributes) {
  if (path == nullptr || AnyMemoryFiles()) return 0;
  ListedFoldersForget();
  FatVolume* volume = nullptr;
  FatPath names;
  if (OnImageDrive(path, volume, names)) return FatSetAttributes(volume, names, attributes);
  std::string host;
  struct stat st {};
  if (!HostStat(path, host, st)) return 0;
  mode_t mode = st.st_mode & 07777;
  if (attributes & ATTR_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  return HostCallTable().chmod(host.c_str(), mode) == 0 ? 1 : 0;
}

uint32_t FullPathName(const char* name, uint32_t bufferLength, char* buffer, char** filePart) {
  std::string full;
  if (name == nullptr || !DosFullPath(name, full)) return 0;
  uint32_t length = static_cast<uint32_t>(full.size());
  if (buffer == nullptr || bufferLength < length + 1) return length + 1;  // the size it needs
  std::memcpy(buffer, full.c_str(), length + 1);
  if (filePart != nullptr) {
    char* slash = std::strrchr(buffer, '\\');
    *filePart = slash != nullptr ? slash + 1 : buffer;
  }
  return length;
}

int DiskFreeSpace(const char* rootPath, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                  uint32_t* freeClusters, uint32_t* totalClusters) {
  if (rootPath == nullptr || rootPath[0] == '\0') return 0;
  int drive = std::tolower(static_cast<unsigned char>(rootPath[0])) - 'a' + 1;
  if (drive < 1 || drive > 26) return 0;
  FatVolume* volume = nullptr;
  FatPath names;
  const char root[] = {static_cast<char>('A' + drive - 1), ':', '\\', '\0'};
  if (OnImageDrive(root, volume, names)) {
    uint32_t perCluster = 0, freeCount = 0, total = 0;
    if (!FatFreeSpace(volume, perCluster, freeCount, total)) return 0;
    if (sectorsPerCluster != nullptr) *sectorsPerCluster = perCluster;
    if (bytesPerSector != nullptr) *bytesPerSector = 512;
    if (freeClusters != nullptr) *freeClusters = freeCount;
    if (totalClusters != nullptr) *totalClusters = total;
    return 1;
  }
  std::string host;
  if (!DriveHostFolder(static_cast<char>('A' + drive - 1), host)) return 0;
  struct statvfs st {};
  if (HostCallTable().statvfs(host.c_str(), &st) != 0) return 0;
  uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  uint64_t freeBytes = std::min<uint64_t>(static_cast<uint64_t>(st.f_bavail) * unit, kFreeSpaceCap);
  uint64_t totalBytes = std::min<uint64_t>(static_cast<uint64_t>(st.f_blocks) * unit, kFreeSpaceCap);
  uint32_t sectors = static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(unit / 512, 128)));
  uint64_t cluster = static_cast<uint64_t>(sectors) * 512;
  if (sectorsPerCluster != nullptr) *sectorsPerCluster = sectors;
  if (bytesPerSector != nullptr) *bytesPerSector = 512;
  if (freeClusters != nullptr) *freeClusters = static_cast<uint32_t>(freeBytes / cluster);
  if (totalClusters != nullptr) *totalClusters = static_cast<uint32_t>(totalBytes / cluster);
  return 1;
}

int IsNtSystem() {
  const char* root = GetEnvironment("SYSTEMROOT");
  if (root == nullptr) return 0;
  std::string sam = std::string(root) + "\\system32\\config\\sam";
  int fd = DosOpen(sam.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ_WRITE, OPEN_EXISTING_FILE);
  if (fd < 0) return 1;  // held open by a running NT-family system
  DosClose(fd);
  return 0;
}

int OpenHandleCount() { return gOpenCount; }

bool TakeReadWouldBlock() {
  const bool marked = gReadWouldBlock;
  gReadWouldBlock = false;
  return marked;
}
