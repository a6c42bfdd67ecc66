// The transfer buffer: a 64 KB block taken at start. On this host the DOS and BIOS services need no
// real-mode memory, so the block only reserves the room they would use and proves it is there.
#include "scanner/transfer_buffer.h"

#include "platform/heap.h"

namespace {
void* gBuffer = nullptr;
}

int ReserveTransferBuffer() {
  if (gBuffer == nullptr) gBuffer = MemAlloc(TRANSFER_BUFFER_SIZE);
  return gBuffer != nullptr ? 1 : 0;
}

void ReleaseTransferBuffer() {
  MemFree(gBuffer);
  gBuffer = nullptr;
}
