// The services base code calls through the public table: the three streams with the mail-bomb budget and
// the free-space rule, the save stack, _New blocks, memory access and the debug aids.
#include "engine/engine_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base_call_guard.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "engine/page_cache.h"
#include "engine/record_search.h"
#include "engine/sector_calls.h"
#include "engine/sector_images.h"
#include "platform/file_access.h"
#include "platform/guarded_call.h"
#include "platform/memory_image.h"

namespace {

constexpr size_t PRINTF_BUFFER_SIZE = 512;

constexpr uint32_t COPY_PIECE_SIZE = 4096;
constexpr uint32_t FREE_CHECK_INTERVAL = 1048576;  // bytes written between two free-space queries
constexpr uint64_t MIN_FREE_KB = 2048;             // below this the temporary drive counts as full
constexpr uint32_t MAX_SAVE_BLOCK = 16u << 20;     // a larger __S_Save request is a damaged caller
constexpr uint32_t SECTOR_BYTES = 512;

uint32_t SectorBytes(uint16_t count) { return static_cast<uint32_t>(count) * SECTOR_BYTES; }

// Marks a failed service call in the current step's result flags.
void SetIoError() {
  if (TheWorkArea) TheWorkArea->RFlags |= RF_IO_ERROR;
}

// Base code passes _Area_Owner; anything else is not the engine that owns the streams.
bool KnownCaller(const Engine* engine) {
  return engine && engine == TheEngine && TheMatch && TheWorkArea;
}

bool IsStream(const CachedFile* h) {
  return h && h != CACHE_INVALID;
}

// Returns: bytes read; 0 with IO_ERROR when the stream is missing or the read fails.
uint32_t ReadStream(CachedFile* h, void* buffer, uint32_t count) {
  uint32_t got = 0;
  if (!IsStream(h) || (!buffer && count) || !BaseMayWrite(buffer, count) || !CacheRead(h, buffer, count, &got)) {
    SetIoError();
    return 0;
  }
  return got;
}

// Returns: bytes written; 0 with IO_ERROR when the stream is missing or the write fails.
uint32_t WriteStream(CachedFile* h, const void* buffer, uint32_t count) {
  uint32_t put = 0;
  if (!IsStream(h) || (!buffer && count) || !BaseMayRead(buffer, count) || !CacheWrite(h, buffer, count, &put)) {
    SetIoError();
    return 0;
  }
  return put;
}

// Returns: the new position; 0 with IO_ERROR for a missing stream, a bad origin or a failed seek.
uint32_t SeekStream(CachedFile* h, int32_t offset, int origin) {
  if (!IsStream(h) || origin < 0 || origin > 2) {
    SetIoError();
    return 0;
  }
  uint32_t at = CacheSeek(h, offset, static_cast<uint32_t>(origin));
  if (at == CACHE_SEEK_ERROR) {
    SetIoError();
    return 0;
  }
  return at;
}

// The mail-bomb budget of a write: a budget that runs out stops the scan before anything is written.
// Returns: true when the write may go ahead.
bool SpendBudget(uint32_t count) {
  int32_t& budget = TheMatch->mailBombBudget;
  if (budget == 0) return true;  // unlimited
  if (budget > 0) {
    int64_t left = static_cast<int64_t>(budget) - count;
    budget = left == 0 ? -1 : static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
  }
  if (budget > 0) return true;
  TheMatch->stopFlag = 1;
  return false;
}

// The free-space rule: every megabyte written, the temporary drive must still have 2 MB free.
// Returns: true when the write may go ahead; false with DISK_FULL and the disk-full flag otherwise.
bool RoomOnTempDrive(uint32_t count) {
  uint64_t written = static_cast<uint64_t>(TheMatch->bytesSinceFreeCheck) + count;
  TheMatch->bytesSinceFreeCheck = static_cast<uint32_t>(written > UINT32_MAX ? UINT32_MAX : written);
  if (TheMatch->bytesSinceFreeCheck <= FREE_CHECK_INTERVAL) return true;
  uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (DiskFreeSpace(ObjectTempRoot(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
    uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    if ((clusterBytes / 256) * (freeClusters / 4) < MIN_FREE_KB) {
      TheWorkArea->RFlags |= RF_DISK_FULL;
      TheMatch->diskFull = 1;
      return false;
    }
  }
  // A drive that cannot be asked is not taken for a full one; the write itself will tell.
  TheMatch->bytesSinceFreeCheck = 0;
  return true;
}

}  // namespace

void CloseVolumeStream(const CachedFile* keep) {
  if (!TheMatch || !TheMatch->volumeFile || TheMatch->volumeFile == keep) return;
  CachedFile* v = TheMatch->volumeFile;
  TheMatch->volumeFile = nullptr;
  if (TheWorkArea && TheWorkArea->P_File == v) TheWorkArea->P_File = nullptr;
  CacheClose(v);
}

uint32_t CheckSum(const void* data, uint32_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  uint32_t head = std::min<uint32_t>(n, 4);
  for (uint32_t i = 0; i < head; ++i) h = h ^ (h << 8) ^ p[i];
  for (uint32_t i = head; i < n; ++i) h = h ^ (h << 1) ^ p[i];
  return h;
}

void EmptySaveStack() {
  if (!TheWorkArea) return;
  SaveBlock* b = TheWorkArea->Save_Stack;
  while (b) {
    SaveBlock* prev = b->prev;
    std::free(b);
    b = prev;
  }
  TheWorkArea->Save_Stack = nullptr;
}

void FreeNewBlocks() {
  if (!TheMatch) return;
  for (const NewBlock& b : TheMatch->newBlocks) std::free(b.data);
  TheMatch->newBlocks.clear();
  TheMatch->newBlocks.shrink_to_fit();
}

extern "C" {

int ZOR_BASE_CALL SvcPrintf(const char* format, ...) {
  GuardedService inService;
  char text[PRINTF_BUFFER_SIZE];
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);  // cuts at 511 characters
  va_end(args);
  if (n < 0) return 0;
  SendEvent(EV_PRINTF, text);
  return std::min<int>(n, PRINTF_BUFFER_SIZE - 1);
}

uint32_t ZOR_BASE_CALL SvcCheckSum(const void* data, uint32_t n) {
  GuardedService inService;
  return data && BaseMayRead(data, n) ? CheckSum(data, n) : 0;
}

int ZOR_BASE_CALL SvcDoJump(Engine* engine, const uint8_t* code) {
  GuardedService inService;
  if (!KnownCaller(engine) || (code && !BaseMayRead(code, 1))) return 0;
  // A jump procedure that asks for its own jump again would nest without end.
  if (TheMatch->jumpNesting >= MAX_JUMP_NESTING) return 0;
  ++TheMatch->jumpNesting;
  int answer = DoJump(*engine, code);
  --TheMatch->jumpNesting;
  return answer;
}

uint32_t ZOR_BASE_CALL SvcRead(Engine* engine, void* buffer, uint32_t count) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  // A spent budget stops the scan, but the read still serves the procedure that asked.
  if (TheMatch->mailBombBudget < 0) TheMatch->stopFlag = 1;
  return ReadStream(TheWorkArea->Current_File, buffer, count);
}

uint32_t ZOR_BASE_CALL SvcWrite(Engine* engine, const void* buffer, uint32_t count) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!SpendBudget(count) || !RoomOnTempDrive(count)) return 0;
  return WriteStream(TheWorkArea->Current_File, buffer, count);
}

uint32_t ZOR_BASE_CALL SvcSeek(Engine* engine, uint32_t offset) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  return SeekStream(TheWorkArea->Current_File, static_cast<int32_t>(offset), SEEK_FROM_BEGIN);
}

int ZOR_BASE_CALL SvcChSize(Engine* engine, uint32_t length) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  CachedFile* h = TheWorkArea->Current_File;
  if (!IsStream(h) || length > INT32_MAX || CacheSeek(h, static_cast<int32_t>(length), SEEK_FROM_BEGIN) != length ||
      !CacheTruncate(h)) {
    SetIoError();
    return 0;
  }
  return 1;
}

uint32_t ZOR_BASE_CALL SvcLSeek(Engine* engine, int32_t offset, int origin) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  return SeekStream(TheWorkArea->Current_File, offset, origin);
}

// Sector services: through the engine's sector calls (engine/sector_calls.h); a sector buffer is 512 bytes.
int ZOR_BASE_CALL SvcRead13(Engine* engine, uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count,
                            void* buffer) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!buffer || count == 0 || !BaseMayWrite(buffer, SectorBytes(count)) || !EngineSectorCalls().read13(disk, cylSector, head, count, buffer)) {
    SetIoError();
    return 0;
  }
  return 1;
}
int ZOR_BASE_CALL SvcWrite13(Engine* engine, uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count,
                             void* buffer) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!buffer || count == 0 || !BaseMayRead(buffer, SectorBytes(count)) || !EngineSectorCalls().write13(disk, cylSector, head, count, buffer)) {
    SetIoError();
    return 0;
  }
  return 1;
}
int ZOR_BASE_CALL SvcRead25(Engine* engine, uint8_t drive, uint32_t first, uint16_t count, void* buffer) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!buffer || count == 0 || !BaseMayWrite(buffer, SectorBytes(count)) || !EngineSectorCalls().read25(drive, first, count, buffer)) {
    SetIoError();
    return 0;
  }
  return 1;
}
int ZOR_BASE_CALL SvcWrite26(Engine* engine, uint8_t drive, uint32_t first, uint16_t count, void* buffer) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!buffer || count == 0 || !BaseMayRead(buffer, SectorBytes(count)) || !EngineSectorCalls().write26(drive, first, count, buffer)) {
    SetIoError();
    return 0;
  }
  return 1;
}

int ZOR_BASE_CALL SvcCopyPFile(Engine* engine) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 1;
  CachedFile* out = TheWorkArea->Current_File;
  CachedFile* in = TheWorkArea->P_File;
  if (!IsStream(out) || !IsStream(in) || CacheSeek(out, 0, SEEK_FROM_BEGIN) != 0 || !CacheTruncate(out) ||
      CacheSeek(in, 0, SEEK_FROM_BEGIN) != 0) {
    SetIoError();
    return 1;
  }
  uint8_t piece[COPY_PIECE_SIZE];
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!CacheRead(in, piece, sizeof piece, &got)) {
      SetIoError();
      return 1;
    }
    if (got == 0) break;
    if (!CacheWrite(out, piece, got, &put) || put != got) {
      SetIoError();
      return 1;
    }
    // A stop request leaves the copy incomplete, which must not be taken for a finished copy.
    if (SvcRotate(engine, 1)) return 1;
  }
  SvcRotate(engine, 0);
  return 0;
}

uint32_t ZOR_BASE_CALL SvcPRead(Engine* engine, void* buffer, uint16_t count) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (TheMatch->mailBombBudget < 0) {
    TheMatch->stopFlag = 1;
    return 0;
  }
  return ReadStream(TheWorkArea->P_File, buffer, count);
}

uint32_t ZOR_BASE_CALL SvcPSeek(Engine* engine, int32_t offset, int origin) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  return SeekStream(TheWorkArea->P_File, offset, origin);
}

uint32_t ZOR_BASE_CALL SvcVRead(Engine* engine, void* buffer, uint16_t count) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (TheMatch->mailBombBudget < 0) {
    TheMatch->stopFlag = 1;
    return 0;
  }
  uint32_t got = ReadStream(TheWorkArea->V_File, buffer, count);
  // What an unpacker reads back from its own scratch stream was already counted when it was written.
  if (TheMatch->mailBombBudget > 0) {
    int64_t budget = static_cast<int64_t>(TheMatch->mailBombBudget) + got;
    TheMatch->mailBombBudget = static_cast<int32_t>(budget > INT32_MAX ? INT32_MAX : budget);
  }
  return got;
}

uint32_t ZOR_BASE_CALL SvcVWrite(Engine* engine, const void* buffer, uint16_t count) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  if (!SpendBudget(count) || !RoomOnTempDrive(count)) return 0;
  return WriteStream(TheWorkArea->V_File, buffer, count);
}

uint32_t ZOR_BASE_CALL SvcVSeek(Engine* engine, int32_t offset, int origin) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  return SeekStream(TheWorkArea->V_File, offset, origin);
}

uint32_t ZOR_BASE_CALL SvcSSave(Engine* engine, const void* buffer, uint32_t count) {
  GuardedService inService;
  if (!KnownCaller(engine) || (!buffer && count) || count > MAX_SAVE_BLOCK || !BaseMayRead(buffer, count)) return 0;
  SaveBlock* b = static_cast<SaveBlock*>(std::malloc(sizeof(SaveBlock) + count));
  if (!b) return 0;
  b->prev = TheWorkArea->Save_Stack;
  b->size = count;
  if (count) std::memcpy(b->data, buffer, count);
  TheWorkArea->Save_Stack = b;
  return count;
}

uint32_t ZOR_BASE_CALL SvcSLoad(Engine* engine, void* buffer) {
  GuardedService inService;
  if (!KnownCaller(engine) || !TheWorkArea->Save_Stack || !buffer) return 0;
  SaveBlock* b = TheWorkArea->Save_Stack;
  uint32_t n = b->size;
  if (!BaseMayWrite(buffer, n)) return 0;  // the block stays on the stack
  if (n) std::memcpy(buffer, b->data, n);
  TheWorkArea->Save_Stack = b->prev;
  std::free(b);
  return n;
}

int ZOR_BASE_CALL SvcRotate(Engine* engine, int busy) {
  GuardedService inService;
  if (!engine || !TheMatch) return 1;
  if (busy) GuardProgress();  // the keep-alive of long work: a large entry is no endless loop
  void* object = TheWorkArea ? TheWorkArea->Current_Object : nullptr;
  SendEvent(busy ? EV_YIELD : EV_LOAD_DONE, object);
  return TheMatch->stopFlag || TheMatch->diskFull ? 1 : 0;
}

int ZOR_BASE_CALL SvcNextVolume(Engine* engine) {
  GuardedService inService;
  if (!KnownCaller(engine)) return 0;
  WorkArea* wa = TheWorkArea;
  ScanObject* object = wa->Current_Object;
  if (!object || object->Archive_Level != 0) return 0;
  wa->Full_Name[FULL_NAME_SIZE - 1] = '\0';  // base code wrote the name; keep it inside its field
  CachedFile* next = CacheOpen(wa->Full_Name, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  if (next == CACHE_INVALID) return 0;
  // Only a volume this service opened is closed: while a procedure tests its format, P_File is the
  // engine's own object stream, which must stay open for the rest of the object.
  CloseVolumeStream(nullptr);
  TheMatch->volumeFile = next;
  wa->P_File = next;
  wa->File_Length = CacheSize(next);
  std::memcpy(object->Object_Name, wa->Full_Name, OBJECT_NAME_SIZE);
  return 1;
}

void* ZOR_BASE_CALL SvcNew(uint32_t size) {
  GuardedService inService;
  if (!TheMatch) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  TheMatch->newBlocks.push_back(NewBlock{p, size});
  return p;
}

void ZOR_BASE_CALL SvcDelete(void* block) {
  GuardedService inService;
  if (TheMatch) {
    auto& list = TheMatch->newBlocks;
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i].data == block) {
        std::free(block);
        list.erase(list.begin() + static_cast<ptrdiff_t>(i));
        return;
      }
    }
  }
  // Freeing a block the list does not hold would corrupt the heap; report it instead.
  SvcPrintf("ERROR: delete wrong pointer (%08X)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)));
}

const uint8_t* ZOR_BASE_CALL SvcGetSectorImage(uint8_t kind) {
  GuardedService inService;
  uintptr_t answer = static_cast<uintptr_t>(SendEvent(EV_GET_SECTOR_IMAGE, reinterpret_cast<void*>(kind)));
  if (answer) {
    if (TheMatch) TheMatch->frontEndImage = reinterpret_cast<const uint8_t*>(answer);
    return reinterpret_cast<const uint8_t*>(answer);
  }
  return StandardSectorImage(kind);  // the front end offers none: the engine's own pair
}

// The memory scan's copy serves reads while it is held; the machine's memory (the platform's image) only
// lies above it. Writes reach the copy where it covers them and always the machine.
uint32_t ZOR_BASE_CALL SvcPeek(uint16_t segment, uint16_t offset) {
  GuardedService inService;
  uint32_t address = static_cast<uint32_t>(segment) * 16 + offset;
  const uint8_t* image = TheMatch ? TheMatch->memoryImage : nullptr;
  uint32_t value = 0;
  if (image && address + 4 <= MEMORY_IMAGE_SIZE) std::memcpy(&value, image + address, sizeof value);
  else if (address >= MEMORY_IMAGE_SIZE) ReadLowMemory(address, sizeof value, &value);
  return value;
}

void ZOR_BASE_CALL SvcPoke(uint16_t segment, uint16_t offset, uint32_t value, int count) {
  GuardedService inService;
  if (count < 1 || count > 4) return;
  uint32_t address = static_cast<uint32_t>(segment) * 16 + offset;
  uint8_t bytes[4];
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteScannedMemory(address, bytes, static_cast<uint32_t>(count), true);
}

void ZOR_BASE_CALL SvcSavePages(Engine* engine) {
  GuardedService inService;
  if (!engine || !TheMatch || !TheWorkArea) return;
  ScanObject* object = TheWorkArea->Current_Object;
  uint32_t saved = object ? object->Entry_Index : 0;
  if (object) object->Entry_Index = static_cast<uint32_t>(TheMatch->savePagesCounter);
  --TheMatch->savePagesCounter;
  SendEvent(EV_DUMP_SCAN, TheWorkArea);
  if (object) object->Entry_Index = saved;
}

}  // extern "C"
