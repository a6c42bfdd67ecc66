// File replacement by rename on the host: the replacement's name, its creation beside the real file,
// and the rename that puts it in place with the original's permission bits and owner.
#include "platform/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos_paths.h"
#include "platform/host_calls.h"
#include "platform/listed_folders.h"

namespace {

const char kPrefix[] = ".~QEB-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kNameMax = 255;

// The host path of the real file path names (links followed). Returns: false when there is none.
bool RealHostFile(const char* dosPath, std::string* host, nlink_t* links) {
  std::string named;
  if (!dosPath || !DosToHost(dosPath, named)) return false;
  struct stat st {};
  if (HostCallTable().lstat(named.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char* real = realpath(named.c_str(), nullptr);
    if (!real) return false;
    named = real;
    std::free(real);
    if (HostCallTable().lstat(named.c_str(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  *host = named;
  *links = st.st_nlink;
  return true;
}

// The replacement's host path for a real file. Returns: false when the name would be too long.
bool ReplacementOf(const std::string& real, std::string* replacement) {
  size_t slash = real.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  if (name.size() + kPrefixLength > kNameMax) return false;
  *replacement = folder + kPrefix + name;
  return true;
}

}  // namespace

int ReplacementCreate(const char* path, std::string* replacement) {
  ListedFoldersForget();
  std::string real, host;
  nlink_t links = 0;
  if (!RealHostFile(path, &real, &links) || !ReplacementOf(real, &host)) return 0;
  // A rename would give only this name the new content; the file's other names would keep the old one.
  if (links > 1) return 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = HostCallTable().open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      HostCallTable().close(fd);
      if (HostToDos(host.c_str(), *replacement)) return 1;
      HostCallTable().unlink(host.c_str());
      return 0;
    }
    // The left-over of an interrupted replacement of this very file: ours to remove.
    if (errno != EEXIST || HostCallTable().unlink(host.c_str()) != 0) return 0;
  }
  return 0;
}

int ReplacementCommit(const char* replacement, const char* path) {
  ListedFoldersForget();
  std::string real, host;
  nlink_t links = 0;
  if (!RealHostFile(path, &real, &links) || !replacement || !DosToHost(replacement, host)) return 0;
  struct stat original {};
  if (HostCallTable().stat(real.c_str(), &original) != 0) return 0;
  // Owner first (a change of owner may clear the set-id bits), then the permission bits.
  HostCallTable().chown(host.c_str(), original.st_uid, original.st_gid);
  if (HostCallTable().chmod(host.c_str(), original.st_mode & 07777) != 0) return 0;
  // The new bytes reach the disk before the name points at them, so a power loss cannot leave the
  // original's name on an empty file.
  int fd = HostCallTable().open(host.c_str(), O_RDONLY, 0);
  if (fd < 0) return 0;
  bool synced = HostCallTable().fsync(fd) == 0;
  HostCallTable().close(fd);
  if (!synced) return 0;
  if (HostCallTable().rename(host.c_str(), real.c_str()) != 0) return 0;
  // The folder's new entry reaches the disk too; a folder that cannot be synced changes nothing now.
  size_t slash = real.rfind('/');
  int folder = HostCallTable().open(slash == std::string::npos ? "." : real.substr(0, slash + 1).c_str(), O_RDONLY, 0);
  if (folder >= 0) {
    HostCallTable().fsync(folder);
    HostCallTable().close(folder);
  }
  return 1;
}

bool IsReplacementLeftover(const char* path, std::string* original) {
  if (!path) return false;
  // Most files are not replacements: their name says so before any look at the disk.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  if (strncasecmp(name, kPrefix, kPrefixLength) != 0) return false;
  std::string host;
  if (!DosToHost(path, host)) return false;
  size_t slash = host.rfind('/');
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  if (host.compare(nameAt, kPrefixLength, kPrefix) != 0 || host.size() == nameAt + kPrefixLength) return false;
  std::string beside = host.substr(0, nameAt) + host.substr(nameAt + kPrefixLength);
  struct stat st {};
  if (HostCallTable().stat(beside.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return HostToDos(beside.c_str(), *original);
}
