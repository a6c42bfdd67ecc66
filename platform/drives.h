// The drive map: which DOS drive letters exist and which host folder each one stands for.
// Read from the [Drives] section of the program INI ("C=/host/folder", optional ",removable" or ",remote";
// a drive may also be a FAT disk image, "A=/img/floppy.img" or "D=/img/hdd.img,partition=1");
// without a map, only C: exists and it is the host root "/".
#pragma once
#include <string>

#include "platform/file_access.h"

// Drive type codes, as the scan driver classifies drives.
constexpr int DRIVE_TYPE_NONE = 0x00;
constexpr int DRIVE_TYPE_FLOPPY = 0x40;     // a mapped A: or B:
constexpr int DRIVE_TYPE_LOCAL = 0x50;      // any other mapped letter
constexpr int DRIVE_TYPE_REMOTE = 0x70;     // suffix ",remote"
constexpr int DRIVE_TYPE_REMOVABLE = 0x80;  // suffix ",removable"

// Back to the default map: only C: = "/". The current folder of every drive becomes its root.
void DrivesReset();
// Removes every mapping (no drive exists until DrivesMap is called).
void DrivesClear();
// Maps a letter (either case) to an absolute host folder. suffix: null or "" (plain), "removable" or
// "remote". Returns false for a bad letter, a relative host folder or an unknown suffix.
bool DrivesMap(char letter, const char* hostFolder, const char* suffix);
// Reads the [Drives] section of a program INI at a host path. When the section maps at least one
// drive, the map is replaced by it; otherwise the map is left as it is. Returns false when the
// file cannot be read (the map is unchanged), true otherwise.
bool DrivesLoadFromIni(const char* hostIniPath);

bool DriveExists(char letter);
// Returns one of the DRIVE_TYPE_ codes (DRIVE_TYPE_NONE for an unmapped letter).
int DriveTypeCode(char letter);
// Host folder of a mapped drive, without a final "/" (except the host root "/"). False when unmapped
// and for a drive served from a disk image, which has no host folder.
bool DriveHostFolder(char letter, std::string& hostFolder);
// Mapped letters in alphabetical order, upper case ("C", "CDE", ...).
std::string MappedDrives();
// Why a letter [Drives] maps to a disk image does not exist: the image could not be opened, or holds no
// region its line asks for (PathProblem::Other). PathProblem::None for every other letter.
PathProblem DriveImageProblem(char letter);
