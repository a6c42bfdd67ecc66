// The host's pseudo file systems (proc, sysfs, debugfs, cgroup, ...): their files are views of the
// running system, not stored data. Their sizes say nothing of what they hold (a proc file shows 0 bytes),
// and the directory search leaves their mount points out of every walk.
#pragma once
#include <string>
#include <vector>

// True when the file or folder at a DOS path lies on a pseudo file system of the host.
bool OnPseudoFileSystem(const char* dosPath);

// The mount points of pseudo file systems the directory search has left out of the folders it listed
// since the last call (DOS paths, each once), taken out of the list.
std::vector<std::string> TakeLeftOutPseudoMounts();
// Called by the directory search when it leaves out the mount point at a host path.
void NoteLeftOutPseudoMount(const std::string& hostPath);
