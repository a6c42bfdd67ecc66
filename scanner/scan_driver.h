// The scan driver: turns the settings into the sequence of objects of one run (memory, boot sectors,
// master boot records, then the selected drives, folders and files or the list file), hands each one
// to the engine and ends with the verdict that becomes the exit code.
#pragma once
#include <cstdint>

// The whole scan. Its effects are ExitCode, the statistics, the report and ShowHelp.
void ScanAll();

// Scans one file. Returns: the result of ProcessObject (the engine's stop flag).
int ScanFile(const char* path, uint32_t size, uint32_t mode);

// Scans the DOS boot sector of a drive ("C:\"). Returns: the result of ProcessObject, or 0 when the
// drive type code is not floppy, local or removable, or the path has no ":".
int ScanBootSector(const char* drivePath, uint32_t driveType);

// Probes BIOS disks 0x80, 0x81, ... (at most 16, up to the first unreadable one) and scans the master
// boot record of each one that answered.
void ScanMasterBootRecords();

// The engine's Mode word for the current location.
uint32_t BuildMode();

// Length of the path of the top-level file the engine is working on; 0 between files.
extern uint32_t gTopLevelPathLength;

// Sets ExitCode from the statistics totals; later rules override earlier ones. Returns the code.
int VerdictFromTotals(int currentCode);
