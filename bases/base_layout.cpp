// Layout checks of a base file. Every offset, count and size taken from the file is compared with
// the bytes actually there before it is used, in 64-bit arithmetic so that no sum wraps around.
#include "bases/base_layout.h"

#include <cstring>
#include <new>

#include "bases/check_sum.h"
#include "bases/lz_decode.h"

namespace zorbase {

// Takes a base file apart in steps the caller chains: the header locates the block table, a table
// entry locates a block, and a decoded block is then checked as records or cut into modules. File
// bytes arrive through a ByteSource, and nothing is kept between calls, so results travel in the
// output arguments. Steps that can fail return a status, which LayoutStatusText turns into words.
// CheckNameOffsets trusts its count, so CheckRecordBlock has to accept the block first.
const char* LayoutStatusText(int status) {
  switch (status) {
    case kLayoutOk: return "ok";
    case kLayoutEmpty: return "no blocks";
    case kLayoutNoHeader: return "no header at offset 64, 128 or 144";
    case kLayoutShortRead: return "file ends early";
    case kLayoutTableOutside: return "block table outside the file";
    case kLayoutBlockOutside: return "block outside the file";
    case kLayoutBadCheckSum: return "checksum mismatch";
    case kLayoutBadPacking: return "compressed data malformed";
    case kLayoutWrongLength: return "unpacked length differs";
    case kLayoutNoMemory: return "out of memory";
    case kLayoutBadRecordType: return "record type outside 0..7";
    case kLayoutBadRecordSize: return "record block size is not a multiple of the record size";
    case kLayoutBadModuleEntry: return "object-code entry outside its block";
    case kLayoutBadNames: return "names block shorter than its line count";
    case kLayoutBadNameOffset: return "name offset beyond the names block";
  }
  return "unknown status";
}

bool MemorySource::ReadAt(uint32_t offset, void* buffer, uint32_t n) {
  // Testing offset first keeps size_ - offset from wrapping. A zero-byte read exactly at the end
  // succeeds.
  if (offset > size_ || n > size_ - offset) return false;
  if (n) std::memcpy(buffer, data_ + offset, n);
  return true;
}

bool ByteBuffer::Allocate(uint32_t bytes, uint32_t extra) {
  uint64_t total = static_cast<uint64_t>(bytes) + extra;
  // A request for nothing still gets one byte, so data is non-null after every success.
  if (total == 0) total = 1;
  if (total > 0x7FFFFFFFu) return false;
  data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
  if (!data) return false;
  std::memset(data.get() + bytes, 0, static_cast<size_t>(total - bytes));
  size = bytes;
  return true;
}

int FindHeader(ByteSource& src, BaseHeader* header, uint32_t* headerOffset) {
  // Offset 144 is the fallback and is not probed in the loop; its magic is tested after the full
  // read.
  uint32_t chosen = kHeaderOffsets[2];
  for (int i = 0; i < 2; ++i) {
    char magic[4];
    if (src.ReadAt(kHeaderOffsets[i], magic, 4) && std::memcmp(magic, kBaseMagic, 4) == 0) {
      chosen = kHeaderOffsets[i];
      break;
    }
  }
  // A failed read has two meanings. In a 150-byte file with the magic at 144, the four magic bytes
  // can be read but the 70-byte header cannot, which is a short read; without the magic there is
  // no header at all.
  if (!src.ReadAt(chosen, header, sizeof(BaseHeader))) {
    char magic[4];
    bool magicThere = src.ReadAt(chosen, magic, 4) && std::memcmp(magic, kBaseMagic, 4) == 0;
    return magicThere ? kLayoutShortRead : kLayoutNoHeader;
  }
  if (std::memcmp(header->magic, kBaseMagic, 4) != 0) return kLayoutNoHeader;
  *headerOffset = chosen;
  return header->blockCount == 0 ? kLayoutEmpty : kLayoutOk;
}

int ReadBlockTable(ByteSource& src, const BaseHeader& header, std::vector<BlockEntry>& table) {
  uint64_t bytes = static_cast<uint64_t>(header.blockCount) * sizeof(BlockEntry);
  // With 1000 bytes and a table at 900, two entries (72 bytes) fit and three (108) are refused.
  // Passing also means the byte count fits the 32-bit cast below.
  if (header.tableOffset > src.Size() || bytes > src.Size() - header.tableOffset) {
    return kLayoutTableOutside;
  }
  table.clear();
  // The count is bounded by the file size above, so this allocation is no larger than the file.
  try {
    table.resize(header.blockCount);
  } catch (...) {
    return kLayoutNoMemory;
  }
  if (!src.ReadAt(header.tableOffset, table.data(), static_cast<uint32_t>(bytes))) {
    return kLayoutShortRead;
  }
  return kLayoutOk;
}

// The decoder never expands better than a long token (26 bits) per 256 bytes; a larger unpacked
// size cannot be genuine and is refused before it is allocated.
static bool UnpackedSizePlausible(uint32_t stored, uint32_t unpacked) {
  // For 100 stored bytes the limit is 100 * 80 + 256 = 8256.
  return static_cast<uint64_t>(unpacked) <= static_cast<uint64_t>(stored) * 80 + 256;
}

int ReadBlock(ByteSource& src, const BlockEntry& entry, ByteBuffer& out, void (*yield)(void*),
              void* yieldContext) {
  if (entry.dataOffset > src.Size() || entry.storedSize > src.Size() - entry.dataOffset) {
    return kLayoutBlockOutside;
  }
  ByteBuffer stored;
  // One spare zero byte behind the data, so a names block is always terminated.
  if (!stored.Allocate(entry.storedSize, 1)) return kLayoutNoMemory;
  if (!src.ReadAt(entry.dataOffset, stored.data.get(), entry.storedSize)) return kLayoutShortRead;
  // The checksum covers the bytes as stored, so it must be compared before the mask is removed in
  // place.
  if (CheckSum(stored.data.get(), entry.storedSize) != entry.checkSum) return kLayoutBadCheckSum;
  // An unpacked block is handed over whole, and its unpackedSize is not looked at.
  if (!entry.packed) {
    out = std::move(stored);
    return kLayoutOk;
  }
  if (!UnpackedSizePlausible(entry.storedSize, entry.unpackedSize)) return kLayoutWrongLength;
  TogglePositionMask(stored.data.get(), entry.storedSize);
  ByteBuffer decoded;
  // Room for one byte more than announced, so a stream that runs long is seen as too long.
  if (!decoded.Allocate(entry.unpackedSize + 1, 1)) return kLayoutNoMemory;
  int32_t produced = LzDecode(stored.data.get(), entry.storedSize, decoded.data.get(),
                              entry.unpackedSize + 1, yield, yieldContext);
  if (produced < 0) return kLayoutBadPacking;
  if (static_cast<uint32_t>(produced) != entry.unpackedSize) return kLayoutWrongLength;
  decoded.data[entry.unpackedSize] = 0;
  // Allocate set size to one more than announced, so it is cut back to the real length.
  decoded.size = entry.unpackedSize;
  out = std::move(decoded);
  return kLayoutOk;
}

int CheckRecordBlock(const BlockEntry& entry, uint32_t decodedSize) {
  if (entry.recordType >= kRecordTypeCount) return kLayoutBadRecordType;
  uint32_t recordSize = kRecordSize[entry.recordType];
  if (recordSize == 0) return kLayoutOk;  // type 0 has no fixed layout
  // Three jump records of 24 bytes need exactly 72. In 32 bits a count of 0x20000000 would wrap to
  // 0 and match an empty block.
  if (static_cast<uint64_t>(entry.count) * recordSize != decodedSize) return kLayoutBadRecordSize;
  return kLayoutOk;
}

int SplitModules(const BlockEntry& entry, const uint8_t* data, uint32_t size,
                 std::vector<ModuleSpan>& modules) {
  if (entry.recordType >= kRecordTypeCount) return kLayoutBadRecordType;
  modules.clear();
  uint64_t pos = 0;
  for (uint32_t i = 0; i < entry.count; ++i) {
    if (size < 8 || pos > size - 8) return kLayoutBadModuleEntry;
    uint32_t entrySize = LoadU32(data + pos);
    uint32_t leadSize = LoadU32(data + pos + 4);
    // entrySize counts from the start of the entry, its two size words included. At pos 0,
    // entrySize 20 and leadSize 4 put the module at 12 with 8 bytes, and the next entry at 20.
    uint64_t moduleStart = pos + 8 + static_cast<uint64_t>(leadSize);
    uint64_t entryEnd = pos + entrySize;
    if (entrySize < 8 || moduleStart > entryEnd || entryEnd > size) return kLayoutBadModuleEntry;
    modules.push_back({static_cast<uint32_t>(pos + 8), leadSize, static_cast<uint32_t>(moduleStart),
                       static_cast<uint32_t>(entryEnd - moduleStart)});
    pos = entryEnd;
  }
  return kLayoutOk;
}

int CheckNameOffsets(int type, const uint8_t* records, uint32_t count, uint32_t textSize) {
  if (type < 0 || type >= kRecordTypeCount || kNameFieldOffset[type] < 0) return kLayoutOk;
  const uint32_t size = kRecordSize[type];
  for (uint32_t i = 0; i < count; ++i) {
    // The fields must still be file offsets here, not pointers. For memory records, record 2 has
    // its name at 2 * 25 + 13 = 63.
    if (LoadU32(records + i * size + kNameFieldOffset[type]) >= textSize) return kLayoutBadNameOffset;
  }
  return kLayoutOk;
}

}  // namespace zorbase
