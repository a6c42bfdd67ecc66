// The text definition of a base: its records with their checks stated as bytes at work-area
// offsets, their names, and the object modules their procedures live in. The format is described
// in docs/bases.md. Parsing turns each record into its exact on-disk bytes; the base writer then
// resolves procedure labels and names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbase {

// One object module of the definition: its record type, the label records call it by, and either
// a path of a compiled COFF object (relative to the definition) or its bytes given inline.
struct ModuleDef {
  int type = -1;
  std::string label;
  std::string objectPath;
  std::vector<uint8_t> bytes;  // inline bytes, or filled by the caller from objectPath
  int line = 0;
};

// One record: its type, its image with every computed field set (name and procedure still to be
// resolved), the name and the procedure reference.
struct RecordDef {
  int type = -1;
  std::vector<uint8_t> image;  // kRecordSize[type] bytes; type 0: the raw bytes
  std::string name;            // empty for types 0 and 1
  std::string procedure;       // "" none, a module label, or a decimal/hex module index
  int line = 0;
};

struct BaseDefinition {
  uint16_t year = 2000, month = 1, day = 1;
  bool pack = true;             // compress and mask every block
  uint32_t headerOffset = 64;   // 64, 128 or 144
  std::vector<ModuleDef> modules;
  std::vector<RecordDef> records;
};

// Parses definition text; sourceName prefixes every error ("demo.def:12: ...").
// Returns true, or false with error set to the first problem found.
bool ParseBaseDefinition(const std::string& text, const std::string& sourceName,
                         BaseDefinition& def, std::string& error);

// Parses a byte list: hex byte tokens ("E9", "0x1F") and quoted text with \\ \" \n \r \t \0 \xNN
// escapes; with allowWild, "??" gives a byte that does not count (its entry in wild is 1).
bool ParseByteList(const std::string& text, std::vector<uint8_t>& bytes, std::vector<uint8_t>* wild,
                   std::string& error);

}  // namespace zorbase
