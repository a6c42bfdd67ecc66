// The FAT12, FAT16 and FAT32 file system inside a region of a disk image: mounting, path lookup with
// VFAT long names, directory listing, and files that are read, written, cut, created, renamed and
// deleted in place. Paths are lists of names from the volume's root; names compare without regard to
// ASCII case, against the long name and the 8.3 name alike.
//
// Damaged structures (a chain that loops, ends early or leaves the volume, a folder that holds one of
// its own ancestors) end the operation with a failure, never a hang or a write outside the region.
// Every change writes through at once: all FAT copies, the directory entry, and on FAT32 the free count
// of the information sector, so the volume is consistent after each call.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FatVolume;
struct FatFile;
struct ImageFile;

using FatPath = std::vector<std::string>;

// What a directory entry tells (FindData and the attribute and date calls take it).
struct FatEntryInfo {
  std::string name;      // the long name, else the 8.3 name as stored ("README.TXT", lower case where
                         // the entry's case bits say so)
  std::string shortName; // the 8.3 name ("README~1.TXT")
  uint32_t attributes = 0;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
};

// Outcomes of lookups.
constexpr int FAT_FOUND = 1, FAT_MISSING = 0, FAT_BROKEN = -1;

// True when a sector holds a FAT boot sector whose parameter block the layer can use.
bool FatBootSectorLooksValid(const uint8_t* sector);
// Mounts the volume at [offset, offset + length) of the image. Null when it holds no usable FAT volume.
FatVolume* FatMount(const std::shared_ptr<ImageFile>& image, uint64_t offset, uint64_t length);
// Unmounts (safe on null). Files still open on it must not be used afterwards.
void FatUnmount(FatVolume* volume);
// Drops cached sectors, after the volume's sectors were written by another path (sector services).
void FatForgetCachedSectors(FatVolume* volume);
// 12, 16 or 32.
int FatType(const FatVolume* volume);

// The entry a path names; the empty path is the root folder. Returns FAT_FOUND, FAT_MISSING or FAT_BROKEN.
int FatStat(FatVolume* volume, const FatPath& path, FatEntryInfo& info);
// The entries of a folder ("." and ".." of a subfolder first when withDots), without volume labels and
// without subfolders that would lead back to the folder or one of its ancestors. False when the path is
// no folder or the folder cannot be read.
bool FatList(FatVolume* volume, const FatPath& folder, bool withDots, std::vector<FatEntryInfo>& entries);

// Opens a file. disposition as the Win32 call takes it (1 create new, 2 create always, 3 open existing,
// 4 open always, 5 truncate existing); a created file gets the archive attribute. Writing, creating or
// truncating is refused on a read-only volume and for a read-only file. Null on failure.
FatFile* FatOpen(FatVolume* volume, const FatPath& path, bool write, uint32_t disposition);
// Return 1 or 0; the position moves by *count.
int FatRead(FatFile* file, void* buffer, uint32_t length, uint32_t* count);
int FatWrite(FatFile* file, const void* buffer, uint32_t length, uint32_t* count);
// The new position; beyond the end the file first grows with "0" bytes (as on every drive of the
// scanner). 0xFFFFFFFF on failure.
uint32_t FatSeek(FatFile* file, int32_t distance, uint32_t method);
// Cuts or grows (with zero bytes) the file to its position. Returns 1 or 0.
int FatSetEnd(FatFile* file);
uint32_t FatFileSize(const FatFile* file);
void FatClose(FatFile* file);

// Return 1 or 0.
int FatDelete(FatVolume* volume, const FatPath& path);            // files only; not read-only ones
int FatRename(FatVolume* volume, const FatPath& from, const FatPath& to);  // the target must not exist
int FatSetAttributes(FatVolume* volume, const FatPath& path, uint32_t attributes);
int FatSetDateStamp(FatVolume* volume, const FatPath& path, uint16_t date, uint16_t time);
int FatMakeFolder(FatVolume* volume, const FatPath& path);
// Cluster size in 512-byte sectors, free and total clusters. Returns 1 or 0.
int FatFreeSpace(FatVolume* volume, uint32_t& sectorsPerCluster, uint32_t& freeClusters, uint32_t& totalClusters);
