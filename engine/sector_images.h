// The engine's own standard sector images, written over infected system sectors when the front end
// offers none (EV_GET_SECTOR_IMAGE answered 0): a master boot record loader and a DOS boot sector with
// a FAT boot loader, 512 bytes each, ending with 55 AA. Our own real-mode code; a cure keeps the disk's
// own partition table or parameter block in them.
#pragma once
#include <cstdint>

constexpr uint8_t SECTOR_IMAGE_MBR = 16;  // the kind of a master boot record; every other kind is a boot sector
constexpr uint32_t SECTOR_IMAGE_SIZE = 512;

// Returns: the 512-byte image of the kind (never null; the images live for the whole run).
const uint8_t* StandardSectorImage(uint8_t kind);
