// Writes a base file from a parsed definition: resolves procedure labels and names, builds the
// names block, the record and object-code blocks, and lays out header, blocks and block table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/base_definition.h"

namespace zorbase {

// Builds the bytes of an unsigned .qbc. Every module must have its bytes filled (inline, or read
// by the caller from its object path). Returns true, or false with error naming the definition
// line at fault (unknown procedure label, bad name, module that is not an i386 COFF object).
bool WriteBase(const BaseDefinition& def, const std::string& sourceName, std::vector<uint8_t>& out,
               std::string& error);

// Packs one block the way the reader expects it: LZ-compressed, then position-masked.
std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& data);

}  // namespace zorbase
