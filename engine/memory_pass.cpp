// The memory object: a copy of conventional memory to search, the tables of where resident programs may
// sit (the top of memory, the memory control block chain, the interrupt handler targets), and the memory
// records of every base tried at the places their locating method names. A record that matches cures at
// once: it writes its bytes back, into the copy being searched and into the machine's memory.
//
// On this host the machine's memory is the memory image the platform holds. A cure counts as done only
// when every byte of it reached the image and the image was saved: a read-only image, or a save that
// fails, leaves the find reported as infected, not as disinfected.
#include <cstring>
#include <new>

#include "bases/base_format.h"
#include "bases/base_object.h"
#include "bases/linker.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "platform/memory_image.h"

using zorbase::MemoryRecord;

namespace {

constexpr uint32_t COPIED_MEMORY = 655360;     // the first 640 KB go into the copy; the rest stays zero
constexpr int MAX_BLOCKS = 512;                // memory-block table
constexpr uint32_t MAX_LISTED_BLOCKS = 510;    // the chain walk ends with this many entries
constexpr uint32_t MAX_ADDRESSES = 32;         // vector targets, and further addresses
constexpr uint32_t END_SEGMENT = 0xA000;       // end of conventional memory
constexpr uint32_t TOP_RANGE_FLOOR = 0x9800;   // the top-of-memory search starts no lower
constexpr uint32_t LOW_RANGE_END = 0x1000;     // method 5 searches up to here
constexpr uint32_t MAX_WRITE_BACK = 5;

enum Method : uint8_t {
  BY_PROCEDURE = 0,
  AT_ADDRESS = 1,
  TOP_OF_MEMORY = 2,
  BLOCKS_AND_TOP = 3,
  AT_VECTORS = 4,
  LOW_MEMORY = 5,
  ALL_SEGMENTS = 6,
  LINEAR_ADDRESS = 7,
  FURTHER_ADDRESSES = 8,
};

// Where resident programs may be found; filled from the platform before the records are searched.
struct MemoryTables {
  uint32_t topSegment = 0;               // top of conventional memory, as a segment
  uint32_t firstMcb = 0;                 // first memory control block (0: none known)
  uint32_t lastBlock = END_SEGMENT;      // the last block the chain walk reached below 0xA001
  uint16_t blocks[MAX_BLOCKS] = {};      // data segments of the blocks, and the header of the last one
  uint32_t blockCount = 0;
  uint32_t vectors[MAX_ADDRESSES] = {};  // far addresses the disk and DOS handlers lead to
  uint32_t vectorCount = 0;
  uint32_t further[MAX_ADDRESSES] = {};  // linear addresses of handlers in memory DOS gave to programs
  uint32_t furtherCount = 0;
};

uint32_t Linear(uint32_t segment, uint32_t offset) { return segment * 16 + offset; }

// Reads from the copy where it holds the bytes, from the machine above it, zeros otherwise.
void ReadScanned(uint32_t linear, uint32_t n, uint8_t* out) {
  const uint8_t* copy = TheMatch->memoryImage;
  if (linear < MEMORY_IMAGE_SIZE && n <= MEMORY_IMAGE_SIZE - linear) {
    std::memcpy(out, copy + linear, n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = linear + i;
    out[i] = 0;
    if (at < MEMORY_IMAGE_SIZE) out[i] = copy[at];
    else ReadLowMemory(at, 1, &out[i]);
  }
}

// The record's check at a linear address: the first byte, then the checksum of its length. A record that
// compares no bytes checks nothing and never matches.
bool Matches(const MemoryRecord& r, uint32_t linear) {
  if (r.length == 0) return false;
  uint8_t bytes[255];
  ReadScanned(linear, 1, bytes);
  if (bytes[0] != r.firstByte) return false;
  ReadScanned(linear, r.length, bytes);
  return CheckSum(bytes, r.length) == r.checkSum;
}

// The write-back of a record at a linear address: into the machine, and into the copy when asked.
void WriteBack(const MemoryRecord& r, uint32_t linear, bool intoCopy) {
  uint32_t n = r.writeCount < MAX_WRITE_BACK ? r.writeCount : MAX_WRITE_BACK;
  if (n == 0) return;
  WriteScannedMemory(linear, r.writeBytes, n, intoCopy);
}

// One find of a record: the cure it made counts when every write reached the machine and was saved.
void ReportFind(ScanObject* o, const MemoryRecord& r) {
  WorkArea* wa = TheWorkArea;
  bool wrote = TheMatch->memoryWrites > 0;
  bool cured = wrote && TheMatch->memoryWritesRefused == 0 && MemoryImageSave() == 1;
  o->Virus_Name = LoadedName(r.name);
  wa->RFlags |= RF_INFECTED;
  if (cured) wa->RFlags |= RF_DISINFECTED;
  // A writable image that did not take the cure: the front end hears that the disinfection failed.
  else if (wrote && MemoryImageWritable()) wa->RFlags |= RF_CURE_FAILED;
  CollectFlags(o);
  SendEvent(EV_INFECTED, o);
  if (cured) SendEvent(EV_DISINFECTED, o);
}

void BeginCure() {
  TheMatch->memoryWrites = 0;
  TheMatch->memoryWritesRefused = 0;
}

// The check at one place; on a match the write-back and the report.
void TryAt(ScanObject* o, const MemoryRecord& r, uint32_t checkAt, uint32_t writeAt, bool intoCopy = true) {
  if (!Matches(r, checkAt)) return;
  BeginCure();
  WriteBack(r, writeAt, intoCopy);
  ReportFind(o, r);
}

// The record at offset `offset` of every segment from first up to (not including) end.
void TrySegments(ScanObject* o, const MemoryRecord& r, uint32_t first, uint32_t end) {
  for (uint32_t segment = first; segment < end && !TheMatch->stopFlag; ++segment)
    TryAt(o, r, Linear(segment, r.offset), Linear(segment, r.writeOffset));
}

// The top of memory: from the lowest of the memory size, the last block and 0xA000, but no lower than
// 0x9800, up to 0xA000.
void TryTopOfMemory(ScanObject* o, const MemoryRecord& r, const MemoryTables& t) {
  uint32_t low = t.topSegment < t.lastBlock ? t.topSegment : t.lastBlock;
  if (low > END_SEGMENT) low = END_SEGMENT;
  if (low > END_SEGMENT - 1) return;
  TrySegments(o, r, low > TOP_RANGE_FLOOR ? low : TOP_RANGE_FLOOR, END_SEGMENT);
}

// Entry 1 (cure) of the record's procedure, under the guard every call into base code runs in.
// Returns: its answer; 0 when the base has no such module, the module has no cure entry or is off, or the
// call did not come back.
int CallMemoryProcedure(Base& base, uint16_t index) {
  const auto& modules = base.modules[zorbase::kTypeMemory];
  if (index >= modules.size() || modules[index] == nullptr || !modules[index]->cure) return 0;
  int answer = CallRecordProcedure(base, zorbase::kTypeMemory, index, 1);
  return answer == MODULE_NOT_LINKED || answer == PROCEDURE_MISSING ? 0 : answer;
}

void SearchRecord(ScanObject* o, Base& base, const MemoryRecord& r, const MemoryTables& t) {
  uint32_t address = static_cast<uint32_t>(r.offset) | static_cast<uint32_t>(r.segment) << 16;
  switch (r.method) {
    case BY_PROCEDURE: {
      BeginCure();
      TheMatch->currentBase = &base;
      if (CallMemoryProcedure(base, r.procedure) == 0) {
        // What a procedure poked without a find (or before it faulted) is no cure: it never reaches the
        // image. Every find before it has been saved, so only its own writes are dropped.
        MemoryImageDiscard();
        return;
      }
      WriteBack(r, Linear(r.segment, r.writeOffset), true);
      ReportFind(o, r);
      return;
    }
    case AT_ADDRESS: TryAt(o, r, Linear(r.segment, r.offset), Linear(r.segment, r.writeOffset)); return;
    case TOP_OF_MEMORY: TryTopOfMemory(o, r, t); return;
    case BLOCKS_AND_TOP:
      for (uint32_t i = 0; i < t.blockCount && !TheMatch->stopFlag; ++i)
        TryAt(o, r, Linear(t.blocks[i], r.offset), Linear(t.blocks[i], r.writeOffset));
      TryTopOfMemory(o, r, t);
      return;
    case AT_VECTORS:
      // Offsets stay inside the handler's segment, as the processor keeps them.
      for (uint32_t i = 0; i < t.vectorCount && !TheMatch->stopFlag; ++i) {
        uint32_t segment = t.vectors[i] >> 16, offset = t.vectors[i] & 0xFFFF;
        TryAt(o, r, Linear(segment, (offset + r.offset) & 0xFFFF), Linear(segment, (offset + r.writeOffset) & 0xFFFF));
      }
      return;
    case LOW_MEMORY:
      if (t.blockCount > 0) TrySegments(o, r, t.blocks[0], LOW_RANGE_END);
      return;
    case ALL_SEGMENTS: TrySegments(o, r, 0, END_SEGMENT); return;
    case LINEAR_ADDRESS:
      // The write keeps the address's upper 16 bits and takes the write-back offset as its lower ones; it
      // reaches the machine only.
      TryAt(o, r, address, (address & 0xFFFF0000u) | r.writeOffset, false);
      return;
    case FURTHER_ADDRESSES:
      for (uint32_t i = 0; i < t.furtherCount && !TheMatch->stopFlag; ++i)
        TryAt(o, r, t.further[i] + address, t.further[i] + r.writeOffset);
      return;
    default: return;  // 9 locates nowhere; higher methods are unknown
  }
}

// The memory control block chain from the first block: every block's data segment (and the header of
// the last one) is listed. The walk ends after the last block, at a header that is no block, after 510
// entries, or at a block that would lead out of the real-mode address space, so a damaged chain (one that
// loops or runs past 640 KB) ends as well.
void WalkChain(MemoryTables& t) {
  const uint8_t* copy = TheMatch->memoryImage;
  uint32_t segment = t.firstMcb;
  while (segment != 0 && t.blockCount < MAX_LISTED_BLOCKS) {
    uint8_t type = segment <= 0xFFFF ? copy[Linear(segment, 0)] : 0;
    if (type != 'M' && type != 'Z') {
      // The walk stops at the last block, so the block before a header that is no block was no last one:
      // where the chain really ends is unknown.
      t.lastBlock = END_SEGMENT;
      return;
    }
    uint32_t size = copy[Linear(segment, 3)] | copy[Linear(segment, 4)] << 8;
    t.blocks[t.blockCount++] = static_cast<uint16_t>(segment + 1);
    if (type == 'Z') t.blocks[t.blockCount++] = static_cast<uint16_t>(segment);
    uint32_t next = segment + 1 + size;
    if (next < END_SEGMENT + 1) t.lastBlock = segment;
    if (type == 'Z') return;
    segment = next;
  }
}

void FillTables(MemoryTables& t) {
  t.topSegment = ConventionalMemorySize() / 16;
  t.firstMcb = FirstMcbSegment();
  t.vectorCount = CollectHandlerTargets(t.vectors, MAX_ADDRESSES);
  t.furtherCount = CollectResidentHandlers(t.further, MAX_ADDRESSES);
  WalkChain(t);
}

uint32_t UsableMemoryRecords(const Base& b) {
  const uint32_t size = sizeof(MemoryRecord);
  if (!b.records[zorbase::kTypeMemory].data) return 0;
  uint32_t held = b.records[zorbase::kTypeMemory].size / size;
  return b.recordCounts[zorbase::kTypeMemory] < held ? b.recordCounts[zorbase::kTypeMemory] : held;
}

}  // namespace

void WriteScannedMemory(uint32_t linear, const uint8_t* bytes, uint32_t count, bool intoCopy) {
  uint8_t* copy = TheMatch ? TheMatch->memoryImage : nullptr;
  if (intoCopy && copy && linear < MEMORY_IMAGE_SIZE && count <= MEMORY_IMAGE_SIZE - linear)
    std::memcpy(copy + linear, bytes, count);
  if (!TheMatch) return;
  ++TheMatch->memoryWrites;
  if (!WriteLowMemory(linear, count, bytes)) ++TheMatch->memoryWritesRefused;
}

void ProcessMemory(Engine& e, ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  SendEvent(EV_OBJECT_NAME, o->Object_Name);
  wa->Name = wa->Full_Name;
  wa->Ext = wa->Full_Name + std::strlen(wa->Full_Name);  // an empty text
  wa->File_Length = 0;

  // Writes base code made outside a memory scan were never reported as a cure: they do not reach the image.
  MemoryImageDiscard();
  uint8_t* copy = new (std::nothrow) uint8_t[MEMORY_IMAGE_SIZE]();
  if (!copy) return;  // no room for the copy: the memory object is reported without findings
  if (ReadLowMemory(0, COPIED_MEMORY, copy) != COPIED_MEMORY) {
    delete[] copy;
    return;  // no memory to read
  }
  TheMatch->memoryImage = copy;
  MemoryTables* tables = new (std::nothrow) MemoryTables();
  if (tables) {
    FillTables(*tables);
    for (Base* b : e.bases) {
      uint32_t n = UsableMemoryRecords(*b);
      const MemoryRecord* records = b->Record<MemoryRecord>(zorbase::kTypeMemory, 0);
      for (uint32_t i = 0; i < n && !TheMatch->stopFlag; ++i) {
        SendEvent(EV_YIELD, nullptr);
        TheMatch->currentBase = b;
        SearchRecord(o, *b, records[i], *tables);
      }
      if (TheMatch->stopFlag) break;
    }
    delete tables;
  }
  MemoryImageDiscard();
  TheMatch->memoryImage = nullptr;
  delete[] copy;
}
