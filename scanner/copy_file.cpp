// Copying one file in bounded pieces through the platform's file access.
#include "scanner/copy_file.h"

#include <cassert>
#include <string>

#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/heap.h"

namespace {

void* HeapAllocate(uint32_t size) { return MemAlloc(size); }
void HeapRelease(void* block) { MemFree(block); }

const CopyBufferAllocator kHeapAllocator = {HeapAllocate, HeapRelease};
CopyBufferAllocator gAllocator = kHeapAllocator;

// Takes the largest buffer not above first that the allocator gives, stepping back by the step.
// Returns: the block (its size in *size), or null when not even one step could be had.
void* TakeBuffer(uint32_t first, uint32_t* size) {
  for (uint32_t n = first; n >= COPY_BUFFER_STEP; n -= COPY_BUFFER_STEP) {
    void* block = gAllocator.allocate(n);
    if (block != nullptr) {
      *size = n;
      return block;
    }
  }
  *size = 0;
  return nullptr;
}

// Moves the bytes until the end of the source.
// Returns: true when everything was read and written.
bool CopyBytes(FileHandle* in, FileHandle* out, uint8_t* buffer, uint32_t bufferSize) {
  for (;;) {
    uint32_t got = 0;
    if (!FileRead(in, buffer, bufferSize, &got, nullptr)) return false;
    if (got == 0) return true;
    uint32_t put = 0;
    if (!FileWrite(out, buffer, got, &put, nullptr) || put != got) return false;
  }
}

}  // namespace

uint32_t CopyBufferSizeFor(uint32_t size) {
  if (size >= COPY_BUFFER_MAX) return COPY_BUFFER_MAX;
  uint32_t steps = (size + COPY_BUFFER_STEP - 1) / COPY_BUFFER_STEP;
  if (steps == 0) steps = 1;
  return steps * COPY_BUFFER_STEP;
}

void SetCopyBufferAllocator(const CopyBufferAllocator* allocator) {
  gAllocator = allocator != nullptr ? *allocator : kHeapAllocator;
  assert(gAllocator.allocate != nullptr && gAllocator.release != nullptr);
}

int CopyFile(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr || !*source || !*destination) return COPY_NO_SOURCE;
  FileHandle* in = FileCreate(source, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (in == INVALID_FILE_HANDLE) return COPY_NO_SOURCE;
  // Both names leading to one file (also through a link in the copy folder): creating the destination
  // would truncate the source before a byte of it was read.
  if (SameFile(source, destination)) {
    FileClose(in);
    return COPY_NO_DESTINATION;
  }
  // Created new: a copy never replaces a file (the caller picks a free name).
  FileHandle* out = FileCreate(destination, ACCESS_WRITE, 0, nullptr, CREATE_NEW_FILE, 0, nullptr);
  if (out == INVALID_FILE_HANDLE) {
    FileClose(in);
    return COPY_NO_DESTINATION;
  }

  uint32_t high = 0;
  uint32_t size = FileSize(in, &high);
  uint32_t bufferSize = 0;
  void* buffer = TakeBuffer(high != 0 ? COPY_BUFFER_MAX : CopyBufferSizeFor(size), &bufferSize);
  bool complete = buffer != nullptr && CopyBytes(in, out, static_cast<uint8_t*>(buffer), bufferSize);
  if (buffer != nullptr) gAllocator.release(buffer);

  FileClose(in);
  bool closed = FileClose(out) != 0;
  if (complete && closed) return COPY_DONE;
  // A cut-off copy would pass for a good backup of the object later: it is not left behind.
  FileDelete(destination);
  return COPY_INCOMPLETE;
}
