// Taking a COFF module apart: bounds of the header, the section, symbol and string tables, and the
// raw data and relocations of each section the linker will place.
#include "bases/coff_module.h"

#include <cstring>

namespace {

// True when [offset, offset + length) lies inside a module of the given size (no wrap-around).
bool Inside(uint64_t offset, uint64_t length, size_t size) { return offset <= size && length <= size - offset; }

}  // namespace

// Only the first six bytes are compared, so a longer name such as ".debug$S" matches too, and a
// name that fills all eight bytes needs no terminator. The linker asks the same question when it
// places sections, so what goes unchecked here also gets no memory.
bool IsSkippedSection(const coff::SectionHeader& section) {
  return std::memcmp(section.Name, ".drect", 6) == 0 || std::memcmp(section.Name, ".debug", 6) == 0;
}

// The view is cleared first and filled only after the last check, so on failure every pointer in
// *out stays null.
int OpenCoffModule(const uint8_t* image, size_t size, CoffModule* out) {
  *out = CoffModule{};
  if (!image || size < sizeof(coff::FileHeader)) return COFF_TOO_SHORT;
  const auto* header = reinterpret_cast<const coff::FileHeader*>(image);
  if (header->Machine != coff::kMachineI386) return COFF_NOT_I386;

  // With no optional header the table starts at 20, so two sections need 20 + 2 * 40 = 100 bytes.
  uint64_t sectionTable = sizeof(coff::FileHeader) + uint64_t(header->SizeOfOptionalHeader);
  if (!Inside(sectionTable, uint64_t(header->NumberOfSections) * sizeof(coff::SectionHeader), size))
    return COFF_SECTIONS_OUTSIDE;
  const auto* sections = reinterpret_cast<const coff::SectionHeader*>(image + sectionTable);

  // The product needs 64 bits: 0x10000000 symbols of 18 bytes make 0x120000000, which would wrap
  // to 0x20000000 in 32 bits and could pass the bounds check.
  uint64_t symbolBytes = uint64_t(header->NumberOfSymbols) * sizeof(coff::Symbol);
  if (header->NumberOfSymbols && !Inside(header->PointerToSymbolTable, symbolBytes, size))
    return COFF_SYMBOLS_OUTSIDE;

  const char* strings = nullptr;
  uint32_t stringsSize = 0;
  if (header->NumberOfSymbols) {
    // The string table has no pointer of its own; it starts right after the last symbol record.
    // Ten symbols at 200 put it at 380.
    uint64_t stringTable = header->PointerToSymbolTable + symbolBytes;
    // A module may end with its symbol table; then there are no long names.
    if (stringTable < size) {
      if (!Inside(stringTable, 4, size)) return COFF_STRINGS_OUTSIDE;
      std::memcpy(&stringsSize, image + stringTable, 4);
      // The size counts its own four bytes, so with 4 SymbolName refuses every long name.
      if (stringsSize < 4) stringsSize = 4;  // an empty table may store 0
      if (!Inside(stringTable, stringsSize, size)) return COFF_STRINGS_OUTSIDE;
      strings = reinterpret_cast<const char*>(image + stringTable);
    }
  }

  for (int i = 0; i < header->NumberOfSections; ++i) {
    const coff::SectionHeader& s = sections[i];
    // Skipping comes before the checks, so bad pointers in a debug section don't fail the module.
    if (IsSkippedSection(s)) continue;
    // The size is capped even without raw data, because the linker still allocates and fills that
    // many bytes.
    if (s.SizeOfRawData > kMaxSectionSize) return COFF_SECTION_TOO_LARGE;
    if (s.PointerToRawData && !Inside(s.PointerToRawData, s.SizeOfRawData, size)) return COFF_SECTION_DATA_OUTSIDE;
    if (s.NumberOfRelocations &&
        !Inside(s.PointerToRelocations, uint64_t(s.NumberOfRelocations) * sizeof(coff::Relocation), size))
      return COFF_RELOCATIONS_OUTSIDE;
  }

  out->image = image;
  out->size = size;
  out->header = header;
  out->sections = sections;
  out->symbols = header->NumberOfSymbols ? reinterpret_cast<const coff::Symbol*>(image + header->PointerToSymbolTable)
                                         : nullptr;
  out->strings = strings;
  out->stringsSize = stringsSize;
  return COFF_OK;
}

const char* CoffStatusText(int status) {
  switch (status) {
    case COFF_OK: return "ok";
    case COFF_TOO_SHORT: return "module shorter than its file header";
    case COFF_NOT_I386: return "module is not i386 object code";
    case COFF_SECTIONS_OUTSIDE: return "section table outside the module";
    case COFF_SYMBOLS_OUTSIDE: return "symbol table outside the module";
    case COFF_STRINGS_OUTSIDE: return "string table outside the module";
    case COFF_SECTION_DATA_OUTSIDE: return "section data outside the module";
    case COFF_RELOCATIONS_OUTSIDE: return "relocation table outside the module";
    case COFF_SECTION_TOO_LARGE: return "section too large";
  }
  return "unknown module fault";
}

bool SymbolName(const CoffModule& module, const coff::Symbol& symbol, char out[kMaxSymbolName + 1]) {
  // A short name may use all eight bytes with no zero, so the terminator goes in out[8].
  if (symbol.Name.Long.Zeroes != 0) {
    std::memcpy(out, symbol.Name.ShortName, coff::kShortNameSize);
    out[coff::kShortNameSize] = 0;
    return true;
  }
  // Offsets count from the size word, so the first possible name is at 4.
  uint32_t offset = symbol.Name.Long.Offset;
  out[0] = 0;
  if (!module.strings || offset < 4 || offset >= module.stringsSize) return false;
  const char* name = module.strings + offset;
  size_t room = module.stringsSize - offset;
  // The search stops at the table's end: size 20 and offset 12 leave 8 bytes to look in.
  const void* end = std::memchr(name, 0, room);
  if (!end) return false;
  size_t len = static_cast<size_t>(static_cast<const char*>(end) - name);
  // A name of 255 characters and its zero exactly fill out.
  if (len > kMaxSymbolName) return false;
  std::memcpy(out, name, len + 1);
  return true;
}

// The index is 0-based and not checked here; it must be below NumberOfSections.
const coff::Relocation* SectionRelocations(const CoffModule& module, int sectionIndex) {
  // Without relocations the pointer field means nothing and may lie anywhere: form no address from it.
  if (module.sections[sectionIndex].NumberOfRelocations == 0) return nullptr;
  return reinterpret_cast<const coff::Relocation*>(module.image + module.sections[sectionIndex].PointerToRelocations);
}
