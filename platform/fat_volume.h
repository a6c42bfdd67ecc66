// The FAT12, FAT16 and FAT32 file system inside a region of a disk image: mounting, path lookup with
// VFAT long names, directory listing, and files that are read, written, cut, created, renamed and
// deleted in place. Damaged structures (a chain that loops or leaves the volume, a folder that holds
// one of its own ancestors) end the operation with a failure, never a hang or a write outside the region.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FatVolume;
struct FatFile;
struct ImageFile;

// True when a sector holds a FAT boot sector whose parameter block the layer can use.
bool FatBootSectorLooksValid(const uint8_t* sector);
// Mounts the volume at [offset, offset + length) of the image. Null when it holds no usable FAT volume.
FatVolume* FatMount(const std::shared_ptr<ImageFile>& image, uint64_t offset, uint64_t length);
// Unmounts (safe on null). Files still open on it must not be used afterwards.
void FatUnmount(FatVolume* volume);
// Drops cached sectors, after the volume's sectors were written by another path (sector services).
void FatForgetCachedSectors(FatVolume* volume);
