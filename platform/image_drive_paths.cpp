// DOS paths on image drives.
#include "platform/image_drive_paths.h"

#include "platform/disk_images.h"
#include "platform/drive_state.h"

bool OnImageDrive(const char* dosPath, FatVolume*& volume, FatPath& names) {
  char drive = 0;
  if (dosPath == nullptr || !DosPathNames(dosPath, drive, names)) return false;
  DriveEntry* entry = DriveEntryOf(drive);
  if (entry == nullptr || !entry->mapped || !entry->image) return false;
  volume = ImageDriveVolume(*entry->image);
  return true;
}
