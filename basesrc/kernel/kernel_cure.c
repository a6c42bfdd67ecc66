/* The standard cure procedures of the kernel base. The cure methods the records name are listed in
   entry_model.h; until disinfection is in place both procedures answer "failed", so the engine reports
   the object as not cured and never believes a file was repaired that was not. */
#include "base_api.h"
#include "entry_model.h"

int CureStdFile(u8 method, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) {
  (void)method, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5;
  return ZOR_CURE_FAILED;
}

int CureStdSector(u8 method, u16 p1, u16 p2, u8 p3) {
  (void)method, (void)p1, (void)p2, (void)p3;
  return ZOR_CURE_FAILED;
}
