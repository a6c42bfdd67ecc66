// Fuzz target of the module parser: any byte string is either refused or yields tables whose every
// entry (section data, relocations, symbol names) can be read inside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bases/coff_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the module is caught by the address sanitizer.
  std::vector<uint8_t> image(data, data + size);
  CoffModule coff;
  if (OpenCoffModule(image.data(), image.size(), &coff) != COFF_OK) return 0;
  volatile uint32_t sink = 0;
  for (int i = 0; i < coff.header->NumberOfSections; ++i) {
    const coff::SectionHeader& s = coff.sections[i];
    if (IsSkippedSection(s)) continue;
    if (s.PointerToRawData && s.SizeOfRawData) sink = sink + coff.image[s.PointerToRawData + s.SizeOfRawData - 1];
    const coff::Relocation* rel = SectionRelocations(coff, i);
    for (uint32_t r = 0; r < s.NumberOfRelocations; ++r) sink = sink + rel[r].SymbolTableIndex + rel[r].Type;
  }
  char name[kMaxSymbolName + 1];
  for (uint32_t i = 0; i < coff.header->NumberOfSymbols; ++i)
    if (SymbolName(coff, coff.symbols[i], name)) sink = sink + static_cast<uint32_t>(std::strlen(name));
  return 0;
}
