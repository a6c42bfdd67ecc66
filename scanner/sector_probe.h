// How the scanner reaches disk sectors: the platform's sector services (BIOS units and image drives of
// the program INI) installed as the engine's sector calls, and the probe of the scan driver that reads
// the first sector of a hard disk to find out which disks answer.
#pragma once
#include <cstdint>

struct ScanObject;

// Makes the engine's sector calls go to the platform's sector services.
void InstallSectorLayer();
// Reads sector 1 of cylinder 0, head 0 of BIOS unit into buffer (512 bytes).
// Returns: 1 when the disk answered, 0 when it cannot be read (or does not exist).
int ProbeBiosDisk(uint8_t unit, uint8_t* buffer);
// True when a sector object stands for sectors that exist on this host: a master boot record (made only
// for the units the program INI names) or the boot sector of a drive served from an image. The boot
// sector of a drive served from a host folder is no object at all.
bool HasSectors(const ScanObject& object);
