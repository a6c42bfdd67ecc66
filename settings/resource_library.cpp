// Reader of the parts of a Portable Executable that localisation uses: the headers that lead to
// the resource directory, and the three resource types below it.
#include "settings/resource_library.h"

#include <new>

namespace {

// Bounds-checked little-endian reads of the file.
class FileView {
 public:
  FileView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8)); }
  uint32_t U32(uint64_t offset) const {
    return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
           (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNamedEntryBit = 0x80000000u;

// The section that holds the resource table: virtual addresses inside it become file offsets.
struct Section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
};

class LibraryParser {
 public:
  LibraryParser(const uint8_t* data, size_t size) : file_(data, size) {}

  int Parse(bool wantMenus, ResourceLibrary* library) {
    int status = FindResourceSection();
    if (status != LIBRARY_OK) return status;
    uint32_t strings = 0, raw = 0, menus = 0;
    status = FindType(RESOURCE_STRING_TABLE, &strings, LIBRARY_NO_STRINGS);
    if (status != LIBRARY_OK) return status;
    status = FindType(RESOURCE_RAW_DATA, &raw, LIBRARY_NO_RAW_DATA);
    if (status != LIBRARY_OK) return status;
    if (wantMenus) {
      status = FindType(RESOURCE_MENU, &menus, LIBRARY_NO_MENUS);
      if (status != LIBRARY_OK) return status;
    }
    try {
      if ((status = ReadStringTables(strings, library)) != LIBRARY_OK) return status;
      if ((status = ReadCharacterTable(raw, library)) != LIBRARY_OK) return status;
      if (wantMenus && (status = ReadMenus(menus, library)) != LIBRARY_OK) return status;
    } catch (const std::bad_alloc&) {
      return LIBRARY_NO_MEMORY;
    }
    return LIBRARY_OK;
  }

 private:
  // The DOS header, the PE header, data directory 2 and the section that holds it.
  int FindResourceSection() {
    if (!file_.Has(0, 64) || file_.U16(0) != 0x5A4D) return LIBRARY_NOT_PE;
    if (file_.U16(0x18) < 64) return LIBRARY_NOT_PE;  // relocation table below 64: an old-style program
    const uint32_t pe = file_.U32(60);
    if (!file_.Has(pe, 24) || file_.U32(pe) != 0x00004550) return LIBRARY_NOT_PE;
    const uint64_t coff = static_cast<uint64_t>(pe) + 4;
    const uint16_t sectionCount = file_.U16(coff + 2);
    const uint16_t optionalSize = file_.U16(coff + 16);
    const uint64_t optional = coff + 20;
    if (!file_.Has(optional, optionalSize) || optionalSize < 2) return LIBRARY_DAMAGED;
    uint64_t directories = 0, directoryCountAt = 0;
    switch (file_.U16(optional)) {
      case 0x10B: directoryCountAt = optional + 92; directories = optional + 96; break;    // PE32
      case 0x20B: directoryCountAt = optional + 108; directories = optional + 112; break;  // PE32+
      default: return LIBRARY_NOT_PE;
    }
    const uint64_t resourceEntry = directories + 2 * 8;
    if (resourceEntry + 8 > optional + optionalSize || file_.U32(directoryCountAt) < 3) return LIBRARY_NO_RESOURCES;
    const uint32_t resourceRva = file_.U32(resourceEntry);
    if (resourceRva == 0 || file_.U32(resourceEntry + 4) == 0) return LIBRARY_NO_RESOURCES;
    const uint64_t sections = optional + optionalSize;
    if (!file_.Has(sections, static_cast<uint64_t>(sectionCount) * 40)) return LIBRARY_DAMAGED;
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const uint64_t s = sections + static_cast<uint64_t>(i) * 40;
      Section section{file_.U32(s + 12), file_.U32(s + 8), file_.U32(s + 20), file_.U32(s + 16)};
      const uint64_t span = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
      if (resourceRva < section.virtualAddress || resourceRva - section.virtualAddress >= span) continue;
      // Only the part of the section that the file holds can be read.
      if (!file_.Has(section.rawOffset, section.rawSize)) return LIBRARY_DAMAGED;
      section_ = section;
      uint64_t root = 0;
      if (!ToFile(resourceRva, 16, &root)) return LIBRARY_DAMAGED;
      rootRva_ = resourceRva;
      return LIBRARY_OK;
    }
    return LIBRARY_NO_RESOURCES;
  }

  // File offset of length bytes at a virtual address inside the resource section's raw data.
  bool ToFile(uint32_t rva, uint64_t length, uint64_t* offset) const {
    if (rva < section_.virtualAddress) return false;
    const uint64_t inSection = rva - section_.virtualAddress;
    if (inSection > section_.rawSize || length > section_.rawSize - inSection) return false;
    *offset = section_.rawOffset + inSection;
    return true;
  }

  // File offset of length bytes at an offset relative to the resource directory's start.
  bool DirectoryBytes(uint32_t relative, uint64_t length, uint64_t* offset) const {
    const uint64_t rva = static_cast<uint64_t>(rootRva_) + relative;
    if (rva > 0xFFFFFFFFu) return false;
    return ToFile(static_cast<uint32_t>(rva), length, offset);
  }

  // The entries of the directory at a relative offset: file offset of the first and their count.
  bool Entries(uint32_t relative, uint64_t* first, uint32_t* count) const {
    uint64_t header = 0;
    if (!DirectoryBytes(relative, 16, &header)) return false;
    *count = static_cast<uint32_t>(file_.U16(header + 12)) + file_.U16(header + 14);
    uint64_t entries = 0;
    if (!DirectoryBytes(relative + 16, static_cast<uint64_t>(*count) * 8, &entries)) return false;
    *first = entries;
    return true;
  }

  // The subdirectory of a numeric root type. A missing type answers missing; a type that is not a
  // subdirectory is a damaged file.
  int FindType(uint32_t type, uint32_t* subdirectory, int missing) const {
    uint64_t first = 0;
    uint32_t count = 0;
    if (!Entries(0, &first, &count)) return LIBRARY_DAMAGED;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t e = first + static_cast<uint64_t>(i) * 8;
      if (file_.U32(e) != type) continue;
      const uint32_t target = file_.U32(e + 4);
      if (!(target & kSubdirectoryBit)) return LIBRARY_DAMAGED;
      *subdirectory = target & ~kSubdirectoryBit;
      return LIBRARY_OK;
    }
    return missing;
  }

  // The first language's data of the resource whose directory entry is at e: its block in the file.
  bool FirstLanguage(uint64_t e, ResourceBlock* block) const {
    const uint32_t target = file_.U32(e + 4);
    if (!(target & kSubdirectoryBit)) return false;
    uint64_t first = 0;
    uint32_t count = 0;
    if (!Entries(target & ~kSubdirectoryBit, &first, &count) || count == 0) return false;
    const uint32_t dataEntry = file_.U32(first + 4);
    if (dataEntry & kSubdirectoryBit) return false;
    uint64_t data = 0;
    if (!DirectoryBytes(dataEntry, 16, &data)) return false;
    const uint32_t size = file_.U32(data + 4);
    uint64_t offset = 0;
    if (!ToFile(file_.U32(data), size, &offset)) return false;
    *block = ResourceBlock{static_cast<uint32_t>(offset), size};
    return true;
  }

  int ReadStringTables(uint32_t directory, ResourceLibrary* library) const {
    uint64_t first = 0;
    uint32_t count = 0;
    if (!Entries(directory, &first, &count)) return LIBRARY_DAMAGED;
    std::vector<bool> seen(0x10000, false);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t e = first + static_cast<uint64_t>(i) * 8;
      const uint32_t name = file_.U32(e);
      if (name & kNamedEntryBit) continue;  // string tables are numbered; a named one holds no ids
      ResourceBlock block{0, 0};
      if (!FirstLanguage(e, &block)) return LIBRARY_DAMAGED;
      if (name == 0) continue;  // block 0 would hold the ids -16 .. -1
      uint64_t at = block.offset;
      const uint64_t end = static_cast<uint64_t>(block.offset) + block.size;
      for (uint32_t k = 0; k < 16; ++k) {
        if (at + 2 > end) return LIBRARY_DAMAGED;
        const uint16_t length = file_.U16(at);
        at += 2;
        if (at + 2ull * length > end) return LIBRARY_DAMAGED;
        const uint16_t id = static_cast<uint16_t>(16 * (name - 1) + k);
        if (length != 0 && !seen[id]) {
          seen[id] = true;
          library->texts.push_back(ResourceLibrary::Text{id, static_cast<uint32_t>(at), length});
        }
        at += 2ull * length;
      }
    }
    return LIBRARY_OK;
  }

  int ReadCharacterTable(uint32_t directory, ResourceLibrary* library) const {
    uint64_t first = 0;
    uint32_t count = 0;
    if (!Entries(directory, &first, &count)) return LIBRARY_DAMAGED;
    bool found = false;
    ResourceBlock table{0, 0};
    for (uint32_t i = 0; i < count; ++i) {
      ResourceBlock block{0, 0};
      if (!FirstLanguage(first + static_cast<uint64_t>(i) * 8, &block)) return LIBRARY_DAMAGED;
      if (block.size > 1) {
        table = block;
        found = true;
      }
    }
    if (!found) return LIBRARY_NO_RAW_DATA;
    library->tableBlock = file_.U16(table.offset);
    if (library->tableBlock & 0xFF) return LIBRARY_BAD_TABLE;
    library->table = ResourceBlock{table.offset + 2, table.size - 2};
    return LIBRARY_OK;
  }

  int ReadMenus(uint32_t directory, ResourceLibrary* library) const {
    uint64_t first = 0;
    uint32_t count = 0;
    if (!Entries(directory, &first, &count)) return LIBRARY_DAMAGED;
    for (uint32_t i = 0; i < count; ++i) {
      ResourceBlock block{0, 0};
      if (!FirstLanguage(first + static_cast<uint64_t>(i) * 8, &block)) return LIBRARY_DAMAGED;
      library->menus.push_back(block);
    }
    return LIBRARY_OK;
  }

  FileView file_;
  Section section_{0, 0, 0, 0};
  uint32_t rootRva_ = 0;  // virtual address of the root resource directory
};

}  // namespace

int ParseResourceLibrary(const uint8_t* data, size_t size, bool wantMenus, ResourceLibrary* library) {
  *library = ResourceLibrary();
  LibraryParser parser(data, size);
  const int status = parser.Parse(wantMenus, library);
  if (status != LIBRARY_OK) *library = ResourceLibrary();
  return status;
}

uint8_t ConvertLibraryCharacter(const uint8_t* data, const ResourceLibrary& library, uint16_t c) {
  const uint8_t low = static_cast<uint8_t>(c & 0xFF);
  if ((c >> 8) == (library.tableBlock >> 8) && low < library.table.size) return data[library.table.offset + low];
  return low;
}
