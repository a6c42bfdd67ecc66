// DOS paths on image drives.
#include "platform/image_drive_paths.h"

#include "platform/disk_images.h"
#include "platform/drive_state.h"

bool OnImageDrive(const char* dosPath, FatVolume*& volume, FatPath& names) {
  if (dosPath == nullptr || *dosPath == '\0') return false;
  // The drive first, without taking the path apart: most paths are on host-folder drives.
  char drive = dosPath[1] == ':' ? NormalizeDriveLetter(dosPath[0]) : 0;
  if (drive == 0) drive = CurrentDriveLetter();
  const DriveEntry* first = DriveEntryOf(drive);
  if (first == nullptr || !first->mapped || !first->image) return false;
  if (!DosPathNames(dosPath, drive, names)) return false;
  DriveEntry* entry = DriveEntryOf(drive);
  if (entry == nullptr || !entry->mapped || !entry->image) return false;
  volume = ImageDriveVolume(*entry->image);
  return true;
}
