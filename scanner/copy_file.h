// Copying one file through the platform's file access, with a bounded buffer taken in steps so that
// a large file never needs memory in proportion to its size.
#pragma once
#include <cstdint>

// CopyFile results.
constexpr int COPY_DONE = 0;            // every byte copied
constexpr int COPY_NO_SOURCE = 1;       // the source could not be opened
constexpr int COPY_NO_DESTINATION = 2;  // the destination could not be created (or is the source itself)
constexpr int COPY_INCOMPLETE = 3;      // a read, write or buffer failure; the partial destination is removed

// Buffer sizes: the smallest multiple of the step up to the largest that holds the whole file.
constexpr uint32_t COPY_BUFFER_STEP = 10000;
constexpr uint32_t COPY_BUFFER_MAX = 60000;

// The buffer size tried first for a file of size bytes (10,000 ... 60,000).
uint32_t CopyBufferSizeFor(uint32_t size);

// Copies source (DOS path, opened for reading) to destination, which is created and must not exist:
// a copy never replaces a file.
// The buffer starts at CopyBufferSizeFor(size) and steps back 10,000 bytes while an allocation fails.
// Returns: COPY_DONE, COPY_NO_SOURCE, COPY_NO_DESTINATION (also when both names are one file, which
// creating the destination would empty), COPY_INCOMPLETE.
int CopyFile(const char* source, const char* destination);

// The allocator of the copy buffer (the front-end heap by default); tests install one that fails.
struct CopyBufferAllocator {
  void* (*allocate)(uint32_t size);
  void (*release)(void* block);
};
// Installs an allocator; null puts the front-end heap back.
void SetCopyBufferAllocator(const CopyBufferAllocator* allocator);
