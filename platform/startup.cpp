// Start of the platform: the drive map from the program INI beside the executable, the current drive
// and folder from the host's current folder, and the program's own path in DOS form.
#include "platform/startup.h"

#include <dirent.h>
#include <strings.h>

#include "platform/clock.h"
#include "platform/disk_images.h"
#include "platform/dos_paths.h"
#include "platform/drive_state.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/memory_image.h"

namespace {

std::string gProgramHost;
std::string gProgramDos;
std::string gHostStartFolder;
bool gHostFolderOnDrive = false;

std::string ExecutableHostPath(const char* argv0) {
  char buffer[4096];
  ssize_t length = HostCallTable().readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

// The INI beside the executable: the exact name first, then any spelling of it.
std::string FindProgramIni(const std::string& folder) {
  std::string exact = folder + "/" + PROGRAM_INI_NAME;
  struct stat st {};
  if (HostCallTable().stat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = HostCallTable().opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (struct dirent* entry = HostCallTable().readdir(dir)) {
    if (strcasecmp(entry->d_name, PROGRAM_INI_NAME) == 0 && (found.empty() || found > entry->d_name))
      found = entry->d_name;
  }
  HostCallTable().closedir(dir);
  return found.empty() ? "" : folder + "/" + found;
}

// Current drive and folder from the host's current folder; off every drive: the first drive's root.
void TakeHostCurrentFolder() {
  char cwd[4096];
  std::string dos;
  gHostStartFolder.clear();
  gHostFolderOnDrive = false;
  if (HostCallTable().getcwd(cwd, sizeof cwd) != nullptr) gHostStartFolder = cwd;
  if (!gHostStartFolder.empty() && HostToDos(cwd, dos)) {
    gHostFolderOnDrive = true;
    DriveEntry* entry = DriveEntryOf(dos[0]);
    CurrentDriveLetter() = dos[0];
    entry->folder = dos.substr(3);
    return;
  }
  std::string letters = MappedDrives();
  if (!letters.empty()) SetCurrentDrive(letters[0]);
}

}  // namespace

void PlatformStartup(const char* argv0) {
  gProgramHost = ExecutableHostPath(argv0);
  size_t slash = gProgramHost.rfind('/');
  if (slash != std::string::npos) {
    std::string ini = FindProgramIni(slash == 0 ? "/" : gProgramHost.substr(0, slash));
    DisksClear();
    if (!ini.empty()) {
      DrivesLoadFromIni(ini.c_str());
      DisksLoadFromIni(ini.c_str());
    }
    // The DOS machine whose memory is scanned, when the INI names its image.
    MemoryImageLoadFromIni(ini.empty() ? nullptr : ini.c_str());
  }
  TakeHostCurrentFolder();
  // Off every drive the program keeps the name it was started with.
  if (!HostToDos(gProgramHost.c_str(), gProgramDos)) gProgramDos = argv0 != nullptr ? argv0 : "";
}

bool HostFolderOnDrive() { return gHostFolderOnDrive; }
const std::string& HostStartFolder() { return gHostStartFolder; }
const std::string& ProgramPathDos() { return gProgramDos; }
const std::string& ProgramPathHost() { return gProgramHost; }

bool GetProgramDateStamp(uint16_t& date, uint16_t& time) {
  struct stat st {};
  if (gProgramHost.empty() || HostCallTable().stat(gProgramHost.c_str(), &st) != 0) return false;
  HostTimeToDos(static_cast<int64_t>(st.st_mtime), date, time);
  return true;
}

bool SetProgramDateStamp(uint16_t date, uint16_t time) {
  if (gProgramHost.empty()) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosTimeToHost(date, time));
  times[1].tv_nsec = 0;
  return HostCallTable().utimens(gProgramHost.c_str(), times) == 0;
}
