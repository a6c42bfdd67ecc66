// The scanner's sector layer: the engine's sector calls on the platform's disk services, and the BIOS
// disk probe of the scan driver.
#include "scanner/sector_probe.h"

#include "engine/scan_object.h"
#include "engine/sector_calls.h"
#include "platform/disk_images.h"

namespace {

// A boot sector object belongs to a DOS drive; a drive served from a host folder has no sectors at all,
// so its boot sector is no object (rather than an I/O error of a disk that exists for other drives).
int Geometry(uint8_t disk, uint8_t drive, uint16_t* maxCylSector, uint8_t* maxHead) {
  if (drive != SECTOR_NO_DRIVE && !DosDriveHasSectors(drive)) return 0;
  return DriveGeometry(disk, drive == SECTOR_NO_DRIVE ? 0xFF : drive, maxCylSector, maxHead);
}

}  // namespace

void InstallSectorLayer() {
  EngineSectorCalls() = SectorCalls{Geometry, BiosReadSectors, BiosWriteSectors, DosReadSector, DosWriteSector};
}

int ProbeBiosDisk(uint8_t unit, uint8_t* buffer) { return BiosReadSectors(unit, 0x0001, 0, 1, buffer); }

bool HasSectors(const ScanObject& object) {
  if (object.Object_Type == OBJECT_MBR) return true;
  return object.Object_Type == OBJECT_BOOT && DosDriveHasSectors(object.Drive);
}
