// Internal to the platform: reading, writing and seeking inside a memory file, for the file functions.
#pragma once
#include <cstdint>

struct MemoryFile;

// First open makes the page store with one page. Returns false when memory is short.
bool MemoryFileOpen(MemoryFile* file);
// A handle on the file is closed: the open count drops, and a detached file goes with its last handle.
void MemoryFileClose(MemoryFile* file);
// Both return 1 or 0 and move position by *count.
int MemoryFileRead(MemoryFile* file, uint32_t& position, void* buffer, uint32_t length, uint32_t* count);
int MemoryFileWrite(MemoryFile* file, uint32_t& position, const void* buffer, uint32_t length, uint32_t* count);
// Returns the new position (see FileSeek).
uint32_t MemoryFileSeek(MemoryFile* file, uint32_t& position, int32_t distance, uint32_t method);
