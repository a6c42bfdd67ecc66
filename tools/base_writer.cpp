// The base writer. Layout of what it writes: a 64-byte leading text area, the header at the
// chosen offset, the blocks (object code per type, records per type, names), the block table last.
#include "tools/base_writer.h"

#include <cstring>

#include "bases/base_format.h"
#include "bases/check_sum.h"
#include "bases/lz_decode.h"
#include "bases/names_block.h"
#include "tools/lz_encode.h"

namespace zorbase {

namespace {

// Turns a parsed definition into the bytes of a base, all in memory. WriteBase builds the names
// text first, because records store offsets into it, then completes the record images, gathers the
// object code and lays out the blocks. A record's procedure is an index among the modules of its
// own type, so ResolveProcedure and the object-code loop must go through def.modules in the same
// order. The header is filled in last, once the position of the block table is known.
constexpr uint16_t kCoffMachineI386 = 0x14C;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr char kLeadingText[] = "ZOR antiviral base\r\n\x1A";
constexpr char kFormatTag[] = "ZORBASE1";

void Append(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string At(const std::string& source, int line) { return source + ":" + std::to_string(line) + ": "; }

// Resolves a procedure reference to an index into the module list of the record's type.
bool ResolveProcedure(const BaseDefinition& def, const RecordDef& r, const std::string& source,
                      uint16_t& index, std::string& error) {
  index = kNoProcedure;
  if (r.procedure.empty()) return true;
  uint32_t position = 0;
  for (const ModuleDef& m : def.modules) {
    // Positions count only modules of the record's type: with module types 3, 4, 3 the third
    // module has index 1.
    if (m.type != r.type) continue;
    if (m.label == r.procedure) {
      index = static_cast<uint16_t>(position);
      return true;
    }
    ++position;
  }
  // A number names a module index directly (it need not exist: the engine then skips the call).
  char* end = nullptr;
  // Labels were tried first, so a module labelled "2" wins over index 2. Base 0 takes the radix
  // from the prefix, so "0x10" is 16.
  unsigned long n = std::strtoul(r.procedure.c_str(), &end, 0);
  // The whole text must be a number, and kNoProcedure itself is refused because it marks a record
  // without a procedure.
  if (end && *end == '\0' && n < kNoProcedure) {
    index = static_cast<uint16_t>(n);
    return true;
  }
  error = At(source, r.line) + "no module labelled \"" + r.procedure + "\" for this record type";
  return false;
}

// A result of -1 tells WriteBase that the type has no procedure field, which makes any reference
// in such a record an error.
int ProcedureFieldOffset(int type) {
  switch (type) {
    case kTypeJump: return offsetof(JumpRecord, procedure);
    case kTypeMemory: return offsetof(MemoryRecord, procedure);
    case kTypeSector: return offsetof(SectorRecord, procedure);
    case kTypeFile: return offsetof(FileRecord, procedure);
    case kTypeAnalyser: case kTypePacker: case kTypeArchive: return offsetof(ShortRecord, procedure);
  }
  return -1;
}

// Holds a block's content unpacked until layout, when its offset, stored size and checksum become
// known.
struct PendingBlock {
  uint16_t kind;
  uint16_t type;
  uint32_t count;
  std::vector<uint8_t> data;
};

}  // namespace

std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packed = LzEncode(data.data(), static_cast<uint32_t>(data.size()));
  TogglePositionMask(packed.data(), static_cast<uint32_t>(packed.size()));
  return packed;
}

bool WriteBase(const BaseDefinition& def, const std::string& source, std::vector<uint8_t>& out,
               std::string& error) {
  // Names: every named record in definition order, compressed against the line before.
  std::vector<std::string> names;
  for (const RecordDef& r : def.records) {
    // The same test decides below which records take an offset, so nameIndex stays in step with
    // this list.
    if (kNameFieldOffset[r.type] >= 0) names.push_back(r.name);
  }
  std::string namesText, why;
  std::vector<uint32_t> nameOffsets;
  uint32_t namesLines = 0;
  if (!WriteNamesBlock(names, namesText, nameOffsets, namesLines, why)) {
    error = source + ": " + why;
    return false;
  }

  // Records per type, with their procedures and name offsets filled in.
  std::vector<PendingBlock> blocks;
  std::vector<uint8_t> recordData[kRecordTypeCount];
  uint32_t recordCount[kRecordTypeCount] = {};
  size_t nameIndex = 0;
  for (const RecordDef& r : def.records) {
    std::vector<uint8_t> image = r.image;
    int procAt = ProcedureFieldOffset(r.type);
    if (procAt >= 0) {
      uint16_t index;
      if (!ResolveProcedure(def, r, source, index, error)) return false;
      image[procAt] = static_cast<uint8_t>(index);
      image[procAt + 1] = static_cast<uint8_t>(index >> 8);
    } else if (!r.procedure.empty()) {
      error = At(source, r.line) + "this record type has no procedure";
      return false;
    }
    if (kNameFieldOffset[r.type] >= 0) {
      uint32_t offset = nameOffsets[nameIndex++];
      // Copied bytewise because the field's place in a byte image need not be aligned for a 32-bit
      // store.
      std::memcpy(image.data() + kNameFieldOffset[r.type], &offset, 4);
    }
    recordData[r.type].insert(recordData[r.type].end(), image.begin(), image.end());
    ++recordCount[r.type];
  }

  // Object-code blocks: per entry its size, the length of the leading field (the label), the label,
  // then the module as written by the compiler.
  for (int type = 0; type < kRecordTypeCount; ++type) {
    PendingBlock block{kBlockObjectCode, static_cast<uint16_t>(type), 0, {}};
    for (const ModuleDef& m : def.modules) {
      if (m.type != type) continue;
      // The size test comes first so that the two machine bytes exist. A module whose bytes were
      // never filled is refused here as well.
      if (m.bytes.size() < kCoffHeaderSize || (m.bytes[0] | (m.bytes[1] << 8)) != kCoffMachineI386) {
        error = At(source, m.line) + "module \"" + m.label + "\" is not an i386 COFF object";
        return false;
      }
      uint32_t lead = static_cast<uint32_t>(m.label.size() + 1);
      // The entry size includes its own two 4-byte fields: label "scan" has a lead of 5, and with
      // 100 module bytes the size is 113.
      Append32(block.data, static_cast<uint32_t>(8 + lead + m.bytes.size()));
      Append32(block.data, lead);
      Append(block.data, m.label.c_str(), lead);
      Append(block.data, m.bytes.data(), m.bytes.size());
      ++block.count;
    }
    if (block.count) blocks.push_back(std::move(block));
  }
  for (int type = 0; type < kRecordTypeCount; ++type) {
    if (recordCount[type]) {
      blocks.push_back({kBlockRecords, static_cast<uint16_t>(type), recordCount[type], std::move(recordData[type])});
    }
  }
  if (namesLines) {
    blocks.push_back({kBlockNames, 0, namesLines, std::vector<uint8_t>(namesText.begin(), namesText.end())});
  }

  // Layout: leading area, header, blocks, table.
  out.assign(def.headerOffset, 0);
  std::memcpy(out.data(), kLeadingText, sizeof(kLeadingText) - 1);
  BaseHeader header{};
  std::memcpy(header.magic, kBaseMagic, 4);
  std::memcpy(header.reserved1, kFormatTag, sizeof(kFormatTag) - 1);
  header.blockCount = static_cast<uint32_t>(blocks.size());
  header.year = def.year;
  header.month = def.month;
  header.day = def.day;
  // A position is kept instead of a pointer, because out grows below and its storage may move.
  size_t headerAt = out.size();
  out.resize(out.size() + sizeof(BaseHeader));
  std::vector<BlockEntry> table;
  for (const PendingBlock& b : blocks) {
    BlockEntry e{};
    e.kind = b.kind;
    e.recordType = b.type;
    e.count = b.count;
    // Taken before packing, while storedSize and checkSum describe the bytes as they lie in the
    // file.
    e.unpackedSize = static_cast<uint32_t>(b.data.size());
    std::vector<uint8_t> stored = def.pack ? PackBlock(b.data) : b.data;
    e.packed = def.pack ? 1 : 0;
    e.dataOffset = static_cast<uint32_t>(out.size());
    e.storedSize = static_cast<uint32_t>(stored.size());
    e.checkSum = CheckSum(stored.data(), e.storedSize);
    Append(out, stored.data(), stored.size());
    table.push_back(e);
  }
  header.tableOffset = static_cast<uint32_t>(out.size());
  // The entries are copied as they lie in memory, so changing the layout of BlockEntry changes the
  // file format.
  Append(out, table.data(), table.size() * sizeof(BlockEntry));
  std::memcpy(out.data() + headerAt, &header, sizeof(header));
  return true;
}

}  // namespace zorbase
