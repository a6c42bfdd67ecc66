// BIOS disks and DOS drive sectors taken from raw disk images and block devices: the [Disks] section of
// the program INI ("80=/srv/dos/hdd.img", "00=/srv/dos/floppy.img,writable"), the drives that [Drives]
// maps to an image ("A=/srv/dos/floppy.img", "D=/srv/dos/hdd.img,partition=1"), their geometry, and the
// sector services the engine reaches through its sector calls.
//
// An image file has nothing that a DOS volume lock or a disk reset would guard: no lock is taken, and a
// transfer is tried again only on a block device, where a read can fail and then succeed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_access.h"

struct FatVolume;

// Largest BIOS transfer: what one DOS memory block of 64 KB holds.
constexpr uint16_t BIOS_MAX_SECTORS = 128;
constexpr uint32_t DISK_SECTOR_SIZE = 512;

// A BIOS unit's geometry: the largest cylinder, head and sector numbers as INT 13h AH=08h gives them.
struct DiskGeometry {
  uint32_t cylinders = 0;  // count
  uint32_t heads = 0;      // count (1..256)
  uint32_t sectors = 0;    // per track (1..63)
};

// Reads [Disks] from a program INI at a host path: the BIOS units are replaced by its lines (units
// without a line no longer exist). Lines with a bad unit number are skipped; a unit whose image or
// device cannot be opened (or whose options are bad) stays unmapped, and DiskUnitNamed says why.
// Returns false when the file cannot be read (the units are unchanged).
bool DisksLoadFromIni(const char* hostIniPath);
// Maps one BIOS unit to an image or block device; readOnly unless `writable`. Returns false when it
// cannot be opened. An empty path removes the unit.
bool DisksMap(uint8_t unit, const char* hostImage, bool writable);
// Forgets every BIOS unit.
void DisksClear();
// True when [Disks] names BIOS unit, mapped or not; problem is PathProblem::None when it is mapped, else
// why its image or device could not be opened (PathProblem::Other for one that holds no sector or bad
// options).
bool DiskUnitNamed(uint8_t unit, PathProblem& problem);
// Geometry of a mapped unit. False when the unit is not mapped.
bool DiskGeometryOf(uint8_t unit, DiskGeometry& geometry);

// A DOS drive served from an image: the region of the image its volume covers, and its file system.
struct ImageDrive;
// Opens the image for a [Drives] line whose target is a file or block device. options: what follows
// the image path, comma-separated ("partition=1", "readonly", "writable", "removable", "remote").
// Returns null when the image cannot be opened or the options are bad; *typeSuffix receives
// "removable", "remote" or "".
std::shared_ptr<ImageDrive> OpenImageDrive(const char* hostImage, const std::string& options,
                                           std::string* typeSuffix);
// The file system of an image drive; null when the region holds no FAT volume that could be read.
FatVolume* ImageDriveVolume(const ImageDrive& drive);
// True when the drive's line is a recognisable drive-to-image line ("path[,options]" naming a file or
// block device, not a folder).
bool IsImageDriveTarget(const char* hostPath);

// The sector services (INT 13h and INT 25h/26h of DOS; see platform/disk_images.cpp).
// BIOS sectors by the INT 13h cylinder/sector word and head. Return: 1, or 0 on failure.
int BiosReadSectors(uint8_t unit, uint16_t cylSector, uint8_t head, uint16_t count, void* buffer);
int BiosWriteSectors(uint8_t unit, uint16_t cylSector, uint8_t head, uint16_t count, const void* buffer);
// One logical sector of a DOS drive (0 = A:); a count above 1 is refused. Return: 1, or 0 on failure.
int DosReadSector(uint8_t drive, uint32_t sector, uint16_t count, void* buffer);
int DosWriteSector(uint8_t drive, uint32_t sector, uint16_t count, const void* buffer);
// INT 13h AH=08h of a BIOS unit. Without that unit the outputs stay 0 and the result is 1 when the DOS
// drive's sector 0 can be read. Returns 1 or 0.
int DriveGeometry(uint8_t unit, uint8_t dosDrive, uint16_t* maxCylSector, uint8_t* maxHead);
// True when DOS drive (0 = A:) is served from an image, so it has sectors of its own.
bool DosDriveHasSectors(uint8_t drive);
