// How the scan driver reaches BIOS disks: reading the first sector of a hard disk to find out which
// disks answer. The host has no BIOS disks of its own; disk images come with the disk services.
#pragma once
#include <cstdint>

// Reads sector 1 of cylinder 0, head 0 of BIOS unit into buffer (512 bytes).
// Returns: 1 when the disk answered, 0 when it cannot be read (or does not exist).
int ProbeBiosDisk(uint8_t unit, uint8_t* buffer);
