// The 64 KB transfer buffer that DOS and BIOS calls needing real-mode memory use.
#pragma once
#include <cstdint>

constexpr uint32_t TRANSFER_BUFFER_SIZE = 65536;

// Reserves the buffer. Returns 1, or 0 when the memory cannot be had.
int ReserveTransferBuffer();
// Gives the buffer back (nothing when none is reserved).
void ReleaseTransferBuffer();
