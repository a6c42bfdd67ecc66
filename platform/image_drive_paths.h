// Internal to the platform: which DOS paths lie on a drive served from a disk image, and their names on
// that drive's FAT volume. The file, folder and search calls ask this first and hand such paths to the
// FAT layer; every other path goes to the host.
#pragma once
#include "platform/fat_volume.h"

// True when the path's drive is an image drive; then volume is its file system (null when the image
// holds none that could be read: every call on it fails) and names the path below the drive root.
bool OnImageDrive(const char* dosPath, FatVolume*& volume, FatPath& names);
