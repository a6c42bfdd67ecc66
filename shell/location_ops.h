// Operations on the entries of the settings' locations that the shell's start-up and pages share.
#pragma once
#include <cstdint>

// Drive groups of the Location page.
constexpr int GROUP_NONE = 0, GROUP_FLOPPY = 1, GROUP_HARD = 2, GROUP_NETWORK = 3;

// The group of a drive type code (0 when it belongs to none).
int DriveGroupOf(uint32_t driveType);
// Every entry of every location whose drive code belongs to group gets kind := value.
void SelectDriveGroup(int group, uint8_t value);
// Every entry whose kind has bit 0 set gets kind 0.
void DeselectAll();
