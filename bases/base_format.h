// On-disk layout of a base file (*.qbc): header, block table entries, the eight record layouts and
// the 10-byte file index. Every record here is byte-packed and pinned by static_assert, because the
// base files, the builder and the engine all read these bytes directly.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zorbase {

// The four characters every base header starts with.
constexpr char kBaseMagic[4] = {'Q', 'Z', '.', '8'};
// The three places a header may start at, tried in this order (the last one is taken as it is).
constexpr uint32_t kHeaderOffsets[3] = {64, 128, 144};

// Block kinds of the block table; every other kind is skipped by the reader.
constexpr uint16_t kBlockRecords = 0;
constexpr uint16_t kBlockObjectCode = 2;
constexpr uint16_t kBlockNames = 0x100;

// Record types 0..7, the index of every per-type table of a base.
constexpr int kRecordTypeCount = 8;
enum RecordType : uint16_t {
  kTypeRaw = 0,       // loaded and counted, never searched
  kTypeJump = 1,      // jump records (__DoJump)
  kTypeMemory = 2,    // memory records
  kTypeSector = 3,    // boot sectors, master boot records, sector images
  kTypeFile = 4,      // file records
  kTypeAnalyser = 5,  // code-analyser and known-good records
  kTypePacker = 6,    // packer records
  kTypeArchive = 7,   // archive records
};

// "No procedure" in a record's procedure index.
constexpr uint16_t kNoProcedure = 0xFFFF;

#pragma pack(push, 1)

// The 70-byte header, found at file offset 64, 128 or 144.
struct BaseHeader {
  char magic[4];          // "QZ.8"
  uint8_t reserved1[12];  // not interpreted (the builder puts its format tag here)
  uint32_t tableOffset;   // file offset of the block table
  uint32_t blockCount;    // 36-byte entries in the block table
  uint8_t reserved2[16];  // not interpreted
  uint16_t year;          // release date: full calendar year
  uint16_t month;         // 1..12, low byte used
  uint16_t dayOfWeek;     // not interpreted
  uint16_t day;           // 1..31, low byte used
  uint8_t reserved3[22];  // not interpreted
};
static_assert(offsetof(BaseHeader, magic) == 0);
static_assert(offsetof(BaseHeader, reserved1) == 4);
static_assert(offsetof(BaseHeader, tableOffset) == 16);
static_assert(offsetof(BaseHeader, blockCount) == 20);
static_assert(offsetof(BaseHeader, reserved2) == 24);
static_assert(offsetof(BaseHeader, year) == 40);
static_assert(offsetof(BaseHeader, month) == 42);
static_assert(offsetof(BaseHeader, dayOfWeek) == 44);
static_assert(offsetof(BaseHeader, day) == 46);
static_assert(offsetof(BaseHeader, reserved3) == 48);
static_assert(sizeof(BaseHeader) == 70);

// One entry of the block table.
struct BlockEntry {
  uint16_t kind;          // kBlockRecords, kBlockObjectCode, kBlockNames; others skipped
  uint16_t recordType;    // 0..7 for record and object-code blocks
  uint32_t dataOffset;    // file offset of the stored bytes
  uint32_t storedSize;    // bytes stored in the file
  uint32_t unpackedSize;  // bytes after decoding
  uint16_t packed;        // nonzero: stored bytes are position-masked and LZ-compressed
  uint8_t reserved1[2];   // not interpreted
  uint32_t count;         // records, modules or names lines
  uint32_t checkSum;      // CheckSum of the stored bytes
  uint8_t reserved2[8];   // not interpreted
};
static_assert(offsetof(BlockEntry, kind) == 0);
static_assert(offsetof(BlockEntry, recordType) == 2);
static_assert(offsetof(BlockEntry, dataOffset) == 4);
static_assert(offsetof(BlockEntry, storedSize) == 8);
static_assert(offsetof(BlockEntry, unpackedSize) == 12);
static_assert(offsetof(BlockEntry, packed) == 16);
static_assert(offsetof(BlockEntry, reserved1) == 18);
static_assert(offsetof(BlockEntry, count) == 20);
static_assert(offsetof(BlockEntry, checkSum) == 24);
static_assert(offsetof(BlockEntry, reserved2) == 28);
static_assert(sizeof(BlockEntry) == 36);

// Type 1: jump record.
struct JumpRecord {
  uint8_t byteCount;     // compared code bytes n (at most 64)
  uint32_t maskLow;      // bit i: byte i (0..31) counts; clear: taken as 0
  uint32_t maskHigh;     // the same for bytes 32..63
  uint16_t quickValue;   // first masked byte (n = 1) or word; 0: no quick test
  uint32_t checkSum;     // CheckSum of the n masked bytes
  uint16_t procedure;    // module index or kNoProcedure
  uint8_t method;        // jump method for _DoStdJump
  uint16_t params[3];    // parameters for _DoStdJump
};
static_assert(offsetof(JumpRecord, byteCount) == 0);
static_assert(offsetof(JumpRecord, maskLow) == 1);
static_assert(offsetof(JumpRecord, maskHigh) == 5);
static_assert(offsetof(JumpRecord, quickValue) == 9);
static_assert(offsetof(JumpRecord, checkSum) == 11);
static_assert(offsetof(JumpRecord, procedure) == 15);
static_assert(offsetof(JumpRecord, method) == 17);
static_assert(offsetof(JumpRecord, params) == 18);
static_assert(sizeof(JumpRecord) == 24);

// Type 2: memory record.
struct MemoryRecord {
  uint8_t method;          // locating method 0..9
  uint16_t offset;         // offset within the segment (methods 7, 8: low half of a u32)
  uint16_t segment;        // segment (methods 7, 8: high half of a u32)
  uint8_t length;          // compared bytes
  uint32_t checkSum;       // CheckSum of those bytes
  uint8_t firstByte;       // value the first compared byte must have
  uint16_t procedure;      // module index (method 0)
  uint32_t name;           // names-block offset in the file, a pointer once loaded
  uint16_t writeOffset;    // offset of the bytes to write back
  uint8_t writeCount;      // bytes to write back (at most 5)
  uint8_t writeBytes[5];   // the bytes to write back
};
static_assert(offsetof(MemoryRecord, method) == 0);
static_assert(offsetof(MemoryRecord, offset) == 1);
static_assert(offsetof(MemoryRecord, segment) == 3);
static_assert(offsetof(MemoryRecord, length) == 5);
static_assert(offsetof(MemoryRecord, checkSum) == 6);
static_assert(offsetof(MemoryRecord, firstByte) == 10);
static_assert(offsetof(MemoryRecord, procedure) == 11);
static_assert(offsetof(MemoryRecord, name) == 13);
static_assert(offsetof(MemoryRecord, writeOffset) == 17);
static_assert(offsetof(MemoryRecord, writeCount) == 19);
static_assert(offsetof(MemoryRecord, writeBytes) == 20);
static_assert(sizeof(MemoryRecord) == 25);

// Cure parameters of a sector record (selector, two words, one byte).
struct SectorCure {
  uint8_t selector;   // applies when it shares a bit with _Sub_Type; low four bits: cure method
  uint16_t param1;
  uint16_t param2;
  uint8_t param3;
};
static_assert(sizeof(SectorCure) == 6);

// Type 3: sector record.
struct SectorRecord {
  uint8_t length1;      // first check length (0 none, 1 byte, 2 word, more: word then checksum)
  uint16_t offset1;     // first check offset in the work area
  uint16_t quickValue;  // byte or word
  uint32_t checkSum1;   // first checksum
  uint8_t length2;      // second check length
  uint16_t offset2;     // second check offset
  uint32_t checkSum2;   // second checksum
  uint16_t procedure;   // module index or kNoProcedure
  uint32_t name;        // names-block offset in the file, a pointer once loaded
  SectorCure cureA;
  SectorCure cureB;
};
static_assert(offsetof(SectorRecord, length1) == 0);
static_assert(offsetof(SectorRecord, offset1) == 1);
static_assert(offsetof(SectorRecord, quickValue) == 3);
static_assert(offsetof(SectorRecord, checkSum1) == 5);
static_assert(offsetof(SectorRecord, length2) == 9);
static_assert(offsetof(SectorRecord, offset2) == 10);
static_assert(offsetof(SectorRecord, checkSum2) == 12);
static_assert(offsetof(SectorRecord, procedure) == 16);
static_assert(offsetof(SectorRecord, name) == 18);
static_assert(offsetof(SectorRecord, cureA) == 22);
static_assert(offsetof(SectorRecord, cureB) == 28);
static_assert(sizeof(SectorRecord) == 34);

// Type 4: file record. Its first 10 bytes are also the file index entry.
struct FileRecord {
  uint8_t length1;      // first check length
  uint16_t offset1;     // first check offset
  uint16_t quickValue;  // byte or word
  uint8_t subTypeMask;  // ANDed with _Sub_Type
  uint32_t checkSum1;   // first checksum
  uint8_t length2;      // second check length
  uint16_t offset2;     // second check offset
  uint32_t checkSum2;   // second checksum
  uint16_t procedure;   // module index or kNoProcedure
  uint32_t name;        // names-block offset in the file, a pointer once loaded
  uint8_t cureMethod;   // cure method for _CureStdFile
  uint16_t cureParams[5];
};
static_assert(offsetof(FileRecord, length1) == 0);
static_assert(offsetof(FileRecord, offset1) == 1);
static_assert(offsetof(FileRecord, quickValue) == 3);
static_assert(offsetof(FileRecord, subTypeMask) == 5);
static_assert(offsetof(FileRecord, checkSum1) == 6);
static_assert(offsetof(FileRecord, length2) == 10);
static_assert(offsetof(FileRecord, offset2) == 11);
static_assert(offsetof(FileRecord, checkSum2) == 13);
static_assert(offsetof(FileRecord, procedure) == 17);
static_assert(offsetof(FileRecord, name) == 19);
static_assert(offsetof(FileRecord, cureMethod) == 23);
static_assert(offsetof(FileRecord, cureParams) == 24);
static_assert(sizeof(FileRecord) == 34);

// The compact first check of one file record, kept apart so the search touches 10 bytes per record.
struct FileIndexEntry {
  uint8_t length1;
  uint16_t offset1;
  uint16_t quickValue;
  uint8_t subTypeMask;
  uint32_t checkSum1;
};
static_assert(offsetof(FileIndexEntry, length1) == 0);
static_assert(offsetof(FileIndexEntry, offset1) == 1);
static_assert(offsetof(FileIndexEntry, quickValue) == 3);
static_assert(offsetof(FileIndexEntry, subTypeMask) == 5);
static_assert(offsetof(FileIndexEntry, checkSum1) == 6);
static_assert(sizeof(FileIndexEntry) == 10);

// Types 5, 6, 7: code-analyser / known-good, packer and archive records.
struct ShortRecord {
  uint8_t length1;      // first check length
  uint16_t offset1;     // first check offset
  uint16_t quickValue;  // type 5: 0 means checksum only
  uint8_t subTypeMask;  // ANDed with _Sub_Type
  uint32_t checkSum1;   // first checksum
  uint8_t length2;      // second check length (type 5: 0 code analyser, nonzero known good)
  uint16_t offset2;     // second check offset
  uint32_t checkSum2;   // second checksum
  uint16_t procedure;   // module index or kNoProcedure
  uint32_t name;        // names-block offset in the file, a pointer once loaded
};
static_assert(offsetof(ShortRecord, length1) == 0);
static_assert(offsetof(ShortRecord, offset1) == 1);
static_assert(offsetof(ShortRecord, quickValue) == 3);
static_assert(offsetof(ShortRecord, subTypeMask) == 5);
static_assert(offsetof(ShortRecord, checkSum1) == 6);
static_assert(offsetof(ShortRecord, length2) == 10);
static_assert(offsetof(ShortRecord, offset2) == 11);
static_assert(offsetof(ShortRecord, checkSum2) == 13);
static_assert(offsetof(ShortRecord, procedure) == 17);
static_assert(offsetof(ShortRecord, name) == 19);
static_assert(sizeof(ShortRecord) == 23);

#pragma pack(pop)

// Size of one record of each type; 0 for type 0, whose records have no fixed layout.
constexpr uint32_t kRecordSize[kRecordTypeCount] = {
    0, sizeof(JumpRecord), sizeof(MemoryRecord), sizeof(SectorRecord),
    sizeof(FileRecord), sizeof(ShortRecord), sizeof(ShortRecord), sizeof(ShortRecord)};

// Byte offset of the name field inside a record of the type, or -1 when the type has no name.
constexpr int kNameFieldOffset[kRecordTypeCount] = {
    -1, -1, offsetof(MemoryRecord, name), offsetof(SectorRecord, name),
    offsetof(FileRecord, name), offsetof(ShortRecord, name), offsetof(ShortRecord, name),
    offsetof(ShortRecord, name)};

// Work-area offsets whose checks the engine serves from prefix tables (_Header, _Page_A, _Page_B).
constexpr uint16_t kHeaderOffset = 0, kPageAOffset = 0x400, kPageBOffset = 0x800;

// Redundant-scan eligibility of a file record: a long first check, no procedure, and a second
// check close enough to the first one to lie inside the scan window.
constexpr uint8_t kRedundantMinLength = 8;
constexpr uint16_t kRedundantMaxOffset2 = 0x1400;
constexpr uint32_t kRedundantBucketCount = 4096;
inline bool IsRedundantCandidate(const FileRecord& r) {
  return r.length1 >= kRedundantMinLength && r.procedure == kNoProcedure &&
         r.offset2 < kRedundantMaxOffset2;
}
inline uint32_t RedundantBucket(const FileRecord& r) { return r.quickValue & 0xFFFu; }

}  // namespace zorbase
