// The host's own POSIX calls behind the replaceable table of platform/host_calls.h.
#include "platform/host_calls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Thin wrappers where the POSIX call is variadic or needs a fixed extra argument.
int HostOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostUtimens(const char* path, const struct timespec times[2]) {
  // Flag 0 follows a symbolic link, so the times land on its target; a relative path starts from
  // the current folder.
  return ::utimensat(AT_FDCWD, path, times, 0);
}
void* HostMmap(size_t length) {
  // Backed by no file, so the pages arrive zero-filled. Failure shows as MAP_FAILED, not null.
  return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
int HostStat(const char* path, struct stat* st) { return ::stat(path, st); }
int HostLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int HostFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int HostOpenAt(int dirFd, const char* path, int flags, mode_t mode) { return ::openat(dirFd, path, flags, mode); }
int HostFstatAt(int dirFd, const char* path, struct stat* st, int flags) { return ::fstatat(dirFd, path, st, flags); }
int HostStatvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }

// Filled by position, so the order must match the fields of HostCalls. Swapping two entries of one
// signature, such as unlink and rmdir, would still compile and call the wrong one.
const HostCalls kDefaults = {
    HostOpen,  ::close,    ::read,  ::write,   ::lseek,    ::ftruncate, HostFstat,
    HostStat,  HostLstat,  ::rename, ::unlink, ::mkdir,    ::rmdir,     ::chmod,
    HostUtimens, ::opendir, ::readdir, ::closedir, HostStatvfs, ::access, ::chdir,
    ::getcwd,  ::readlink, HostMmap, ::pread, ::pwrite, ::fsync, ::chown, HostOpenAt, HostFstatAt, ::preadv,
    ::writev,
};

// A copy, so replacing an entry here leaves kDefaults intact for restoring and delegating.
HostCalls gTable = kDefaults;

}  // namespace

HostCalls& HostCallTable() { return gTable; }
// A ScopedHostCall still alive at this point writes its saved pointer back when it ends.
void HostCallsRestore() { gTable = kDefaults; }
const HostCalls& HostCallDefaults() { return kDefaults; }
