// BIOS units and image drives: the [Disks] section, the regions that image drives cover, the geometry
// of every unit, and the BIOS and DOS sector services on top of them.



#include "platform/disk_images.h"
#include "platform/drive_state.h"
#include "platform/fat_volume.h"
#include "platform/host_calls.h"
#include "platform/host_ini.h"
#include "platform/image_file.h"
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <vector>

// A DOS drive served from an image: the bytes of its volume and the file system inside.
struct ImageDrive {
  std::shared_ptr<ImageFile> image;
  uint64_t offset = 0;   // first byte of the volume in the image
  uint64_t sectors = 0;  // length of the volume in 512-byte sectors
  FatVolume* volume = nullptr;
  ~ImageDrive() { FatUnmount(volume); }
};

namespace {

struct BiosUnit {
  std::shared_ptr<ImageFile> image;
  DiskGeometry geometry;
};
std::map<uint8_t, BiosUnit> gUnits;
// Units [Disks] names whose image could not be opened, with the reason.
std::map<uint8_t, PathProblem> gUnusableUnits;

// Why an image or device path cannot serve as a BIOS unit.
PathProblem ImageProblem(const char* hostPath) {
  if (hostPath[0] != '/') return PathProblem::NotFound;  // units are named by their host path from the root
  struct stat st {};
  if (HostCallTable().stat(hostPath, &st) != 0) return ProblemFromHostError(errno);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return PathProblem::NotAFile;
  const int fd = HostCallTable().open(hostPath, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return ProblemFromHostError(errno);
  HostCallTable().close(fd);
  return PathProblem::Other;  // it opens, but holds no whole sector
}

constexpr size_t kPartitionTable = 0x1BE;
constexpr int kMaxLogicalPartitions = 64;  // bounds the walk of an extended partition's chain

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

bool ReadSector(const ImageFile& image, uint64_t lba, uint8_t* sector) {
  return ImageRead(image, lba * DISK_SECTOR_SIZE, sector, DISK_SECTOR_SIZE);
}
bool Signed(const uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// The standard diskette formats, known by the size of their image.
struct FloppyFormat {
  uint64_t bytes;
  DiskGeometry geometry;
};
constexpr FloppyFormat kFloppyFormats[] = {
    {163840, {40, 1, 8}},   {184320, {40, 1, 9}},   {327680, {40, 2, 8}},
    {368640, {40, 2, 9}},   {737280, {80, 2, 9}},   {1228800, {80, 2, 15}},
    {1474560, {80, 2, 18}}, {1720320, {80, 2, 21}}, {2949120, {80, 2, 36}},
};

uint64_t TotalSectors(const ImageFile& image) { return image.size / DISK_SECTOR_SIZE; }

uint32_t CylindersFor(uint64_t sectors, uint32_t heads, uint32_t perTrack) {
  uint64_t cylinders = sectors / (static_cast<uint64_t>(heads) * perTrack);
  if (cylinders == 0) cylinders = 1;
  return static_cast<uint32_t>(cylinders > 1024 ? 1024 : cylinders);
}

// Heads and sectors per track of a boot sector's parameter block, when they are usable.
bool BootSectorGeometry(const uint8_t* sector, uint32_t& heads, uint32_t& perTrack) {
  if (!Signed(sector) || Word(sector + 0x0B) != DISK_SECTOR_SIZE) return false;
  perTrack = Word(sector + 0x18);
  heads = Word(sector + 0x1A);
  return perTrack >= 1 && perTrack <= 63 && heads >= 1 && heads <= 256;
}

// One CHS place of a partition entry against its LBA, for a candidate geometry. A place at the
// largest cylinder is where the table ran out of cylinders; it says nothing.
bool PlaceFits(const uint8_t* chs, uint64_t lba, uint32_t heads, uint32_t perTrack, bool& checked) {
  uint32_t head = chs[0], sector = chs[1] & 0x3Fu, cylinder = chs[2] | ((chs[1] & 0xC0u) << 2);
  if (cylinder >= 1023) return true;
  checked = true;
  if (sector == 0 || sector > perTrack || head >= heads) return false;
  return (static_cast<uint64_t>(cylinder) * heads + head) * perTrack + sector - 1 == lba;
}

bool TableFits(const uint8_t* mbr, uint32_t heads, uint32_t perTrack) {
  bool checked = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = mbr + kPartitionTable + 16 * i;
    uint32_t first = Dword(e + 8), count = Dword(e + 12);
    if (e[4] == 0 || count == 0) continue;
    if (!PlaceFits(e + 1, first, heads, perTrack, checked) ||
        !PlaceFits(e + 5, static_cast<uint64_t>(first) + count - 1, heads, perTrack, checked))
      return false;
  }
  return checked;
}

// The geometry the partitions were laid out with: the first that puts every CHS place of the table at
// its LBA, the usual translations tried first.
bool PartitionTableGeometry(const uint8_t* mbr, uint32_t& heads, uint32_t& perTrack) {
  if (!Signed(mbr)) return false;
  static const uint32_t kUsual[][2] = {{255, 63}, {16, 63}, {240, 63}, {128, 63}, {64, 63}, {32, 63}, {64, 32}};
  for (const auto& g : kUsual) {
    if (TableFits(mbr, g[0], g[1])) {
      heads = g[0];
      perTrack = g[1];
      return true;
    }
  }
  for (uint32_t s = 63; s >= 1; --s)
    for (uint32_t h = 256; h >= 1; --h)
      if (TableFits(mbr, h, s)) {
        heads = h;
        perTrack = s;
        return true;
      }
  return false;
}

// The translation a BIOS makes for a disk it knows only by its size: 63 sectors per track and as many
// heads as keep the cylinders within 1024.
void StandardTranslation(uint64_t sectors, uint32_t& heads, uint32_t& perTrack) {
  perTrack = 63;
  heads = 16;
  while (heads < 255 && sectors > 1024ull * heads * perTrack) heads = heads * 2 > 255 ? 255 : heads * 2;
}

DiskGeometry GeometryOf(const ImageFile& image, uint8_t unit) {
  uint64_t sectors = TotalSectors(image);
  if (unit < 0x80) {
    for (const FloppyFormat& f : kFloppyFormats)
      if (f.bytes == image.size) return f.geometry;
  }
  uint8_t first[DISK_SECTOR_SIZE];
  uint32_t heads = 0, perTrack = 0;
  bool known =
      ReadSector(image, 0, first) &&
      (unit < 0x80 ? BootSectorGeometry(first, heads, perTrack) || PartitionTableGeometry(first, heads, perTrack)
                   : PartitionTableGeometry(first, heads, perTrack) || BootSectorGeometry(first, heads, perTrack));
  if (!known) StandardTranslation(sectors, heads, perTrack);
  return DiskGeometry{CylindersFor(sectors, heads, perTrack), heads, perTrack};
}

// The LBA of an INT 13h place; false when the place lies outside the unit's geometry.
bool BiosPlace(const BiosUnit& unit, uint16_t cylSector, uint8_t head, uint64_t& lba) {
  uint32_t sector = cylSector & 0x3Fu, cylinder = (cylSector >> 8) | ((cylSector & 0xC0u) << 2);
  const DiskGeometry& g = unit.geometry;
  if (sector == 0 || sector > g.sectors || head >= g.heads || cylinder >= g.cylinders) return false;
  lba = (static_cast<uint64_t>(cylinder) * g.heads + head) * g.sectors + sector - 1;
  return true;
}

// Splits "a, b ,c" at commas, trimming each part; empty parts are dropped.
std::vector<std::string> SplitOptions(const std::string& text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string part = TrimBlanks(text.substr(pos, comma - pos));
    if (!part.empty()) parts.push_back(part);
    pos = comma + 1;
  }
  return parts;
}

bool IsFatPartitionType(uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E:
      return true;
    default:
      return false;
  }
}
bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The region of partition `number` (1..4 primary, 5 and on the logical drives of the extended one).
bool FindPartition(const ImageFile& image, int number, uint64_t& first, uint64_t& count) {
  uint8_t mbr[DISK_SECTOR_SIZE];
  if (!ReadSector(image, 0, mbr) || !Signed(mbr)) return false;
  if (number >= 1 && number <= 4) {
    const uint8_t* e = mbr + kPartitionTable + 16 * (number - 1);
    if (e[4] == 0 || Dword(e + 12) == 0) return false;
    first = Dword(e + 8);
    count = Dword(e + 12);
    return true;
  }
  uint64_t extended = 0;
  for (int i = 0; i < 4 && extended == 0; ++i) {
    const uint8_t* e = mbr + kPartitionTable + 16 * i;
    if (IsExtendedType(e[4])) extended = Dword(e + 8);
  }
  if (extended == 0 || number < 5) return false;
  uint64_t ebr = extended;
  for (int logical = 5; logical < 5 + kMaxLogicalPartitions; ++logical) {
    uint8_t sector[DISK_SECTOR_SIZE];
    if (!ReadSector(image, ebr, sector) || !Signed(sector)) return false;
    const uint8_t* e = sector + kPartitionTable;
    if (logical == number) {
      if (e[4] == 0 || Dword(e + 12) == 0) return false;
      first = ebr + Dword(e + 8);
      count = Dword(e + 12);
      return true;
    }
    const uint8_t* next = e + 16;
    if (!IsExtendedType(next[4]) || Dword(next + 8) == 0) return false;
    ebr = extended + Dword(next + 8);
  }
  return false;
}

// The volume of an image drive given without a partition: the whole image when it starts with a FAT
// boot sector, else the first FAT partition of its table.
void WholeOrFirstFat(const ImageFile& image, uint64_t& first, uint64_t& count) {
  first = 0;
  count = TotalSectors(image);
  uint8_t sector[DISK_SECTOR_SIZE];
  if (!ReadSector(image, 0, sector) || FatBootSectorLooksValid(sector) || !Signed(sector)) return;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = sector + kPartitionTable + 16 * i;
    if (IsFatPartitionType(e[4]) && Dword(e + 12) != 0) {
      first = Dword(e + 8);
      count = Dword(e + 12);
      return;
    }
  }
}

const ImageDrive* DriveImage(uint8_t drive) {
  if (drive >= 26) return nullptr;
  DriveEntry* entry = DriveEntryOf(static_cast<char>('A' + drive));
  return entry != nullptr && entry->mapped ? entry->image.get() : nullptr;
}

}  // namespace

bool DisksMap(uint8_t unit, const char* hostImage, bool writable) {
  if (hostImage == nullptr || *hostImage == '\0') {
    gUnits.erase(unit);
    return true;
  }
  std::shared_ptr<ImageFile> image = OpenImageFile(hostImage, writable);
  if (!image) return false;
  gUnits[unit] = BiosUnit{image, GeometryOf(*image, unit)};
  gUnusableUnits.erase(unit);
  return true;
}

void DisksClear() {
  gUnits.clear();
  gUnusableUnits.clear();
}

bool DiskUnitNamed(uint8_t unit, PathProblem& problem) {
  problem = PathProblem::None;
  if (gUnits.count(unit) != 0) return true;
  auto it = gUnusableUnits.find(unit);
  if (it == gUnusableUnits.end()) return false;
  problem = it->second;
  return true;
}

bool DiskGeometryOf(uint8_t unit, DiskGeometry& geometry) {
  auto it = gUnits.find(unit);
  if (it == gUnits.end()) return false;
  geometry = it->second.geometry;
  return true;
}

bool DisksLoadFromIni(const char* hostIniPath) {
  std::vector<HostIniLine> section;
  if (!ReadHostIniSection(hostIniPath, "Disks", section)) return false;
  DisksClear();
  for (const HostIniLine& line : section) {
    const std::string& key = line.key;
    char* keyEnd = nullptr;
    unsigned long unit = std::strtoul(key.c_str(), &keyEnd, 16);
    if (key.empty() || *keyEnd != '\0' || unit > 0xFF) continue;
    std::vector<std::string> parts = SplitOptions(line.value);
    if (parts.empty()) continue;
    bool writable = false, bad = false;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (strcasecmp(parts[i].c_str(), "writable") == 0)
        writable = true;
      else if (strcasecmp(parts[i].c_str(), "readonly") != 0)
        bad = true;
    }
    // A unit that was named and cannot be used is remembered, so that its sectors are never passed over
    // in silence.
    if (bad)
      gUnusableUnits[static_cast<uint8_t>(unit)] = PathProblem::Other;
    else if (!DisksMap(static_cast<uint8_t>(unit), parts[0].c_str(), writable))
      gUnusableUnits[static_cast<uint8_t>(unit)] = ImageProblem(parts[0].c_str());
  }
  return true;
}

bool IsImageDriveTarget(const char* hostPath) {
  struct stat st {};
  return hostPath != nullptr && HostCallTable().stat(hostPath, &st) == 0 &&
         (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

std::shared_ptr<ImageDrive> OpenImageDrive(const char* hostImage, const std::string& options, std::string* typeSuffix) {
  struct stat st {};
  if (hostImage == nullptr || HostCallTable().stat(hostImage, &st) != 0) return nullptr;
  // A device is a real disk: written only when the line says so. An image file is a drive like a folder.
  bool writable = !S_ISBLK(st.st_mode);
  int partition = 0;
  std::string suffix;
  for (const std::string& option : SplitOptions(options)) {
    if (strcasecmp(option.c_str(), "writable") == 0)
      writable = true;
    else if (strcasecmp(option.c_str(), "readonly") == 0)
      writable = false;
    else if (strcasecmp(option.c_str(), "removable") == 0 || strcasecmp(option.c_str(), "remote") == 0)
      suffix = option;
    else if (strncasecmp(option.c_str(), "partition=", 10) == 0) {
      char* end = nullptr;
      long n = std::strtol(option.c_str() + 10, &end, 10);
      if (*end != '\0' || n < 1 || n > 4 + kMaxLogicalPartitions) return nullptr;
      partition = static_cast<int>(n);
    } else {
      return nullptr;
    }
  }
  std::shared_ptr<ImageFile> image = OpenImageFile(hostImage, writable);
  // A file the user may not write is still scanned, read-only.
  if (!image && writable) image = OpenImageFile(hostImage, false);
  if (!image) return nullptr;
  auto drive = std::make_shared<ImageDrive>();
  drive->image = image;
  uint64_t first = 0, count = 0;
  if (partition != 0) {
    if (!FindPartition(*image, partition, first, count)) return nullptr;
  } else {
    WholeOrFirstFat(*image, first, count);
  }
  // A table that claims more than the image holds is cut to the image.
  uint64_t total = TotalSectors(*image);
  if (first >= total) return nullptr;
  if (count > total - first) count = total - first;
  drive->offset = first * DISK_SECTOR_SIZE;
  drive->sectors = count;
  drive->volume = FatMount(image, drive->offset, count * DISK_SECTOR_SIZE);
  if (typeSuffix != nullptr) *typeSuffix = suffix;
  return drive;
}

FatVolume* ImageDriveVolume(const ImageDrive& drive) { return drive.volume; }

bool DosDriveHasSectors(uint8_t drive) { return DriveImage(drive) != nullptr; }

int BiosReadSectors(uint8_t unit, uint16_t cylSector, uint8_t head, uint16_t count, void* buffer) {
  auto it = gUnits.find(unit);
  uint64_t lba = 0;
  if (it == gUnits.end() || buffer == nullptr || count == 0 || count > BIOS_MAX_SECTORS ||
      !BiosPlace(it->second, cylSector, head, lba))
    return 0;
  // The caller's buffer receives the sectors only when all of them were read, as from the DOS block.
  std::vector<uint8_t> block(static_cast<size_t>(count) * DISK_SECTOR_SIZE);
  if (!ImageRead(*it->second.image, lba * DISK_SECTOR_SIZE, block.data(), block.size())) return 0;
  std::memcpy(buffer, block.data(), block.size());
  return 1;
}

int BiosWriteSectors(uint8_t unit, uint16_t cylSector, uint8_t head, uint16_t count, const void* buffer) {
  auto it = gUnits.find(unit);
  uint64_t lba = 0;
  if (it == gUnits.end() || buffer == nullptr || count == 0 || count > BIOS_MAX_SECTORS ||
      !BiosPlace(it->second, cylSector, head, lba))
    return 0;
  if (!ImageWrite(*it->second.image, lba * DISK_SECTOR_SIZE, buffer, static_cast<size_t>(count) * DISK_SECTOR_SIZE))
    return 0;
  // An image drive on the same disk may hold what was just written over.
  for (uint8_t drive = 0; drive < 26; ++drive)
    if (const ImageDrive* d = DriveImage(drive)) FatForgetCachedSectors(d->volume);
  return 1;
}

int DosReadSector(uint8_t drive, uint32_t sector, uint16_t count, void* buffer) {
  const ImageDrive* d = DriveImage(drive);
  if (count > 1 || d == nullptr || buffer == nullptr || sector >= d->sectors) return 0;
  uint8_t block[DISK_SECTOR_SIZE];
  if (!ImageRead(*d->image, d->offset + static_cast<uint64_t>(sector) * DISK_SECTOR_SIZE, block, sizeof block))
    return 0;
  std::memcpy(buffer, block, sizeof block);
  return 1;
}

int DosWriteSector(uint8_t drive, uint32_t sector, uint16_t count, const void* buffer) {
  const ImageDrive* d = DriveImage(drive);
  if (count > 1 || d == nullptr || buffer == nullptr || sector >= d->sectors) return 0;
  if (!ImageWrite(*d->image, d->offset + static_cast<uint64_t>(sector) * DISK_SECTOR_SIZE, buffer, DISK_SECTOR_SIZE))
    return 0;
  // The file system keeps what it read of its own sectors; a sector written around it is read anew.
  FatForgetCachedSectors(d->volume);
  return 1;
}

int DriveGeometry(uint8_t unit, uint8_t dosDrive, uint16_t* maxCylSector, uint8_t* maxHead) {
  DiskGeometry g;
  if (DiskGeometryOf(unit, g)) {
    uint32_t cylinder = g.cylinders - 1;
    if (maxCylSector != nullptr)
      *maxCylSector = static_cast<uint16_t>(((cylinder & 0xFFu) << 8) | ((cylinder >> 2) & 0xC0u) | g.sectors);
    if (maxHead != nullptr) *maxHead = static_cast<uint8_t>(g.heads - 1);
    return 1;
  }
  uint8_t sector[DISK_SECTOR_SIZE];
  return DosReadSector(dosDrive, 0, 1, sector);
}
