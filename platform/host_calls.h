// The table of host (POSIX) calls the platform makes for files, folders and memory; tests replace single
// entries to inject faults (a failing third write, a full disk) and restore them afterwards.
// Only platform sources and platform tests include this header: nothing else talks to the host.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <cstddef>

// One pointer per host call, with the POSIX signature. The platform calls only through HostCallTable().
struct HostCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t length);
  ssize_t (*write)(int fd, const void* buffer, size_t length);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*chmod)(const char* path, mode_t mode);
  int (*utimens)(const char* path, const struct timespec times[2]);  // utimensat(AT_FDCWD, ...)
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*statvfs)(const char* path, struct statvfs* st);
  int (*access)(const char* path, int mode);
  int (*chdir)(const char* path);
  char* (*getcwd)(char* buffer, size_t size);
  ssize_t (*readlink)(const char* path, char* buffer, size_t size);
  void* (*mmap)(size_t length);  // anonymous private read+write mapping; MAP_FAILED on failure
  ssize_t (*pread)(int fd, void* buffer, size_t length, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t length, off_t offset);
  int (*fsync)(int fd);
  int (*chown)(const char* path, uid_t owner, gid_t group);
  // Relative to a held folder handle (dirFd), or to the current folder with AT_FDCWD.
  int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
  int (*fstatat)(int dirFd, const char* path, struct stat* st, int flags);
  ssize_t (*preadv)(int fd, const struct iovec* pieces, int count, off_t offset);
  ssize_t (*writev)(int fd, const struct iovec* pieces, int count);
};

// The live table. Entries may be replaced by tests; HostCallsRestore() puts the host's own calls back.
HostCalls& HostCallTable();
// Restores every entry to the host's own call.
void HostCallsRestore();
// The host's own calls (never changed): an override can delegate to them.
const HostCalls& HostCallDefaults();

// Replaces one entry for the lifetime of the object, e.g.
//   ScopedHostCall<decltype(HostCalls::write)> w(&HostCalls::write, failingWrite);
template <typename Fn>
class ScopedHostCall {
 public:
  ScopedHostCall(Fn HostCalls::*entry, Fn replacement) : entry_(entry), saved_(HostCallTable().*entry) {
    HostCallTable().*entry_ = replacement;
  }
  ~ScopedHostCall() { HostCallTable().*entry_ = saved_; }
  ScopedHostCall(const ScopedHostCall&) = delete;
  ScopedHostCall& operator=(const ScopedHostCall&) = delete;

 private:
  Fn HostCalls::*entry_;
  Fn saved_;
};
