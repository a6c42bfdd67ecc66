// Entry operations over the whole chain of locations.
#include "shell/location_ops.h"

#include "settings/settings.h"

// Sorts drive type codes into groups and rewrites entry kinds in place, walking each location's
// entries along the chain in gSettings, so one call reaches the whole list.
int DriveGroupOf(uint32_t driveType) {
  switch (driveType) {
    case 0x30: case 0x31: case 0x40: case 0x41: return GROUP_FLOPPY;
    case 0x50: case 0x51: case 0x60: case 0x61: return GROUP_HARD;
    case 0x70: case 0x71: return GROUP_NETWORK;
    default: return GROUP_NONE;
  }
}

// GROUP_NONE as the group would match the entries whose code the switch does not list.
void SelectDriveGroup(int group, uint8_t value) {
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (DriveGroupOf(e->DriveType) == group) e->Kind = value;
}

// An entry of kind 2 lacks the bit and stays 2.
void DeselectAll() {
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (e->Kind & ENTRY_SELECTED) e->Kind = ENTRY_UNSELECTED;
}
