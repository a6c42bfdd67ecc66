// How the scanner reaches disk sectors: the platform's sector services (BIOS units and image drives of
// the program INI) installed as the engine's sector calls, and the probe of the scan driver that reads
// the first sector of a hard disk to find out which disks answer.
#pragma once
#include <cstdint>

// Makes the engine's sector calls go to the platform's sector services.
void InstallSectorLayer();
// Reads sector 1 of cylinder 0, head 0 of BIOS unit into buffer (512 bytes).
// Returns: 1 when the disk answered, 0 when it cannot be read (or does not exist).
int ProbeBiosDisk(uint8_t unit, uint8_t* buffer);
