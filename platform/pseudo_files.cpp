// Pseudo file systems of the host, known by the type the kernel gives their mounts.
#include "platform/pseudo_files.h"

#include <sys/vfs.h>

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
