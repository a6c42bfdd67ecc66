// Pseudo file systems of the host, known by the type the kernel gives their mounts.
#include "platform/pseudo_files.h"

#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/dos_paths.h"

namespace {

// The file system types whose files are no stored data (linux/magic.h). devtmpfs shares the type of
// tmpfs and holds devices only, which no walk scans anyway.
constexpr unsigned long kPseudoTypes[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x1cd1,      // devpts
    0xcafe4a11,  // bpf
    0x6165676c,  // pstore
    0xde5e81e4,  // efivarfs
    0xf97cff8c,  // selinuxfs
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x42494e4d,  // binfmt_misc
    0x6e736673,  // nsfs
};

// The same file systems by the names the mount table gives them.
constexpr const char* kPseudoTypeNames[] = {
    "proc",      "sysfs",    "devtmpfs", "devpts",  "cgroup",     "cgroup2", "securityfs", "debugfs",
    "tracefs",   "pstore",   "bpf",      "mqueue",  "hugetlbfs",  "configfs", "fusectl",   "binfmt_misc",
    "autofs",    "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs"};

// The devices of the pseudo file systems mounted when it was first asked (/proc/self/mountinfo:
// "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS... - TYPE SOURCE ...").
const std::set<dev_t>& PseudoDevices() {
  static const std::set<dev_t> devices = [] {
    std::set<dev_t> found;
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (table == nullptr) return found;
    char line[8192];
    while (std::fgets(line, sizeof line, table) != nullptr) {
      unsigned major = 0, minor = 0;
      const char* dash = std::strstr(line, " - ");
      char type[256];
      if (std::sscanf(line, "%*s %*s %u:%u", &major, &minor) != 2 || dash == nullptr ||
          std::sscanf(dash + 3, "%255s", type) != 1)
        continue;
      if (IsPseudoFileSystemType(type)) found.insert(makedev(major, minor));
    }
    std::fclose(table);
    return found;
  }();
  return devices;
}

std::vector<LeftOutEntry> gLeftOut;  // in the order they were met
std::set<std::string> gNoted;        // host paths already noted: a folder listed twice names them once

}  // namespace

bool OnPseudoFileSystem(const char* dosPath) {
  std::string host;
  if (dosPath == nullptr || !DosToHost(dosPath, host)) return false;
  struct statfs fs {};
  if (statfs(host.c_str(), &fs) != 0) return false;
  for (unsigned long type : kPseudoTypes)
    if (static_cast<unsigned long>(fs.f_type) == type) return true;
  return false;
}

bool IsPseudoFileSystemType(const char* type) {
  for (const char* name : kPseudoTypeNames)
    if (std::strcmp(name, type) == 0) return true;
  return false;
}

bool OnPseudoDevice(dev_t device) {
  if (major(device) != 0) return false;
  return PseudoDevices().count(device) != 0;
}

std::vector<LeftOutEntry> TakeLeftOutEntries() {
  std::vector<LeftOutEntry> taken;
  taken.swap(gLeftOut);
  gNoted.clear();
  return taken;
}

void NoteLeftOut(const std::string& hostPath, LeftOutKind kind) {
  if (!gNoted.insert(hostPath).second) return;
  std::string dos;
  if (HostToDos(hostPath.c_str(), dos)) gLeftOut.push_back(LeftOutEntry{dos, kind});
}
