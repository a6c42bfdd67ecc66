// The parts of the COFF i386 object format that base modules use, as exact packed records: file
// header, section header, symbol and relocation, with the constants the linker tests.
#pragma once
#include <cstddef>
#include <cstdint>

namespace coff {

constexpr uint16_t kMachineI386 = 0x14C;
constexpr size_t kShortNameSize = 8;

// Relocation types of the i386 format that the linker applies.
constexpr uint16_t kRelocDir32 = 6;    // 32-bit address
constexpr uint16_t kRelocDir32NB = 7;  // 32-bit address without image base (the same for us)
constexpr uint16_t kRelocRel32 = 20;   // 32-bit displacement from the end of the word

// Symbol type bit that marks a function.
constexpr uint16_t kTypeFunction = 0x20;
// Storage-class bits of symbols the linker passes over (file names, section and function markers).
constexpr uint8_t kStorageSkipBits = 0x20 | 0x40;

// Section characteristics that mark code.
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;

#pragma pack(push, 1)

struct FileHeader {
  uint16_t Machine;               // 0x14C for i386
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;  // from the start of the module
  uint32_t NumberOfSymbols;       // symbol records, auxiliary records included
  uint16_t SizeOfOptionalHeader;  // skipped: section headers follow it
  uint16_t Characteristics;
};

struct SectionHeader {
  char Name[kShortNameSize];      // zero-padded, not always zero-terminated
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;      // 0: no raw data (filled with 0x30 by the linker)
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};

struct Symbol {
  union {
    char ShortName[kShortNameSize];  // used when the first four bytes are not all zero
    struct {
      uint32_t Zeroes;               // 0: the name is in the string table
      uint32_t Offset;               // offset into the string table (its size word included)
    } Long;
  } Name;
  uint32_t Value;
  int16_t SectionNumber;             // 1-based; 0 undefined; negative: absolute or debug
  uint16_t Type;
  uint8_t StorageClass;
  uint8_t NumberOfAuxSymbols;
};

struct Relocation {
  uint32_t VirtualAddress;           // offset of the word inside its section
  uint32_t SymbolTableIndex;
  uint16_t Type;
};

#pragma pack(pop)

static_assert(sizeof(FileHeader) == 20, "COFF file header is 20 bytes");
static_assert(offsetof(FileHeader, Machine) == 0 && offsetof(FileHeader, NumberOfSections) == 2 &&
                  offsetof(FileHeader, TimeDateStamp) == 4 && offsetof(FileHeader, PointerToSymbolTable) == 8 &&
                  offsetof(FileHeader, NumberOfSymbols) == 12 && offsetof(FileHeader, SizeOfOptionalHeader) == 16 &&
                  offsetof(FileHeader, Characteristics) == 18,
              "COFF file header layout");
static_assert(sizeof(SectionHeader) == 40, "COFF section header is 40 bytes");
static_assert(offsetof(SectionHeader, Name) == 0 && offsetof(SectionHeader, VirtualSize) == 8 &&
                  offsetof(SectionHeader, VirtualAddress) == 12 && offsetof(SectionHeader, SizeOfRawData) == 16 &&
                  offsetof(SectionHeader, PointerToRawData) == 20 &&
                  offsetof(SectionHeader, PointerToRelocations) == 24 &&
                  offsetof(SectionHeader, PointerToLinenumbers) == 28 &&
                  offsetof(SectionHeader, NumberOfRelocations) == 32 &&
                  offsetof(SectionHeader, NumberOfLinenumbers) == 34 && offsetof(SectionHeader, Characteristics) == 36,
              "COFF section header layout");
static_assert(sizeof(Symbol) == 18, "COFF symbol record is 18 bytes");
static_assert(offsetof(Symbol, Name) == 0 && offsetof(Symbol, Value) == 8 && offsetof(Symbol, SectionNumber) == 12 &&
                  offsetof(Symbol, Type) == 14 && offsetof(Symbol, StorageClass) == 16 &&
                  offsetof(Symbol, NumberOfAuxSymbols) == 17,
              "COFF symbol layout");
static_assert(sizeof(Relocation) == 10, "COFF relocation is 10 bytes");
static_assert(offsetof(Relocation, VirtualAddress) == 0 && offsetof(Relocation, SymbolTableIndex) == 4 &&
                  offsetof(Relocation, Type) == 8,
              "COFF relocation layout");

}  // namespace coff
