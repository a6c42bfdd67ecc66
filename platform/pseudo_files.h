// The host's pseudo file systems (proc, sysfs, debugfs, cgroup, ...): their files are views of the
// running system, not stored data. Their sizes say nothing of what they hold (a proc file shows 0 bytes),
// and the directory search leaves their mount points out of every walk, as it leaves out devices,
// pipes and sockets; what it left out is kept here for the walk to name.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// True when the file or folder at a DOS path lies on a pseudo file system of the host.
bool OnPseudoFileSystem(const char* dosPath);
// True for the type name the mount table gives a pseudo file system ("proc", "sysfs", ...).
bool IsPseudoFileSystemType(const char* type);
// True when a file or folder on this device (its st_dev) lies on a pseudo file system. Devices with a
// major number are disks and never are; for the others the mount table is read once, on first need.
bool OnPseudoDevice(dev_t device);

// Why the directory search left an entry out.
enum class LeftOutKind {
  PseudoMount,  // the mount point of a pseudo file system
  SpecialFile,  // a device, pipe or socket: no file (opening a pipe would wait for ever)
};
struct LeftOutEntry {
  std::string dosPath;
  LeftOutKind kind;
};

// What the directory search has left out of the folders it listed since the last call, each once, in
// the order met; the list starts again empty.
std::vector<LeftOutEntry> TakeLeftOutEntries();
// Called by the directory search when it leaves out the entry at a host path.
void NoteLeftOut(const std::string& hostPath, LeftOutKind kind);
