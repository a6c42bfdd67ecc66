// Internal to the platform: the state of every drive letter (mapping, type, current folder) and the
// current drive, shared by the drive map and the DOS path code.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct ImageDrive;

struct DriveEntry {
  bool mapped = false;
  std::string host;    // absolute host folder, normalised, no final "/" except the root "/"
  int type = 0;        // DRIVE_TYPE_ code
  std::string folder;  // current folder below the root, "\"-separated, no leading "\" ("" = root)
  std::shared_ptr<ImageDrive> image;  // set when the drive is served from a disk image (host is empty)
};

// Entry of a letter 'A'..'Z' (either case); null for anything else.
DriveEntry* DriveEntryOf(char letter);
// The current drive letter (upper case).
char& CurrentDriveLetter();
// Upper-cases a drive letter; 0 when it is not a letter.
char NormalizeDriveLetter(char letter);
// A DOS path taken apart (as every path call does): its drive letter (upper case) and the folder names
// from the drive root down, "." and ".." applied. False when the path is empty.
bool DosPathNames(const char* dosPath, char& drive, std::vector<std::string>& names);
