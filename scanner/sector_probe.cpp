// BIOS disk probe of the scan driver. Until disk images are mapped by the disk services, no BIOS hard
// disk exists on the host, so every probe answers "cannot be read" and the probe ends at unit 0x80.
#include "scanner/sector_probe.h"

int ProbeBiosDisk(uint8_t /*unit*/, uint8_t* /*buffer*/) { return 0; }
