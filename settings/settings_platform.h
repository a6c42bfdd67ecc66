// The platform services the settings code needs, behind one table that tests replace with fakes.
#pragma once
#include <cstdint>
#include <string>

struct SettingsPlatform {
  // Drive type code (DRIVE_FLOPPY, DRIVE_LOCAL, DRIVE_REMOTE, DRIVE_REMOVABLE) of drive letter
  // 'A'..'Z', or DRIVE_NONE when it does not exist.
  uint32_t (*DriveCode)(char letter);
  // DOS date and time stamp of a file. Returns 1, or 0 when it cannot be had.
  int (*FileDateStamp)(const char* path, uint16_t* date, uint16_t* time);
  // The default temporary folder (without a final "\") into buffer, chosen as if TempPath were not
  // set; returns its length, 0 when none.
  uint32_t (*TempFolder)(uint32_t length, char* buffer);
  // 1 under a Windows NT-family host.
  int (*IsNtSystem)();
  // Full DOS path of the current folder of the current drive.
  std::string (*CurrentFolder)();
  // True when a file or folder of that DOS path exists.
  bool (*PathExists)(const char* path);
};

// The table in force; tests may overwrite its members and restore DefaultSettingsPlatform().
SettingsPlatform& SettingsHost();
SettingsPlatform DefaultSettingsPlatform();
