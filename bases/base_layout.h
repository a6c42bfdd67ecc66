// Reading the layout of a base file from any byte source: the header, the block table, one block
// decoded and checked, the module entries of an object-code block and the name fields of records.
// World-neutral: the engine's reader, the dumper and the fuzz target share it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "bases/base_format.h"

namespace zorbase {

// Outcome of every layout step. Everything but kLayoutOk and kLayoutEmpty makes a bad base.
enum LayoutStatus : int {
  kLayoutOk = 0,
  kLayoutEmpty,             // header found, block count 0: nothing to load, no message
  kLayoutNoHeader,          // no magic at 64, 128 or 144
  kLayoutShortRead,         // the file ends inside the header or the block table
  kLayoutTableOutside,      // block table beyond the end of the file
  kLayoutBlockOutside,      // stored bytes of a block beyond the end of the file
  kLayoutBadCheckSum,       // checksum of the stored bytes differs from the table entry
  kLayoutBadPacking,        // the compressed stream is malformed
  kLayoutWrongLength,       // decoded length differs from the unpacked size
  kLayoutNoMemory,          // a buffer could not be allocated
  kLayoutBadRecordType,     // record or object-code block for a type outside 0..7
  kLayoutBadRecordSize,     // record block size is not count times the record size
  kLayoutBadModuleEntry,    // an object-code entry runs outside its block
  kLayoutBadNames,          // names block with fewer lines than its count
  kLayoutBadNameOffset,     // a record's name offset lies beyond the names block
};

// Short text for a status, for diagnostics ("block 3: checksum mismatch").
const char* LayoutStatusText(int status);

// Random-access bytes of one base file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint32_t Size() const = 0;
  // Reads exactly n bytes at offset; false on a short read or an I/O error.
  virtual bool ReadAt(uint32_t offset, void* buffer, uint32_t n) = 0;
};

// A base already in memory (tests, the dumper, the fuzz target).
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint32_t Size() const override { return size_; }
  bool ReadAt(uint32_t offset, void* buffer, uint32_t n) override;

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// An owned byte buffer allocated without exceptions.
struct ByteBuffer {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // Allocates size bytes plus `extra` zeroed bytes behind them; false when out of memory.
  bool Allocate(uint32_t bytes, uint32_t extra = 0);
};

// Finds the header (offset 64, else 128, else 144 where it must be).
// Returns kLayoutOk, kLayoutEmpty (block count 0), kLayoutNoHeader, kLayoutShortRead.
int FindHeader(ByteSource& src, BaseHeader* header, uint32_t* headerOffset);

// Reads the block table the header points at.
// Returns kLayoutOk, kLayoutTableOutside, kLayoutShortRead, kLayoutNoMemory.
int ReadBlockTable(ByteSource& src, const BaseHeader& header, std::vector<BlockEntry>& table);

// Reads one block, checks its checksum and, when packed, removes the mask and decodes it.
// Returns kLayoutOk, kLayoutBlockOutside, kLayoutShortRead, kLayoutBadCheckSum,
// kLayoutBadPacking, kLayoutWrongLength, kLayoutNoMemory.
int ReadBlock(ByteSource& src, const BlockEntry& entry, ByteBuffer& out,
              void (*yield)(void*) = nullptr, void* yieldContext = nullptr);

// Checks a decoded record block against its entry.
// Returns kLayoutOk, kLayoutBadRecordType, kLayoutBadRecordSize.
int CheckRecordBlock(const BlockEntry& entry, uint32_t decodedSize);

// One object module inside a decoded object-code block.
struct ModuleSpan {
  uint32_t leadOffset;   // the skipped leading field
  uint32_t leadSize;
  uint32_t offset;       // the module itself
  uint32_t size;
};

// Splits a decoded object-code block into its count entries.
// Returns kLayoutOk, kLayoutBadRecordType, kLayoutBadModuleEntry.
int SplitModules(const BlockEntry& entry, const uint8_t* data, uint32_t size,
                 std::vector<ModuleSpan>& modules);

// Checks that every record of the type names an offset inside the stored names text (textSize
// bytes). Types without names always pass. Returns kLayoutOk or kLayoutBadNameOffset.
int CheckNameOffsets(int type, const uint8_t* records, uint32_t count, uint32_t textSize);

// Reads a little-endian u32 from an unaligned place.
inline uint32_t LoadU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace zorbase
