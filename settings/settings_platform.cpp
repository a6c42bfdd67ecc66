// Default table of the platform services used by the settings code.
#include "settings/settings_platform.h"

#include "platform/dir_search.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "platform/file_access.h"
#include "platform/file_options.h"
#include "platform/temp_files.h"
#include "settings/settings.h"

namespace {

// Connects the settings code to the platform library through a table of function pointers.
// SettingsHost builds the table on its first call and then hands out the same modifiable object,
// so a replaced member stays in force until it is restored. The functions adapt platform results
// to the table's rules, such as checking that a drive exists before asking for its type.
uint32_t HostDriveCode(char letter) {
  return DriveExists(letter) ? static_cast<uint32_t>(DriveTypeCode(letter)) : DRIVE_NONE;
}

int HostFileDateStamp(const char* path, uint16_t* date, uint16_t* time) {
  return GetFileDateStamp(path, *date, *time) ? 1 : 0;
}

// The platform prefers the TempPath option the front end gave it; the default rule must not.
uint32_t HostTempFolder(uint32_t length, char* buffer) {
  // The full options are saved and put back, so the other options survive; returning before the
  // second set call would leave TempPath cleared.
  PlatformFileOptions saved = GetPlatformFileOptions();
  PlatformFileOptions withoutOption = saved;
  withoutOption.tempPath.clear();
  SetPlatformFileOptions(withoutOption);
  uint32_t n = TempFolder(length, buffer);
  SetPlatformFileOptions(saved);
  return n;
}

int HostIsNtSystem() { return IsNtSystem(); }

std::string HostCurrentFolder() {
  std::string folder;
  // A failed query yields an empty string, whatever was written to folder.
  if (!GetCurrentFolder(GetCurrentDrive(), folder)) folder.clear();
  return folder;
}

bool HostPathExists(const char* path) { return FileExists(path) || FolderExists(path); }

}  // namespace

SettingsPlatform DefaultSettingsPlatform() {
  return SettingsPlatform{HostDriveCode, HostFileDateStamp, HostTempFolder, HostIsNtSystem, HostCurrentFolder,
                          HostPathExists};
}

SettingsPlatform& SettingsHost() {
  static SettingsPlatform table = DefaultSettingsPlatform();
  return table;
}
