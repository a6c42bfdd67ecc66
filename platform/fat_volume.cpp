// The FAT layer: the parameter block, FAT entries (with a cache of FAT sectors), cluster chains bounded
// by the volume's cluster count, directories with VFAT long names, and files shared by their handles.
#include "platform/fat_volume.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/image_file.h"

namespace {

constexpr uint32_t kEntrySize = 32;
constexpr uint8_t kAttrReadOnly = 0x01, kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kCaseLowerBase = 0x08, kCaseLowerExt = 0x10;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kSeekFailed = 0xFFFFFFFFu;
constexpr uint32_t kMaxDirEntries = 65536;  // a FAT folder never holds more
constexpr uint32_t kLongNameMax = 255;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }
void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
  PutWord(p, v);
  PutWord(p + 2, v >> 16);
}

char Fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// UTF-8 text to UCS-2 (characters beyond it become "_").
std::vector<uint16_t> ToUcs2(const std::string& text) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code = c;
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra != 0) code = c & (0x3F >> extra);
    ++i;
    for (size_t k = 0; k < extra && i < text.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    out.push_back(code > 0xFFFF || (c >= 0x80 && extra == 0) ? uint16_t{'_'} : static_cast<uint16_t>(code));
  }
  return out;
}
std::string FromUcs2(const std::vector<uint16_t>& chars) {
  std::string out;
  for (uint16_t c : chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

// Offsets of the 13 name characters inside a long-name entry.
constexpr int kLongNameOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// One 32-byte place of a folder.
struct Slot {
  uint32_t sector;  // volume sector
  uint32_t offset;  // byte in the sector
  uint8_t raw[kEntrySize];
};

// A directory entry found in a folder, with the places it takes (long-name entries and the 8.3 one).
struct DirItem {
  FatEntryInfo info;
  uint8_t name11[11];
  uint32_t cluster = 0;
  size_t firstSlot = 0, shortSlot = 0;
};

}  // namespace

// A file open through one or more handles: the shared state of its directory entry.
struct FatNode {
  uint32_t entrySector = 0, entryOffset = 0;  // the 8.3 entry
  uint32_t cluster = 0, size = 0;
  uint8_t attributes = 0;
  uint32_t generation = 0;  // changes whenever the chain is cut, so handles forget their place in it
  int chainState = 0;       // 0 not checked yet, 1 the chain holds the file, -1 it is damaged
  int handles = 0;
};

struct FatVolume {
  std::shared_ptr<ImageFile> image;
  uint64_t offset = 0, length = 0;
  uint32_t bytesPerSector = 512, sectorsPerCluster = 1, clusterBytes = 512;
  uint32_t reservedSectors = 0, fatCount = 0, fatSectors = 0, rootEntries = 0, rootDirSectors = 0;
  uint32_t totalSectors = 0, rootDirSector = 0, firstDataSector = 0;
  uint32_t clusterCount = 0;  // data clusters: numbers 2 .. clusterCount + 1
  uint32_t rootCluster = 0;   // FAT32
  uint32_t fsInfoSector = 0;  // FAT32; 0 when there is none
  int type = 16;
  bool writable = false;
  std::unordered_map<uint32_t, std::vector<uint8_t>> fatCache;  // sector of the first FAT -> bytes
  uint32_t freeCount = kUnknown, nextFree = 2;
  std::vector<FatNode*> nodes;  // files open now
  // The folders read since the last write (cluster -> their places): every file call looks its path up
  // from the root, so a walk would otherwise read each folder again for every file in it.
  std::unordered_map<uint32_t, std::vector<Slot>> folderCache;
};

struct FatFile {
  FatVolume* volume;
  FatNode* node;
  bool write;
  uint32_t position = 0;
  // The last cluster reached and its index in the chain, so reading on does not walk from the start.
  uint32_t cachedIndex = kUnknown, cachedCluster = 0, cachedGeneration = 0;
};

namespace {

// ---- sectors --------------------------------------------------------------------------------------

bool ReadSectors(FatVolume& v, uint32_t sector, uint32_t count, uint8_t* buffer) {
  if (sector >= v.totalSectors || count > v.totalSectors - sector) return false;
  return ImageRead(*v.image, v.offset + static_cast<uint64_t>(sector) * v.bytesPerSector, buffer,
                   static_cast<size_t>(count) * v.bytesPerSector);
}
bool WriteSectors(FatVolume& v, uint32_t sector, uint32_t count, const uint8_t* buffer) {
  if (!v.writable || sector >= v.totalSectors || count > v.totalSectors - sector) return false;
  v.folderCache.clear();  // any write may change a folder
  return ImageWrite(*v.image, v.offset + static_cast<uint64_t>(sector) * v.bytesPerSector, buffer,
                    static_cast<size_t>(count) * v.bytesPerSector);
}
// Bytes inside the data area or a sector; the range never leaves the volume.
bool ReadBytes(FatVolume& v, uint32_t sector, uint32_t offset, void* buffer, uint32_t length) {
  uint64_t at = static_cast<uint64_t>(sector) * v.bytesPerSector + offset;
  if (at + length > static_cast<uint64_t>(v.totalSectors) * v.bytesPerSector) return false;
  return ImageRead(*v.image, v.offset + at, buffer, length);
}
bool WriteBytes(FatVolume& v, uint32_t sector, uint32_t offset, const void* buffer, uint32_t length) {
  uint64_t at = static_cast<uint64_t>(sector) * v.bytesPerSector + offset;
  if (!v.writable || at + length > static_cast<uint64_t>(v.totalSectors) * v.bytesPerSector) return false;
  v.folderCache.clear();
  return ImageWrite(*v.image, v.offset + at, buffer, length);
}

uint32_t ClusterSector(const FatVolume& v, uint32_t cluster) {
  return v.firstDataSector + (cluster - 2) * v.sectorsPerCluster;
}
bool ValidCluster(const FatVolume& v, uint32_t cluster) { return cluster >= 2 && cluster <= v.clusterCount + 1; }

// ---- FAT entries ----------------------------------------------------------------------------------

uint32_t EndOfChain(const FatVolume& v) { return v.type == 12 ? 0xFFF : v.type == 16 ? 0xFFFF : 0x0FFFFFFF; }
bool IsEnd(const FatVolume& v, uint32_t value) {
  return value >= (v.type == 12 ? 0xFF8u : v.type == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

uint8_t* FatSector(FatVolume& v, uint32_t index) {
  if (index >= v.fatSectors) return nullptr;
  auto it = v.fatCache.find(index);
  if (it != v.fatCache.end()) return it->second.data();
  std::vector<uint8_t> bytes(v.bytesPerSector);
  if (!ReadSectors(v, v.reservedSectors + index, 1, bytes.data())) return nullptr;
  return v.fatCache.emplace(index, std::move(bytes)).first->second.data();
}
bool FatByte(FatVolume& v, uint32_t at, uint8_t& value) {
  uint8_t* s = FatSector(v, at / v.bytesPerSector);
  if (s == nullptr) return false;
  value = s[at % v.bytesPerSector];
  return true;
}
// Writes one FAT sector (already changed in the cache) to every copy of the FAT.
bool FlushFatSector(FatVolume& v, uint32_t index) {
  uint8_t* s = FatSector(v, index);
  if (s == nullptr) return false;
  for (uint32_t copy = 0; copy < v.fatCount; ++copy)
    if (!WriteSectors(v, v.reservedSectors + copy * v.fatSectors + index, 1, s)) return false;
  return true;
}

bool GetFat(FatVolume& v, uint32_t cluster, uint32_t& value) {
  if (cluster > v.clusterCount + 1) return false;
  if (v.type == 12) {
    uint32_t at = cluster + cluster / 2;
    uint8_t lo = 0, hi = 0;
    if (!FatByte(v, at, lo) || !FatByte(v, at + 1, hi)) return false;
    uint32_t pair = lo | (hi << 8);
    value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    return true;
  }
  uint32_t width = v.type == 16 ? 2 : 4, at = cluster * width;
  uint8_t* s = FatSector(v, at / v.bytesPerSector);
  if (s == nullptr) return false;
  const uint8_t* p = s + at % v.bytesPerSector;
  value = v.type == 16 ? Word(p) : Dword(p) & 0x0FFFFFFF;
  return true;
}

bool SetFat(FatVolume& v, uint32_t cluster, uint32_t value) {
  if (!v.writable || !ValidCluster(v, cluster)) return false;
  if (v.type == 12) {
    uint32_t at = cluster + cluster / 2;
    uint8_t* first = FatSector(v, at / v.bytesPerSector);
    uint8_t* second = FatSector(v, (at + 1) / v.bytesPerSector);
    if (first == nullptr || second == nullptr) return false;
    uint8_t& lo = first[at % v.bytesPerSector];
    uint8_t& hi = second[(at + 1) % v.bytesPerSector];
    if (cluster & 1) {
      lo = static_cast<uint8_t>((lo & 0x0F) | ((value << 4) & 0xF0));
      hi = static_cast<uint8_t>(value >> 4);
    } else {
      lo = static_cast<uint8_t>(value);
      hi = static_cast<uint8_t>((hi & 0xF0) | ((value >> 8) & 0x0F));
    }
    return FlushFatSector(v, at / v.bytesPerSector) && FlushFatSector(v, (at + 1) / v.bytesPerSector);
  }
  uint32_t width = v.type == 16 ? 2 : 4, at = cluster * width;
  uint8_t* s = FatSector(v, at / v.bytesPerSector);
  if (s == nullptr) return false;
  uint8_t* p = s + at % v.bytesPerSector;
  if (v.type == 16)
    PutWord(p, value);
  else
    PutDword(p, (Dword(p) & 0xF0000000u) | (value & 0x0FFFFFFF));  // the top four bits are reserved
  return FlushFatSector(v, at / v.bytesPerSector);
}

// The cluster after `cluster` in its chain. Returns FAT_FOUND with next, FAT_MISSING at the chain's end,
// FAT_BROKEN when the entry is free, bad or out of range.
int NextCluster(FatVolume& v, uint32_t cluster, uint32_t& next) {
  uint32_t value = 0;
  if (!GetFat(v, cluster, value)) return FAT_BROKEN;
  if (IsEnd(v, value)) return FAT_MISSING;
  if (!ValidCluster(v, value)) return FAT_BROKEN;
  next = value;
  return FAT_FOUND;
}

// ---- free space -----------------------------------------------------------------------------------

bool CountFree(FatVolume& v) {
  if (v.freeCount != kUnknown) return true;
  uint32_t free = 0;
  for (uint32_t c = 2; c <= v.clusterCount + 1; ++c) {
    uint32_t value = 0;
    if (!GetFat(v, c, value)) return false;
    if (value == 0) ++free;
  }
  v.freeCount = free;
  return true;
}

// FAT32 keeps the free count and a hint in its information sector; checkers compare them with the FAT.
void UpdateFsInfo(FatVolume& v) {
  if (v.type != 32 || v.fsInfoSector == 0 || v.freeCount == kUnknown) return;
  std::vector<uint8_t> s(v.bytesPerSector);
  if (!ReadSectors(v, v.fsInfoSector, 1, s.data())) return;
  if (Dword(s.data()) != 0x41615252u || Dword(s.data() + 484) != 0x61417272u) return;
  PutDword(s.data() + 488, v.freeCount);
  PutDword(s.data() + 492, v.nextFree);
  WriteSectors(v, v.fsInfoSector, 1, s.data());
}

// Zero bytes over a whole cluster (new folders must not show old entries).
bool ZeroCluster(FatVolume& v, uint32_t cluster) {
  std::vector<uint8_t> zeros(v.clusterBytes, 0);
  return WriteSectors(v, ClusterSector(v, cluster), v.sectorsPerCluster, zeros.data());
}

// Takes a free cluster and marks it as the end of a chain. 0 when the volume is full.
uint32_t AllocateCluster(FatVolume& v) {
  if (!v.writable || !CountFree(v) || v.freeCount == 0) return 0;
  uint32_t first = ValidCluster(v, v.nextFree) ? v.nextFree : 2;
  for (uint32_t i = 0; i < v.clusterCount; ++i) {
    uint32_t c = 2 + (first - 2 + i) % v.clusterCount;
    uint32_t value = 1;
    if (!GetFat(v, c, value)) return 0;
    if (value != 0) continue;
    if (!SetFat(v, c, EndOfChain(v))) return 0;
    --v.freeCount;
    v.nextFree = c + 1 <= v.clusterCount + 1 ? c + 1 : 2;
    return c;
  }
  v.freeCount = 0;
  return 0;
}

// Frees a chain from `first`; stops at its end and at anything that is no part of a chain, and after as
// many clusters as the volume has, so a loop ends.
void FreeChain(FatVolume& v, uint32_t first) {
  uint32_t c = first;
  for (uint32_t steps = 0; ValidCluster(v, c) && steps < v.clusterCount; ++steps) {
    uint32_t value = 0;
    if (!GetFat(v, c, value) || value == 0 || !SetFat(v, c, 0)) break;
    if (v.freeCount != kUnknown) ++v.freeCount;
    if (IsEnd(v, value) || !ValidCluster(v, value)) break;
    c = value;
  }
}

// ---- folders --------------------------------------------------------------------------------------

// The sectors of a folder; cluster 0 is the root. False when its chain is damaged or too long.
bool FolderSectors(FatVolume& v, uint32_t cluster, std::vector<uint32_t>& sectors) {
  sectors.clear();
  if (cluster == 0 && v.type != 32) {
    for (uint32_t s = 0; s < v.rootDirSectors; ++s) sectors.push_back(v.rootDirSector + s);
    return true;
  }
  uint32_t c = cluster == 0 ? v.rootCluster : cluster;
  const uint32_t maxClusters = kMaxDirEntries * kEntrySize / v.clusterBytes + 1;
  for (uint32_t steps = 0;; ++steps) {
    if (!ValidCluster(v, c) || steps >= maxClusters || steps >= v.clusterCount) return false;
    for (uint32_t s = 0; s < v.sectorsPerCluster; ++s) sectors.push_back(ClusterSector(v, c) + s);
    uint32_t next = 0;
    int r = NextCluster(v, c, next);
    if (r == FAT_MISSING) return true;
    if (r == FAT_BROKEN) return false;
    c = next;
  }
}

constexpr size_t kCachedFolders = 64;

bool ReadSlots(FatVolume& v, uint32_t cluster, std::vector<Slot>& slots) {
  auto cached = v.folderCache.find(cluster);
  if (cached != v.folderCache.end()) {
    slots = cached->second;
    return true;
  }
  std::vector<uint32_t> sectors;
  if (!FolderSectors(v, cluster, sectors)) return false;
  slots.clear();
  std::vector<uint8_t> buffer(v.bytesPerSector);
  for (uint32_t sector : sectors) {
    if (!ReadSectors(v, sector, 1, buffer.data())) return false;
    for (uint32_t off = 0; off + kEntrySize <= v.bytesPerSector; off += kEntrySize) {
      Slot slot{sector, off, {}};
      std::memcpy(slot.raw, buffer.data() + off, kEntrySize);
      slots.push_back(slot);
    }
  }
  if (v.folderCache.size() >= kCachedFolders) v.folderCache.clear();
  v.folderCache.emplace(cluster, slots);
  return true;
}

bool WriteSlot(FatVolume& v, const Slot& slot) { return WriteBytes(v, slot.sector, slot.offset, slot.raw, kEntrySize); }

std::string ShortNameText(const uint8_t* name11, uint8_t caseBits, bool applyCase) {
  std::string base(reinterpret_cast<const char*>(name11), 8), ext(reinterpret_cast<const char*>(name11 + 8), 3);
  if (static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (applyCase && (caseBits & kCaseLowerBase))
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (applyCase && (caseBits & kCaseLowerExt))
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext.empty() ? base : base + "." + ext;
}

// The entries of a folder's slots, long names joined to their 8.3 entries (checked by the checksum).
std::vector<DirItem> ParseItems(const std::vector<Slot>& slots) {
  std::vector<DirItem> items;
  std::vector<uint16_t> longName;
  int expected = 0;  // the next long-name ordinal wanted, 0 when none is pending
  uint8_t checksum = 0;
  size_t longStart = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    const uint8_t* e = slots[i].raw;
    if (e[0] == 0x00) break;  // nothing follows the first never-used entry
    if (e[0] == kDeleted) {
      expected = 0;
      continue;
    }
    if ((e[11] & 0x3F) == kAttrLongName) {
      int ordinal = e[0] & 0x1F;
      if (e[0] & 0x40) {
        longName.assign(static_cast<size_t>(ordinal) * 13, 0xFFFF);
        expected = ordinal;
        checksum = e[13];
        longStart = i;
      }
      if (expected == 0 || ordinal != expected || ordinal == 0 || e[13] != checksum) {
        expected = 0;
        continue;
      }
      for (int k = 0; k < 13; ++k) longName[static_cast<size_t>(ordinal - 1) * 13 + k] = Word(e + kLongNameOffsets[k]);
      --expected;
      if (expected == 0) expected = -1;  // complete: the 8.3 entry must follow
      continue;
    }
    bool hasLong = expected == -1 && ShortNameChecksum(e) == checksum;
    expected = 0;
    if (e[11] & kAttrVolume) continue;
    DirItem item;
    std::memcpy(item.name11, e, 11);
    item.info.shortName = ShortNameText(e, 0, false);
    item.info.name = item.info.shortName;
    if (hasLong) {
      std::vector<uint16_t> chars;
      for (uint16_t c : longName) {
        if (c == 0x0000 || c == 0xFFFF) break;
        chars.push_back(c);
      }
      if (!chars.empty()) item.info.name = FromUcs2(chars);
    }
    if (!hasLong) item.info.name = ShortNameText(e, e[12], true);
    item.info.attributes = e[11] & 0x37;
    item.cluster = Word(e + 26) | (static_cast<uint32_t>(Word(e + 20)) << 16);
    item.info.size = (e[11] & kAttrDirectory) ? 0 : Dword(e + 28);
    item.info.time = Word(e + 22);
    item.info.date = Word(e + 24);
    item.firstSlot = hasLong ? longStart : i;
    item.shortSlot = i;
    items.push_back(item);
  }
  return items;
}

bool IsDots(const DirItem& item) { return item.name11[0] == '.'; }

// The item of a folder with this name (long or 8.3). Returns FAT_FOUND, FAT_MISSING or FAT_BROKEN.
int FindItem(FatVolume& v, uint32_t folder, const std::string& name, DirItem& found, std::vector<Slot>* slotsOut) {
  std::vector<Slot> slots;
  if (!ReadSlots(v, folder, slots)) return FAT_BROKEN;
  for (const DirItem& item : ParseItems(slots)) {
    if (IsDots(item)) continue;
    if (SameName(item.info.name, name) || SameName(item.info.shortName, name)) {
      found = item;
      if (slotsOut != nullptr) *slotsOut = std::move(slots);
      return FAT_FOUND;
    }
  }
  return FAT_MISSING;
}

// The folder a path names, as a cluster (0 = root), with the clusters of the folders above it.
// A folder that leads back to one of its ancestors (or has no cluster) is damage: FAT_BROKEN.
int ResolveFolder(FatVolume& v, const FatPath& path, size_t count, uint32_t& cluster, std::vector<uint32_t>* chain) {
  cluster = 0;
  std::vector<uint32_t> seen{0};
  for (size_t i = 0; i < count; ++i) {
    DirItem item;
    int r = FindItem(v, cluster, path[i], item, nullptr);
    if (r != FAT_FOUND) return r;
    if (!(item.info.attributes & kAttrDirectory)) return FAT_MISSING;
    uint32_t next = item.cluster == v.rootCluster && v.type == 32 ? 0 : item.cluster;
    if (next == 0 || std::find(seen.begin(), seen.end(), next) != seen.end() || !ValidCluster(v, next))
      return FAT_BROKEN;
    seen.push_back(next);
    cluster = next;
  }
  if (chain != nullptr) *chain = seen;
  return FAT_FOUND;
}

// ---- names of new entries -------------------------------------------------------------------------

bool ShortNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u >= 0x80) return false;
  return std::isupper(u) || std::isdigit(u) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The 11 bytes of a name that is a valid 8.3 name written in upper case. False otherwise.
bool AsShortName(const std::string& name, uint8_t* name11) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base + ext)
    if (!ShortNameChar(c)) return false;
  std::memset(name11, ' ', 11);
  std::memcpy(name11, base.data(), base.size());
  std::memcpy(name11 + 8, ext.data(), ext.size());
  if (name11[0] == 0xE5) name11[0] = 0x05;
  return true;
}

// An 8.3 name for a long one: upper case, characters 8.3 names cannot hold as "_", "~N" on the base,
// N the first number that no entry of the folder uses.
void MakeShortName(const std::string& name, const std::vector<DirItem>& items, uint8_t* name11) {
  std::string clean;
  for (char c : name) {
    if (c == ' ') continue;
    char u = Fold(c);
    clean += (u == '.' || ShortNameChar(u)) ? u : '_';
  }
  while (!clean.empty() && clean[0] == '.') clean.erase(0, 1);
  size_t dot = clean.rfind('.');
  std::string base = clean.substr(0, dot), ext = dot == std::string::npos ? "" : clean.substr(dot + 1, 3);
  base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
  if (base.empty()) base = "_";
  for (uint32_t n = 1; n < 1000000; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string b = base.substr(0, 8 - tail.size()) + tail;
    std::memset(name11, ' ', 11);
    std::memcpy(name11, b.data(), b.size());
    std::memcpy(name11 + 8, ext.data(), ext.size());
    bool used = false;
    for (const DirItem& item : items)
      if (std::memcmp(item.name11, name11, 11) == 0) used = true;
    if (!used) return;
  }
}

bool LongNameChar(uint16_t c) { return c >= 0x20 && !(c < 0x80 && std::strchr("\\/:*?\"<>|", static_cast<char>(c))); }

void NowStamp(uint16_t& date, uint16_t& time) { HostTimeToDos(static_cast<int64_t>(std::time(nullptr)), date, time); }

// The 8.3 entry of a new item.
void FillShortEntry(uint8_t* e, const uint8_t* name11, uint8_t attributes, uint32_t cluster, uint32_t size) {
  std::memset(e, 0, kEntrySize);
  std::memcpy(e, name11, 11);
  e[11] = attributes;
  uint16_t date = 0, time = 0;
  NowStamp(date, time);
  PutWord(e + 14, time);
  PutWord(e + 16, date);
  PutWord(e + 18, date);
  PutWord(e + 20, cluster >> 16);
  PutWord(e + 22, time);
  PutWord(e + 24, date);
  PutWord(e + 26, cluster & 0xFFFF);
  PutDword(e + 28, size);
}

// Grows a folder (not a fixed root) by one zeroed cluster. False when the volume is full.
bool GrowFolder(FatVolume& v, uint32_t folder) {
  uint32_t c = folder == 0 ? v.rootCluster : folder;
  if (folder == 0 && v.type != 32) return false;
  for (uint32_t steps = 0; steps < v.clusterCount; ++steps) {
    uint32_t next = 0;
    int r = NextCluster(v, c, next);
    if (r == FAT_BROKEN) return false;
    if (r == FAT_MISSING) {
      uint32_t added = AllocateCluster(v);
      if (added == 0) return false;
      if (!ZeroCluster(v, added) || !SetFat(v, c, added)) {
        FreeChain(v, added);
        return false;
      }
      return true;
    }
    c = next;
  }
  return false;
}

// Writes a new entry for `name` into a folder: long-name entries when the name is no upper-case 8.3
// name, then the 8.3 entry from `shortTemplate` (attributes, cluster, size, times) with its name.
// Returns the place of the 8.3 entry; false when the folder cannot take it.
bool AddEntry(FatVolume& v, uint32_t folder, const std::string& name, const uint8_t* shortTemplate, Slot& placed) {
  std::vector<uint16_t> chars = ToUcs2(name);
  if (chars.empty() || chars.size() > kLongNameMax || name == "." || name == "..") return false;
  for (uint16_t c : chars)
    if (!LongNameChar(c)) return false;
  std::vector<Slot> slots;
  if (!ReadSlots(v, folder, slots)) return false;
  std::vector<DirItem> items = ParseItems(slots);
  uint8_t name11[11];
  bool plain = AsShortName(name, name11);
  if (!plain) MakeShortName(name, items, name11);
  const size_t longCount = plain ? 0 : (chars.size() + 12) / 13;
  const size_t need = longCount + 1;
  // A run of free places; the folder grows when it has none.
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t run = 0, start = 0;
    bool found = false;
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].raw[0] == 0x00 || slots[i].raw[0] == kDeleted) {
        if (run == 0) start = i;
        if (++run == need) {
          found = true;
          break;
        }
      } else {
        run = 0;
      }
    }
    if (found) {
      uint8_t sum = ShortNameChecksum(name11);
      for (size_t k = 0; k < longCount; ++k) {
        Slot& s = slots[start + k];
        size_t ordinal = longCount - k;  // the last part comes first
        std::memset(s.raw, 0, kEntrySize);
        s.raw[0] = static_cast<uint8_t>(ordinal | (k == 0 ? 0x40 : 0));
        s.raw[11] = kAttrLongName;
        s.raw[13] = sum;
        for (int j = 0; j < 13; ++j) {
          size_t at = (ordinal - 1) * 13 + static_cast<size_t>(j);
          uint16_t c = at < chars.size() ? chars[at] : at == chars.size() ? 0x0000 : 0xFFFF;
          PutWord(s.raw + kLongNameOffsets[j], c);
        }
        if (!WriteSlot(v, s)) return false;
      }
      Slot& e = slots[start + longCount];
      std::memcpy(e.raw, shortTemplate, kEntrySize);
      std::memcpy(e.raw, name11, 11);
      if (!WriteSlot(v, e)) return false;
      placed = e;
      return true;
    }
    if (attempt == 1 || !GrowFolder(v, folder) || !ReadSlots(v, folder, slots)) return false;
  }
  return false;
}

bool MarkDeleted(FatVolume& v, std::vector<Slot>& slots, const DirItem& item) {
  for (size_t i = item.firstSlot; i <= item.shortSlot; ++i) {
    slots[i].raw[0] = kDeleted;
    if (!WriteSlot(v, slots[i])) return false;
  }
  return true;
}

// ---- files ----------------------------------------------------------------------------------------

FatNode* NodeAt(FatVolume& v, uint32_t sector, uint32_t offset) {
  for (FatNode* n : v.nodes)
    if (n->entrySector == sector && n->entryOffset == offset) return n;
  return nullptr;
}

// Writes the node's cluster, size and attributes into its 8.3 entry; with `touched` the modification
// time too (DOS stamps a file it wrote).
bool StoreNode(FatVolume& v, const FatNode& n, bool touched) {
  uint8_t e[kEntrySize];
  if (!ReadBytes(v, n.entrySector, n.entryOffset, e, kEntrySize)) return false;
  PutWord(e + 20, n.cluster >> 16);
  PutWord(e + 26, n.cluster & 0xFFFF);
  PutDword(e + 28, n.size);
  e[11] = n.attributes;
  if (touched) {
    uint16_t date = 0, time = 0;
    NowStamp(date, time);
    PutWord(e + 22, time);
    PutWord(e + 24, date);
    PutWord(e + 18, date);
  }
  return WriteBytes(v, n.entrySector, n.entryOffset, e, kEntrySize);
}

// The cluster at `index` of the file's chain (walking on from the handle's last place when it can).
bool ClusterAt(FatFile& f, uint32_t index, uint32_t& cluster) {
  FatVolume& v = *f.volume;
  uint32_t c = f.node->cluster, at = 0;
  if (f.cachedIndex != kUnknown && f.cachedGeneration == f.node->generation && f.cachedIndex <= index) {
    c = f.cachedCluster;
    at = f.cachedIndex;
  }
  if (!ValidCluster(v, c)) return false;
  // A chain never holds more clusters than the volume: a longer walk is a loop.
  if (index > v.clusterCount) return false;
  for (; at < index; ++at) {
    uint32_t next = 0;
    if (NextCluster(v, c, next) != FAT_FOUND) return false;
    c = next;
  }
  f.cachedIndex = index;
  f.cachedCluster = c;
  f.cachedGeneration = f.node->generation;
  cluster = c;
  return true;
}

// Checks once per open file that its chain holds the file: every cluster in range, none twice (a loop
// would hand out the same data again and again), and none missing before the file's end.
bool ChainHoldsFile(FatVolume& v, FatNode& n) {
  if (n.chainState != 0) return n.chainState > 0;
  uint32_t need = static_cast<uint32_t>((static_cast<uint64_t>(n.size) + v.clusterBytes - 1) / v.clusterBytes);
  bool ok = need == 0 || ValidCluster(v, n.cluster);
  std::unordered_set<uint32_t> seen;
  uint32_t c = n.cluster;
  for (uint32_t i = 0; ok && i < need; ++i) {
    ok = seen.insert(c).second;
    uint32_t next = 0;
    if (ok && i + 1 < need) {
      ok = NextCluster(v, c, next) == FAT_FOUND;
      c = next;
    }
  }
  n.chainState = ok ? 1 : -1;
  return ok;
}

// Makes the chain long enough for `bytes`. False (the chain as it was) when the volume is full or damaged.
bool GrowChain(FatFile& f, uint64_t bytes) {
  FatVolume& v = *f.volume;
  FatNode& n = *f.node;
  uint64_t need = (bytes + v.clusterBytes - 1) / v.clusterBytes;
  uint64_t have = (static_cast<uint64_t>(n.size) + v.clusterBytes - 1) / v.clusterBytes;
  if (n.cluster == 0)
    have = 0;
  else if (have == 0)
    have = 1;  // an empty file that still owns a cluster
  if (need <= have) return true;
  if (!ChainHoldsFile(v, n)) return false;
  uint32_t last = 0;
  if (have > 0) {
    if (!ClusterAt(f, static_cast<uint32_t>(have - 1), last)) return false;
    // Clusters the chain holds past its size (left by a failed write) are used first.
    uint32_t next = 0;
    while (have < need && NextCluster(v, last, next) == FAT_FOUND) {
      last = next;
      ++have;
    }
    if (have == need) return true;
  }
  if (!CountFree(v) || need - have > v.freeCount) return false;
  std::vector<uint32_t> added;
  bool ok = true;
  for (; have < need && ok; ++have) {
    uint32_t c = AllocateCluster(v);
    ok = c != 0 && (added.empty() || SetFat(v, added.back(), c));
    if (c != 0) added.push_back(c);
  }
  ok = ok && (last != 0 ? SetFat(v, last, added.front()) : true);
  if (!ok) {
    for (uint32_t c : added)
      if (SetFat(v, c, 0)) ++v.freeCount;
    UpdateFsInfo(v);
    return false;
  }
  if (last == 0) n.cluster = added.front();
  UpdateFsInfo(v);
  return true;
}

// Moves bytes between the caller and the file at `position`, cluster by cluster.
bool Transfer(FatFile& f, uint32_t position, uint8_t* read, const uint8_t* write, uint32_t length) {
  FatVolume& v = *f.volume;
  if (!ChainHoldsFile(v, *f.node)) return false;
  uint32_t done = 0;
  while (done < length) {
    uint32_t at = position + done;
    uint32_t index = at / v.clusterBytes, within = at % v.clusterBytes;
    uint32_t piece = std::min(length - done, v.clusterBytes - within);
    uint32_t cluster = 0;
    if (!ClusterAt(f, index, cluster)) return false;
    uint32_t sector = ClusterSector(v, cluster);
    bool ok = read != nullptr ? ReadBytes(v, sector, within, read + done, piece)
                              : WriteBytes(v, sector, within, write + done, piece);
    if (!ok) return false;
    done += piece;
  }
  return true;
}

// Cuts the chain to `size` bytes.
bool CutChain(FatFile& f, uint32_t size) {
  FatVolume& v = *f.volume;
  FatNode& n = *f.node;
  uint32_t keep = (size + v.clusterBytes - 1) / v.clusterBytes;
  if (keep > 0 && !ChainHoldsFile(v, n)) return false;
  if (n.cluster != 0) {
    if (keep == 0) {
      FreeChain(v, n.cluster);
      n.cluster = 0;
    } else {
      uint32_t last = 0, next = 0;
      if (!ClusterAt(f, keep - 1, last)) return false;
      if (NextCluster(v, last, next) == FAT_FOUND) {
        if (!SetFat(v, last, EndOfChain(v))) return false;
        FreeChain(v, next);
      }
    }
    ++n.generation;
    UpdateFsInfo(v);
  }
  n.size = size;
  return StoreNode(v, n, true);
}

// Writes `length` bytes of one value at `from` (the growth of a file past its end).
bool Fill(FatFile& f, uint32_t from, uint32_t length, uint8_t value) {
  std::vector<uint8_t> block(std::min<uint32_t>(length, 32768), value);
  uint32_t done = 0;
  while (done < length) {
    uint32_t piece = std::min<uint32_t>(length - done, static_cast<uint32_t>(block.size()));
    uint32_t count = 0;
    f.position = from + done;
    if (!FatWrite(&f, block.data(), piece, &count)) return false;
    done += piece;
  }
  return true;
}

FatFile* OpenNode(FatVolume& v, const Slot& entry, bool write) {
  FatNode* n = NodeAt(v, entry.sector, entry.offset);
  if (n == nullptr) {
    n = new FatNode;
    n->entrySector = entry.sector;
    n->entryOffset = entry.offset;
    n->cluster = Word(entry.raw + 26) | (static_cast<uint32_t>(Word(entry.raw + 20)) << 16);
    n->size = Dword(entry.raw + 28);
    n->attributes = entry.raw[11];
    v.nodes.push_back(n);
  }
  ++n->handles;
  return new FatFile{&v, n, write};
}

}  // namespace

// ---- the volume -----------------------------------------------------------------------------------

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
  uint8_t s[512];
  if (!image || !ImageRead(*image, offset, s, sizeof s) || !FatBootSectorLooksValid(s)) return nullptr;
  auto v = std::make_unique<FatVolume>();
  v->image = image;
  v->offset = offset;
  v->length = length;
  v->writable = image->writable;
  v->bytesPerSector = Word(s + 0x0B);
  v->sectorsPerCluster = s[0x0D];
  v->clusterBytes = v->bytesPerSector * v->sectorsPerCluster;
  v->reservedSectors = Word(s + 0x0E);
  v->fatCount = s[0x10];
  v->rootEntries = Word(s + 0x11);
  v->totalSectors = Word(s + 0x13) != 0 ? Word(s + 0x13) : Dword(s + 0x20);
  v->fatSectors = Word(s + 0x16) != 0 ? Word(s + 0x16) : Dword(s + 0x24);
  v->rootDirSectors = (v->rootEntries * kEntrySize + v->bytesPerSector - 1) / v->bytesPerSector;
  v->rootDirSector = v->reservedSectors + v->fatCount * v->fatSectors;
  v->firstDataSector = v->rootDirSector + v->rootDirSectors;
  // The volume never reaches past its region of the image, whatever the block claims.
  uint64_t regionSectors = length / v->bytesPerSector;
  if (v->totalSectors > regionSectors) v->totalSectors = static_cast<uint32_t>(regionSectors);
  if (v->firstDataSector >= v->totalSectors) return nullptr;
  v->clusterCount = (v->totalSectors - v->firstDataSector) / v->sectorsPerCluster;
  v->type = v->clusterCount < 4085 ? 12 : v->clusterCount < 65525 ? 16 : 32;
  // The FAT must hold an entry for every cluster.
  uint64_t fatEntries = static_cast<uint64_t>(v->fatSectors) * v->bytesPerSector * 8 / (v->type == 12 ? 12 : v->type);
  if (fatEntries < static_cast<uint64_t>(v->clusterCount) + 2) {
    if (fatEntries < 3) return nullptr;
    v->clusterCount = static_cast<uint32_t>(fatEntries - 2);
  }
  if (v->type == 32) {
    if (v->rootEntries != 0 || Word(s + 0x16) != 0) return nullptr;
    v->rootCluster = Dword(s + 0x2C);
    v->fsInfoSector = Word(s + 0x30);
    if (v->fsInfoSector == 0 || v->fsInfoSector == 0xFFFF || v->fsInfoSector >= v->reservedSectors) v->fsInfoSector = 0;
    if (!ValidCluster(*v, v->rootCluster)) return nullptr;
  } else if (v->rootEntries == 0) {
    return nullptr;
  }
  return v.release();
}

void FatUnmount(FatVolume* volume) {
  if (volume == nullptr) return;
  for (FatNode* n : volume->nodes) delete n;
  delete volume;
}

void FatForgetCachedSectors(FatVolume* volume) {
  if (volume == nullptr) return;
  volume->fatCache.clear();
  volume->folderCache.clear();
}

int FatType(const FatVolume* volume) { return volume != nullptr ? volume->type : 0; }

int FatStat(FatVolume* volume, const FatPath& path, FatEntryInfo& info) {
  if (volume == nullptr) return FAT_BROKEN;
  if (path.empty()) {
    info = FatEntryInfo{};
    info.attributes = kAttrDirectory;
    return FAT_FOUND;
  }
  uint32_t folder = 0;
  std::vector<uint32_t> chain;
  int r = ResolveFolder(*volume, path, path.size() - 1, folder, &chain);
  if (r != FAT_FOUND) return r;
  DirItem item;
  r = FindItem(*volume, folder, path.back(), item, nullptr);
  if (r != FAT_FOUND) return r;
  if (item.info.attributes & kAttrDirectory) {
    // A folder that is one of its own ancestors is damage, not a folder.
    uint32_t c = item.cluster == volume->rootCluster && volume->type == 32 ? 0 : item.cluster;
    if (std::find(chain.begin(), chain.end(), c) != chain.end()) return FAT_BROKEN;
  }
  info = item.info;
  return FAT_FOUND;
}

bool FatList(FatVolume* volume, const FatPath& folder, bool withDots, std::vector<FatEntryInfo>& entries) {
  entries.clear();
  if (volume == nullptr) return false;
  uint32_t cluster = 0;
  std::vector<uint32_t> chain;
  if (ResolveFolder(*volume, folder, folder.size(), cluster, &chain) != FAT_FOUND) return false;
  std::vector<Slot> slots;
  if (!ReadSlots(*volume, cluster, slots)) return false;
  for (const DirItem& item : ParseItems(slots)) {
    if (IsDots(item)) {
      if (withDots && cluster != 0) entries.push_back(item.info);
      continue;
    }
    if (item.info.attributes & kAttrDirectory) {
      uint32_t c = item.cluster == volume->rootCluster && volume->type == 32 ? 0 : item.cluster;
      // A folder that is one of the folders above (or the root) would make every walk endless.
      if (std::find(chain.begin(), chain.end(), c) != chain.end()) continue;
    }
    entries.push_back(item.info);
  }
  return true;
}

FatFile* FatOpen(FatVolume* volume, const FatPath& path, bool write, uint32_t disposition) {
  if (volume == nullptr || path.empty() || disposition < 1 || disposition > 5) return nullptr;
  FatVolume& v = *volume;
  bool creates = disposition == 1 || disposition == 2 || disposition == 4;
  bool truncates = disposition == 2 || disposition == 5;
  if ((write || creates || truncates) && !v.writable) return nullptr;
  uint32_t folder = 0;
  if (ResolveFolder(v, path, path.size() - 1, folder, nullptr) != FAT_FOUND) return nullptr;
  DirItem item;
  std::vector<Slot> slots;
  int r = FindItem(v, folder, path.back(), item, &slots);
  if (r == FAT_BROKEN) return nullptr;
  if (r == FAT_FOUND) {
    if (disposition == 1) return nullptr;
    if (item.info.attributes & kAttrDirectory) return nullptr;
    // DOS refuses to write or truncate a read-only file.
    if ((write || truncates) && (item.info.attributes & kAttrReadOnly)) return nullptr;
    FatFile* f = OpenNode(v, slots[item.shortSlot], write);
    if (truncates && !CutChain(*f, 0)) {
      FatClose(f);
      return nullptr;
    }
    return f;
  }
  if (!creates) return nullptr;
  uint8_t entry[kEntrySize];
  uint8_t blank[11];
  std::memset(blank, ' ', 11);
  FillShortEntry(entry, blank, kAttrArchive, 0, 0);
  Slot placed{};
  if (!AddEntry(v, folder, path.back(), entry, placed)) return nullptr;
  return OpenNode(v, placed, write);
}

int FatRead(FatFile* f, void* buffer, uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (f == nullptr) return 0;
  uint32_t size = f->node->size;
  uint32_t n = f->position >= size ? 0 : std::min(length, size - f->position);
  if (n > 0 && !Transfer(*f, f->position, static_cast<uint8_t*>(buffer), nullptr, n)) return 0;
  f->position += n;
  if (count != nullptr) *count = n;
  return 1;
}

int FatWrite(FatFile* f, const void* buffer, uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (f == nullptr || !f->write || !f->volume->writable) return 0;
  if (length == 0) return 1;
  uint64_t end = static_cast<uint64_t>(f->position) + length;
  if (end > 0xFFFFFFFFu) return 0;
  FatVolume& v = *f->volume;
  FatNode& n = *f->node;
  if (!GrowChain(*f, end)) return 0;
  if (!Transfer(*f, f->position, nullptr, static_cast<const uint8_t*>(buffer), length)) return 0;
  if (end > n.size) n.size = static_cast<uint32_t>(end);
  n.attributes |= kAttrArchive;
  if (!StoreNode(v, n, true)) return 0;
  f->position = static_cast<uint32_t>(end);
  if (count != nullptr) *count = length;
  return 1;
}

uint32_t FatSeek(FatFile* f, int32_t distance, uint32_t method) {
  if (f == nullptr) return kSeekFailed;
  int64_t target;
  switch (method) {
    case 0:
      target = distance;
      break;
    case 1:
      target = static_cast<int64_t>(f->position) + distance;
      break;
    case 2:
      target = static_cast<int64_t>(f->node->size) + distance;
      break;
    default:
      return kSeekFailed;
  }
  if (target < 0 || target > 0xFFFFFFFEll) return kSeekFailed;
  uint32_t size = f->node->size;
  if (static_cast<uint32_t>(target) > size) {
    uint32_t saved = f->position;
    bool wasWrite = f->write;
    f->write = true;  // growing by a seek is the file layer's own act, as on every drive
    bool ok = f->volume->writable && Fill(*f, size, static_cast<uint32_t>(target) - size, 0x30);
    f->write = wasWrite;
    if (!ok) {
      f->position = saved;
      return kSeekFailed;
    }
  }
  f->position = static_cast<uint32_t>(target);
  return f->position;
}

int FatSetEnd(FatFile* f) {
  if (f == nullptr || !f->volume->writable) return 0;
  uint32_t size = f->node->size, position = f->position;
  if (position == size) return 1;
  if (position < size) return CutChain(*f, position) ? 1 : 0;
  bool wasWrite = f->write;
  f->write = true;
  bool ok = Fill(*f, size, position - size, 0x00);
  f->write = wasWrite;
  f->position = position;
  return ok ? 1 : 0;
}

uint32_t FatFileSize(const FatFile* f) { return f != nullptr ? f->node->size : 0; }

void FatClose(FatFile* f) {
  if (f == nullptr) return;
  FatVolume& v = *f->volume;
  if (--f->node->handles == 0) {
    v.nodes.erase(std::remove(v.nodes.begin(), v.nodes.end(), f->node), v.nodes.end());
    delete f->node;
  }
  delete f;
}

// The item a path names in a writable volume, with the directory slots it stands in.
// Returns: false when the volume is missing or read-only, or the path names nothing.
static bool FindWritableItem(FatVolume* volume, const FatPath& path, DirItem& item, std::vector<Slot>& slots) {
  if (volume == nullptr || path.empty() || !volume->writable) return false;
  uint32_t folder = 0;
  if (ResolveFolder(*volume, path, path.size() - 1, folder, nullptr) != FAT_FOUND) return false;
  return FindItem(*volume, folder, path.back(), item, &slots) == FAT_FOUND;
}

int FatDelete(FatVolume* volume, const FatPath& path) {
  DirItem item;
  std::vector<Slot> slots;
  if (!FindWritableItem(volume, path, item, slots)) return 0;
  FatVolume& v = *volume;
  if (item.info.attributes & (kAttrDirectory | kAttrReadOnly)) return 0;
  if (!MarkDeleted(v, slots, item)) return 0;
  FreeChain(v, item.cluster);
  UpdateFsInfo(v);
  // Handles still open on it keep reading nothing new; their entry is gone.
  if (FatNode* n = NodeAt(v, slots[item.shortSlot].sector, slots[item.shortSlot].offset)) {
    n->entrySector = 0xFFFFFFFFu;
    n->cluster = 0;
    n->size = 0;
    ++n->generation;
  }
  return 1;
}

int FatRename(FatVolume* volume, const FatPath& from, const FatPath& to) {
  if (volume == nullptr || from.empty() || to.empty() || !volume->writable) return 0;
  FatVolume& v = *volume;
  uint32_t fromFolder = 0, toFolder = 0;
  std::vector<uint32_t> toChain;
  if (ResolveFolder(v, from, from.size() - 1, fromFolder, nullptr) != FAT_FOUND ||
      ResolveFolder(v, to, to.size() - 1, toFolder, &toChain) != FAT_FOUND)
    return 0;
  DirItem item, existing;
  std::vector<Slot> slots;
  if (FindItem(v, fromFolder, from.back(), item, &slots) != FAT_FOUND) return 0;
  // DOS refuses to rename onto an existing name; only a change of the letter case of one entry is no clash.
  int clash = FindItem(v, toFolder, to.back(), existing, nullptr);
  if (clash == FAT_BROKEN) return 0;
  bool sameEntry = clash == FAT_FOUND && fromFolder == toFolder && existing.shortSlot == item.shortSlot;
  if (clash == FAT_FOUND && !sameEntry) return 0;
  if (sameEntry && existing.info.name == to.back()) return 1;  // nothing changes
  bool folderMoves = (item.info.attributes & kAttrDirectory) && fromFolder != toFolder;
  // A folder never goes below itself.
  if (folderMoves && std::find(toChain.begin(), toChain.end(), item.cluster) != toChain.end()) return 0;
  Slot oldEntry = slots[item.shortSlot];
  // The new entry first, then the old one goes: a failure on the way never loses the file.
  Slot placed{};
  if (!AddEntry(v, toFolder, to.back(), oldEntry.raw, placed)) return 0;
  if (!ReadSlots(v, fromFolder, slots)) return 0;
  for (const DirItem& old : ParseItems(slots)) {
    if (slots[old.shortSlot].sector == oldEntry.sector && slots[old.shortSlot].offset == oldEntry.offset) {
      MarkDeleted(v, slots, old);
      break;
    }
  }
  if (FatNode* n = NodeAt(v, oldEntry.sector, oldEntry.offset)) {
    n->entrySector = placed.sector;
    n->entryOffset = placed.offset;
  }
  if (folderMoves) {
    // The moved folder's ".." names its new parent.
    std::vector<Slot> inner;
    if (ReadSlots(v, item.cluster, inner) && inner.size() > 1 && inner[1].raw[0] == '.' && inner[1].raw[1] == '.') {
      uint32_t parent = toFolder;
      PutWord(inner[1].raw + 20, parent >> 16);
      PutWord(inner[1].raw + 26, parent & 0xFFFF);
      WriteSlot(v, inner[1]);
    }
  }
  return 1;
}

int FatSetAttributes(FatVolume* volume, const FatPath& path, uint32_t attributes) {
  DirItem item;
  std::vector<Slot> slots;
  if (!FindWritableItem(volume, path, item, slots)) return 0;
  FatVolume& v = *volume;
  Slot& e = slots[item.shortSlot];
  e.raw[11] = static_cast<uint8_t>((e.raw[11] & (kAttrDirectory | kAttrVolume)) | (attributes & 0x27));
  if (FatNode* n = NodeAt(v, e.sector, e.offset)) n->attributes = e.raw[11];
  return WriteSlot(v, e) ? 1 : 0;
}

int FatSetDateStamp(FatVolume* volume, const FatPath& path, uint16_t date, uint16_t time) {
  DirItem item;
  std::vector<Slot> slots;
  if (!FindWritableItem(volume, path, item, slots)) return 0;
  FatVolume& v = *volume;
  Slot& e = slots[item.shortSlot];
  PutWord(e.raw + 22, time);
  PutWord(e.raw + 24, date);
  return WriteSlot(v, e) ? 1 : 0;
}

int FatMakeFolder(FatVolume* volume, const FatPath& path) {
  if (volume == nullptr || path.empty() || !volume->writable) return 0;
  FatVolume& v = *volume;
  uint32_t parent = 0;
  if (ResolveFolder(v, path, path.size() - 1, parent, nullptr) != FAT_FOUND) return 0;
  DirItem item;
  if (FindItem(v, parent, path.back(), item, nullptr) != FAT_MISSING) return 0;
  uint32_t c = AllocateCluster(v);
  if (c == 0) return 0;
  if (!ZeroCluster(v, c)) {
    FreeChain(v, c);
    UpdateFsInfo(v);
    return 0;
  }
  uint8_t dot[kEntrySize], dotdot[kEntrySize], name[11];
  std::memset(name, ' ', 11);
  name[0] = '.';
  FillShortEntry(dot, name, kAttrDirectory, c, 0);
  name[1] = '.';
  FillShortEntry(dotdot, name, kAttrDirectory, parent, 0);
  std::vector<uint8_t> first(v.bytesPerSector, 0);
  std::memcpy(first.data(), dot, kEntrySize);
  std::memcpy(first.data() + kEntrySize, dotdot, kEntrySize);
  uint8_t entry[kEntrySize];
  FillShortEntry(entry, name, kAttrDirectory, c, 0);
  Slot placed{};
  if (!WriteSectors(v, ClusterSector(v, c), 1, first.data()) || !AddEntry(v, parent, path.back(), entry, placed)) {
    FreeChain(v, c);
    UpdateFsInfo(v);
    return 0;
  }
  UpdateFsInfo(v);
  return 1;
}

int FatFreeSpace(FatVolume* volume, uint32_t& sectorsPerCluster, uint32_t& freeClusters, uint32_t& totalClusters) {
  if (volume == nullptr || !CountFree(*volume)) return 0;
  sectorsPerCluster = volume->clusterBytes / 512;
  freeClusters = volume->freeCount;
  totalClusters = volume->clusterCount;
  return 1;
}
