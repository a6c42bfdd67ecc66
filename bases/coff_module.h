// One COFF i386 object module taken apart and checked: every table and every piece of raw data the
// linker will touch is proved to lie inside the module before anything is read from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bases/coff_format.h"

// A checked view of a module inside its image; all pointers point into the image.
struct CoffModule {
  const uint8_t* image = nullptr;
  size_t size = 0;
  const coff::FileHeader* header = nullptr;
  const coff::SectionHeader* sections = nullptr;  // header->NumberOfSections entries
  const coff::Symbol* symbols = nullptr;          // header->NumberOfSymbols entries
  const char* strings = nullptr;                  // string table (its 4-byte size word first), or null
  uint32_t stringsSize = 0;                       // bytes of the string table, size word included
};

// Results of OpenCoffModule.
enum CoffStatus {
  COFF_OK = 0,
  COFF_TOO_SHORT,             // shorter than the file header
  COFF_NOT_I386,              // Machine is not 0x14C
  COFF_SECTIONS_OUTSIDE,      // section table runs past the module
  COFF_SYMBOLS_OUTSIDE,       // symbol table runs past the module
  COFF_STRINGS_OUTSIDE,       // string table size word or text runs past the module
  COFF_SECTION_DATA_OUTSIDE,  // raw data of a linked section runs past the module
  COFF_RELOCATIONS_OUTSIDE,   // relocation table of a linked section runs past the module
  COFF_SECTION_TOO_LARGE,     // a section asks for more memory than any base module may use
};

// Largest section the linker allocates; a corrupt size must not make it ask the host for gigabytes.
constexpr uint32_t kMaxSectionSize = 16u << 20;
// Longest symbol name the linker handles (longer names are refused as symbol errors).
constexpr size_t kMaxSymbolName = 255;

// Checks the module image[0..size) and fills *out.
// Returns COFF_OK or one of the CoffStatus codes above.
int OpenCoffModule(const uint8_t* image, size_t size, CoffModule* out);
// Text for a CoffStatus code, for diagnostics ("symbol table outside the module").
const char* CoffStatusText(int status);
// Linker-directive and debug sections (names starting ".drect" or ".debug") get no memory.
bool IsSkippedSection(const coff::SectionHeader& section);
// Writes the zero-terminated name of a symbol into out (kMaxSymbolName + 1 bytes).
// Returns false when a long name lies outside the string table, is unterminated or too long.
bool SymbolName(const CoffModule& module, const coff::Symbol& symbol, char out[kMaxSymbolName + 1]);
// The relocation table of a section (checked by OpenCoffModule for sections that get memory).
const coff::Relocation* SectionRelocations(const CoffModule& module, int sectionIndex);
