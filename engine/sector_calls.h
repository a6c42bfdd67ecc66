// The disk sector calls behind the engine's sector services (__Read_13, __Write_13, __Read_25, __Write_26)
// and the geometry a sector object needs first: one replaceable table, so the platform's sector layer can
// be plugged in and tests can play a disk. Until a layer is installed every call fails, as a machine
// without such a disk would answer.
#pragma once
#include <cstdint>

// The drive given with the geometry of a master boot record, which lies on no DOS drive.
constexpr uint8_t SECTOR_NO_DRIVE = 0xFF;

struct SectorCalls {
  // Geometry of a BIOS disk: the highest cylinder/sector word and head. drive is the DOS drive of a boot
  // sector object (0 = A:), SECTOR_NO_DRIVE for a master boot record. Returns: 1, or 0 (no such disk).
  int (*geometry)(uint8_t disk, uint8_t drive, uint16_t* maxCylSector, uint8_t* maxHead);
  // BIOS sectors by cylinder/sector word and head. Return: 1, or 0 on failure.
  int (*read13)(uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count, void* buffer);
  int (*write13)(uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count, const void* buffer);
  // Logical sectors of a DOS drive (0 = A:). Return: 1, or 0 on failure.
  int (*read25)(uint8_t drive, uint32_t first, uint16_t count, void* buffer);
  int (*write26)(uint8_t drive, uint32_t first, uint16_t count, const void* buffer);
};

// The live table; entries may be replaced. RestoreSectorCalls() puts the failing defaults back.
SectorCalls& EngineSectorCalls();
void RestoreSectorCalls();
