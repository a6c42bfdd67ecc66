// The base dumper. It reuses the reader's layout checks, so it never reads outside the file.
#include "tools/base_dump.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "bases/base_format.h"
#include "bases/base_layout.h"
#include "bases/names_block.h"

namespace zorbase {

namespace {

// Lists a base as text, going from the header to the block table and then to the blocks, and
// appends it all to the caller's string. DumpBase makes two passes: the first decodes the blocks
// of known kinds and prepares the names, the second prints the blocks in table order. Records hold
// only offsets into the names text, so their lines depend on the Names object the first pass
// filled. A layout failure is printed at its place in the listing and ends it.
const char* const kTypeNames[kRecordTypeCount] = {"raw",  "jump",     "memory", "sector",
                                                   "file", "analyser", "packer", "archive"};

// vsnprintf limits each call to 1023 characters plus the zero, so a longer piece is cut and never
// runs past the buffer.
void Say(std::string& out, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The names of one base, prepared as the engine prepares them, for display.
struct Names {
  std::vector<char> block;  // LF in front, zero-terminated lines
  // Length of the names text alone, two less than block.size(). Record offsets count from the
  // text, so offset 0 is block[1].
  uint32_t textSize = 0;
  std::string Display(uint32_t offset) const {
    // The offset comes straight from a record, so it is checked before it becomes a pointer. A
    // base without a names block ends here too.
    if (block.empty() || offset >= textSize) return "<bad name offset>";
    char result[kNameResultSize];
    NamesDisplayName(block.data(), static_cast<uint32_t>(block.size()), block.data() + 1 + offset, result);
    return result;
  }
};

void DumpSymbols(const uint8_t* m, uint32_t size, std::string& out) {
  if (size < 20) return Say(out, "      (too short for a COFF header)\n");
  uint32_t sections = Load16(m + 2), symbols = LoadU32(m + 12), symtab = LoadU32(m + 8);
  Say(out, "      machine 0x%X, %u sections, %u symbols\n", Load16(m), sections, symbols);
  // The sum is 64-bit because position and count come from the module: 0x10000000 symbols of 18
  // bytes make 0x120000000, which 32 bits would wrap to 0x20000000 and so might pass the test.
  uint64_t symEnd = symtab + static_cast<uint64_t>(symbols) * 18;
  if (symEnd > size) return Say(out, "      (symbol table outside the module)\n");
  uint64_t strtab = symEnd;
  // The string table follows the symbols directly, and its first four bytes give its size,
  // themselves included. Without a usable size, long names print as empty.
  uint32_t strSize = strtab + 4 <= size ? LoadU32(m + strtab) : 0;
  if (strtab + strSize > size) strSize = 0;
  for (uint32_t i = 0; i < symbols; ++i) {
    const uint8_t* s = m + symtab + i * 18;
    std::string name;
    // COFF keeps a name of up to eight bytes in the symbol itself, with no zero when all eight are
    // used. Four zero bytes mean that the next four are a string table offset; one below 4 would
    // point into the size field.
    if (LoadU32(s) == 0) {
      uint32_t off = LoadU32(s + 4);
      for (uint64_t k = strtab + off; off >= 4 && k < strtab + strSize && m[k]; ++k) name += static_cast<char>(m[k]);
    } else {
      for (int k = 0; k < 8 && s[k]; ++k) name += static_cast<char>(s[k]);
    }
    int16_t section = static_cast<int16_t>(Load16(s + 12));
    uint8_t storage = s[16], aux = s[17];
    Say(out, "      symbol %-24s section %d value 0x%X class %u%s\n", name.c_str(), section, LoadU32(s + 8), storage,
        (Load16(s + 14) & 0x20) ? " function" : "");
    // Auxiliary records take up slots in the same table, so a symbol at 4 with one of them is
    // followed by the symbol at 6.
    i += aux;
  }
}

void DumpCheck(std::string& out, const char* label, uint8_t len, uint16_t off, uint32_t sum) {
  if (len == 0) return Say(out, " %s none", label);
  Say(out, " %s %u@0x%X sum 0x%08X", label, len, off, sum);
}

// p must point at a full record of the given type. Raw records do not get here, because DumpBase
// lists them itself.
void DumpRecord(int type, uint32_t i, const uint8_t* p, const Names& names, std::string& out) {
  Say(out, "    %s %u:", kTypeNames[type], i);
  switch (type) {
    case kTypeJump: {
      const auto* r = reinterpret_cast<const JumpRecord*>(p);
      Say(out, " n %u mask %08X%08X quick 0x%04X sum 0x%08X proc %u method %u params %u %u %u\n", r->byteCount,
          r->maskHigh, r->maskLow, r->quickValue, r->checkSum, r->procedure, r->method, r->params[0], r->params[1],
          r->params[2]);
      return;
    }
    case kTypeMemory: {
      const auto* r = reinterpret_cast<const MemoryRecord*>(p);
      Say(out, " \"%s\" method %u at %04X:%04X len %u sum 0x%08X first 0x%02X proc %u write %u@0x%X", names.Display(r->name).c_str(),
          r->method, r->segment, r->offset, r->length, r->checkSum, r->firstByte, r->procedure, r->writeCount, r->writeOffset);
      // writeCount is read from the file, so the second limit caps it: a count of 9 still prints
      // five bytes.
      for (int k = 0; k < r->writeCount && k < 5; ++k) Say(out, " %02X", r->writeBytes[k]);
      out += "\n";
      return;
    }
    case kTypeSector: {
      const auto* r = reinterpret_cast<const SectorRecord*>(p);
      Say(out, " \"%s\" quick 0x%04X", names.Display(r->name).c_str(), r->quickValue);
      DumpCheck(out, "check1", r->length1, r->offset1, r->checkSum1);
      DumpCheck(out, "check2", r->length2, r->offset2, r->checkSum2);
      Say(out, " proc %u cureA %u %u %u %u cureB %u %u %u %u\n", r->procedure, r->cureA.selector, r->cureA.param1,
          r->cureA.param2, r->cureA.param3, r->cureB.selector, r->cureB.param1, r->cureB.param2, r->cureB.param3);
      return;
    }
    case kTypeFile: {
      const auto* r = reinterpret_cast<const FileRecord*>(p);
      Say(out, " \"%s\" mask 0x%02X quick 0x%04X", names.Display(r->name).c_str(), r->subTypeMask, r->quickValue);
      DumpCheck(out, "check1", r->length1, r->offset1, r->checkSum1);
      DumpCheck(out, "check2", r->length2, r->offset2, r->checkSum2);
      Say(out, " proc %u cure %u %u %u %u %u %u\n", r->procedure, r->cureMethod, r->cureParams[0], r->cureParams[1],
          r->cureParams[2], r->cureParams[3], r->cureParams[4]);
      return;
    }
    default: {
      const auto* r = reinterpret_cast<const ShortRecord*>(p);
      Say(out, " \"%s\" mask 0x%02X quick 0x%04X", names.Display(r->name).c_str(), r->subTypeMask, r->quickValue);
      DumpCheck(out, "check1", r->length1, r->offset1, r->checkSum1);
      DumpCheck(out, "check2", r->length2, r->offset2, r->checkSum2);
      Say(out, " proc %u\n", r->procedure);
      return;
    }
  }
}

}  // namespace

int DumpBase(const uint8_t* data, uint32_t size, std::string& out) {
  MemorySource src(data, size);
  BaseHeader header;
  uint32_t at = 0;
  int status = FindHeader(src, &header, &at);
  if (status != kLayoutOk && status != kLayoutEmpty) {
    Say(out, "header: %s\n", LayoutStatusText(status));
    return status;
  }
  Say(out, "header at %u: date %04u-%02u-%02u, %u blocks, table at %u\n", at, header.year, header.month & 0xFF,
      header.day & 0xFF, header.blockCount, header.tableOffset);
  if (status == kLayoutEmpty) return kLayoutOk;
  std::vector<BlockEntry> table;
  status = ReadBlockTable(src, header, table);
  if (status != kLayoutOk) {
    Say(out, "block table: %s\n", LayoutStatusText(status));
    return status;
  }
  // Decode everything first: records need the names block, wherever it sits in the table.
  std::vector<ByteBuffer> decoded(table.size());
  Names names;
  for (size_t i = 0; i < table.size(); ++i) {
    const BlockEntry& e = table[i];
    // A block of another kind is not an error: it stays undecoded and the second pass lists it as
    // skipped.
    if (e.kind != kBlockRecords && e.kind != kBlockObjectCode && e.kind != kBlockNames) continue;
    status = ReadBlock(src, e, decoded[i]);
    // Blocks after the failing one stay without data. If the names block is among them, the
    // records listed before the failure show the bad offset text.
    if (status != kLayoutOk) break;
    if (e.kind == kBlockNames) {
      names.textSize = decoded[i].size;
      // One byte more in front of the text and one behind it: 10 bytes of text need 12. The zero
      // at the end stops string reads on the last line.
      names.block.assign(decoded[i].size + 2, '\0');
      PrepareNamesBlock(reinterpret_cast<const char*>(decoded[i].data.get()), decoded[i].size, names.block.data());
    }
  }
  // The second pass reuses status, so the decoding result is kept here for the block that turns
  // out to have no data.
  int firstFailure = status;
  for (size_t i = 0; i < table.size(); ++i) {
    const BlockEntry& e = table[i];
    Say(out, "block %zu: kind 0x%X type %u count %u stored %u at %u%s unpacked %u sum 0x%08X\n", i, e.kind,
        e.recordType, e.count, e.storedSize, e.dataOffset, e.packed ? " packed" : "", e.unpackedSize, e.checkSum);
    if (e.kind != kBlockRecords && e.kind != kBlockObjectCode && e.kind != kBlockNames) {
      out += "  (kind skipped)\n";
      continue;
    }
    if (!decoded[i].data) {
      Say(out, "  %s\n", LayoutStatusText(firstFailure));
      return firstFailure;
    }
    const uint8_t* d = decoded[i].data.get();
    if (e.kind == kBlockNames) {
      const char* p = names.block.data() + 1;
      // Both limits are needed: the count comes from the block table, the end pointer from the
      // text actually decoded.
      for (uint32_t line = 0; line < e.count && p < names.block.data() + names.block.size() - 1; ++line) {
        // Counted like the name field of a record: the first line is at 0, and after a line of 5
        // characters the next is at 6.
        uint32_t offset = static_cast<uint32_t>(p - names.block.data() - 1);
        Say(out, "  name line %u @%u \"%s\" = \"%s\"\n", line, offset, p, names.Display(offset).c_str());
        p += std::string(p).size() + 1;
      }
    } else if (e.kind == kBlockObjectCode) {
      std::vector<ModuleSpan> spans;
      status = SplitModules(e, d, decoded[i].size, spans);
      if (status != kLayoutOk) {
        Say(out, "  %s\n", LayoutStatusText(status));
        return status;
      }
      for (size_t m = 0; m < spans.size(); ++m) {
        std::string lead;
        for (uint32_t k = 0; k < spans[m].leadSize && d[spans[m].leadOffset + k]; ++k) lead += static_cast<char>(d[spans[m].leadOffset + k]);
        Say(out, "    module %zu \"%s\" %u bytes\n", m, lead.c_str(), spans[m].size);
        DumpSymbols(d + spans[m].offset, spans[m].size, out);
      }
    } else {
      // Count and type come from the table, so this must pass before they serve as loop limit and
      // as index into kRecordSize.
      status = CheckRecordBlock(e, decoded[i].size);
      if (status != kLayoutOk) {
        Say(out, "  %s\n", LayoutStatusText(status));
        return status;
      }
      if (e.recordType == kTypeRaw) {
        Say(out, "    raw data %u bytes\n", decoded[i].size);
        continue;
      }
      for (uint32_t r = 0; r < e.count; ++r) DumpRecord(e.recordType, r, d + r * kRecordSize[e.recordType], names, out);
    }
  }
  return kLayoutOk;
}

}  // namespace zorbase
