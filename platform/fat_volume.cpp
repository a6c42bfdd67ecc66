// The FAT layer: parameter block, FAT entries, cluster chains, directories with long names, and files.
#include "platform/fat_volume.h"

#include <cstring>

#include "platform/image_file.h"

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

}  // namespace

struct FatVolume {
  std::shared_ptr<ImageFile> image;
  uint64_t offset = 0, length = 0;
};

bool FatBootSectorLooksValid(const uint8_t* s) {
  uint32_t bps = Word(s + 0x0B), spc = s[0x0D];
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
  if (spc == 0 || (spc & (spc - 1)) != 0) return false;
  if (Word(s + 0x0E) == 0 || s[0x10] == 0 || s[0x10] > 4) return false;
  uint32_t total = Word(s + 0x13) != 0 ? Word(s + 0x13) : Dword(s + 0x20);
  uint32_t fat = Word(s + 0x16) != 0 ? Word(s + 0x16) : Dword(s + 0x24);
  return total != 0 && fat != 0 && (s[0x15] >= 0xF0 || s[0x15] == 0);
}

FatVolume* FatMount(const std::shared_ptr<ImageFile>& image, uint64_t offset, uint64_t length) {
  uint8_t sector[512];
  if (!image || !ImageRead(*image, offset, sector, sizeof sector) || !FatBootSectorLooksValid(sector)) return nullptr;
  auto* v = new FatVolume;
  v->image = image;
  v->offset = offset;
  v->length = length;
  return v;
}

void FatUnmount(FatVolume* volume) { delete volume; }
void FatForgetCachedSectors(FatVolume*) {}
