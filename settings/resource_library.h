// A resource-only Windows library (Portable Executable) read as data: its string tables, its
// character table (the last raw-data resource) and, for the shell, its menus. Nothing in it is run.
// Parsed as hostile data: every offset and length is checked against the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Resource types that are read.
constexpr uint32_t RESOURCE_MENU = 4;
constexpr uint32_t RESOURCE_STRING_TABLE = 6;
constexpr uint32_t RESOURCE_RAW_DATA = 10;

// One block of the file: offset and length, both inside the file.
struct ResourceBlock {
  uint32_t offset;
  uint32_t size;
};

struct ResourceLibrary {
  // The string-table messages: id, and its 16-bit characters as offset and count in the file.
  struct Text {
    uint16_t id;
    uint32_t offset;  // of the first character
    uint32_t length;  // in characters
  };
  std::vector<Text> texts;          // in directory order; an id met again keeps its first text
  std::vector<ResourceBlock> menus;  // every menu resource's first language, in directory order
  uint16_t tableBlock = 0;           // high byte: the character block the table converts
  ResourceBlock table{0, 0};         // the conversion bytes
};

// Results of ParseResourceLibrary.
constexpr int LIBRARY_OK = 0;
constexpr int LIBRARY_NOT_PE = -1;          // no MZ header with a new-style executable, no PE header
constexpr int LIBRARY_NO_RESOURCES = -2;    // no resource table, or none inside a section
constexpr int LIBRARY_DAMAGED = -3;         // an offset or length outside the file or its section
constexpr int LIBRARY_NO_STRINGS = -4;      // no string-table directory
constexpr int LIBRARY_NO_RAW_DATA = -5;     // no raw-data directory, or no raw-data resource of 2 bytes or more
constexpr int LIBRARY_BAD_TABLE = -6;       // the character table's block value has a low byte
constexpr int LIBRARY_NO_MENUS = -7;        // menus wanted and no menu directory
constexpr int LIBRARY_NO_MEMORY = -8;

// Finds what the programs read in a library held in memory (data stays owned by the caller and
// must outlive *library). wantMenus: the menu directory is required and read (the shell).
int ParseResourceLibrary(const uint8_t* data, size_t size, bool wantMenus, ResourceLibrary* library);

// The code-page byte of a 16-bit library character through the library's character table.
uint8_t ConvertLibraryCharacter(const uint8_t* data, const ResourceLibrary& library, uint16_t c);

// The 16-bit little-endian word at offset (the caller has checked the range).
inline uint16_t LibraryWord(const uint8_t* data, uint32_t offset) {
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}
