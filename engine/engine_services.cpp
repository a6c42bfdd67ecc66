// The services base code calls through the public table; the stream, sector and archive services that
// need the I/O layer answer failure until it is in place.
#include "engine/engine_services.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/match_context.h"

namespace {

constexpr size_t PRINTF_BUFFER_SIZE = 512;

// Marks a failed service call in the current step's result flags.
void SetIoError() {
  if (TheWorkArea) TheWorkArea->RFlags |= RF_IO_ERROR;
}

}  // namespace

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
  for (void* p : TheMatch->newBlocks) std::free(p);
  TheMatch->newBlocks.clear();
  TheMatch->newBlocks.shrink_to_fit();
}

extern "C" {

int ZOR_BASE_CALL SvcPrintf(const char* format, ...) {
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
  return data ? CheckSum(data, n) : 0;
}

int ZOR_BASE_CALL SvcDoJump(Engine* engine, const uint8_t* code) {
  if (!engine || !code) return 0;
  SendEvent(EV_YIELD, nullptr);
  return 0;  // jump records are matched by the record search, which no loaded set offers yet
}

uint32_t ZOR_BASE_CALL SvcRead(Engine*, void*, uint32_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcWrite(Engine*, const void*, uint32_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcSeek(Engine*, uint32_t) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcChSize(Engine*, uint32_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcLSeek(Engine*, int32_t, int) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcRead13(Engine*, uint8_t, uint16_t, uint8_t, uint16_t, void*) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcWrite13(Engine*, uint8_t, uint16_t, uint8_t, uint16_t, void*) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcRead25(Engine*, uint8_t, uint32_t, uint16_t, void*) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcWrite26(Engine*, uint8_t, uint32_t, uint16_t, void*) { SetIoError(); return 0; }
int ZOR_BASE_CALL SvcCopyPFile(Engine*) { SetIoError(); return 1; }
uint32_t ZOR_BASE_CALL SvcPRead(Engine*, void*, uint16_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcPSeek(Engine*, int32_t, int) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcVRead(Engine*, void*, uint16_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcVWrite(Engine*, const void*, uint16_t) { SetIoError(); return 0; }
uint32_t ZOR_BASE_CALL SvcVSeek(Engine*, int32_t, int) { SetIoError(); return 0; }

uint32_t ZOR_BASE_CALL SvcSSave(Engine* engine, const void* buffer, uint32_t count) {
  if (!engine || !TheWorkArea || (!buffer && count)) return 0;
  SaveBlock* b = static_cast<SaveBlock*>(std::malloc(sizeof(SaveBlock) + count));
  if (!b) return 0;
  b->prev = TheWorkArea->Save_Stack;
  b->size = count;
  if (count) std::memcpy(b->data, buffer, count);
  TheWorkArea->Save_Stack = b;
  return count;
}

uint32_t ZOR_BASE_CALL SvcSLoad(Engine* engine, void* buffer) {
  if (!engine || !TheWorkArea || !TheWorkArea->Save_Stack || !buffer) return 0;
  SaveBlock* b = TheWorkArea->Save_Stack;
  uint32_t n = b->size;
  if (n) std::memcpy(buffer, b->data, n);
  TheWorkArea->Save_Stack = b->prev;
  std::free(b);
  return n;
}

int ZOR_BASE_CALL SvcCheckExt(Engine*) { return 0; }

int ZOR_BASE_CALL SvcRotate(Engine* engine, int busy) {
  if (!engine || !TheMatch) return 1;
  void* object = TheWorkArea ? TheWorkArea->Current_Object : nullptr;
  SendEvent(busy ? EV_YIELD : EV_LOAD_DONE, object);
  return TheMatch->stopFlag || TheMatch->diskFull ? 1 : 0;
}

int ZOR_BASE_CALL SvcNextVolume(Engine*) { return 0; }

void* ZOR_BASE_CALL SvcNew(uint32_t size) {
  if (!TheMatch) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  TheMatch->newBlocks.push_back(p);
  return p;
}

void ZOR_BASE_CALL SvcDelete(void* block) {
  if (TheMatch) {
    auto& list = TheMatch->newBlocks;
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i] == block) {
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
  uintptr_t answer = static_cast<uintptr_t>(SendEvent(EV_GET_SECTOR_IMAGE, reinterpret_cast<void*>(kind)));
  return reinterpret_cast<const uint8_t*>(answer);  // the engine's own images come with disinfection
}

uint32_t ZOR_BASE_CALL SvcPeek(uint16_t, uint16_t) { return 0; }
void ZOR_BASE_CALL SvcPoke(uint16_t, uint16_t, uint32_t, int) {}

void ZOR_BASE_CALL SvcSavePages(Engine* engine) {
  if (!engine || !TheMatch || !TheWorkArea) return;
  ScanObject* object = TheWorkArea->Current_Object;
  uint32_t saved = object ? object->Entry_Index : 0;
  if (object) object->Entry_Index = static_cast<uint32_t>(TheMatch->savePagesCounter);
  --TheMatch->savePagesCounter;
  SendEvent(EV_DUMP_SCAN, TheWorkArea);
  if (object) object->Entry_Index = saved;
}

}  // extern "C"
