// Memory files: named files kept in 16 KB pages that stand in for temporary files, reached through the
// same functions as disk files (platform/file_access.h).
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t MEMORY_FILE_PAGE_SIZE = 16384;

// One memory file (heap block). Fields in this order; names are compared exactly (case-sensitive).
struct MemoryFile {
  char* name;                         // owned full path
  std::vector<unsigned char*>* pages; // page store, each page MEMORY_FILE_PAGE_SIZE bytes; null until first opened
  uint32_t capacity;                  // bytes of pages held
  uint32_t size;                      // bytes of data
  uint32_t created;                   // 1 when TempFileName registered it
  int32_t openCount;                  // handles open on it
  MemoryFile* next;                   // registry order = creation order
  uint32_t detached;                  // 1 once deleted or cleared while handles were still open on it:
                                      // out of the registry, freed by the last close (a handle must
                                      // never point at freed pages)
};

// Registers an empty memory file under a name. Returns null when the name is already registered or
// memory is short.
MemoryFile* AddMemoryFile(const char* name);
// Frees every registered memory file with all its pages and empties the registry (files with open
// handles leave the registry at once and are freed when their last handle closes).
void ClearMemoryFiles();
// The registered memory file with exactly this name, or null.
MemoryFile* FindMemoryFile(const char* name);
// True while at least one memory file is registered.
bool AnyMemoryFiles();
// Removes every memory file with exactly this name; returns how many were removed. A file with open
// handles leaves the registry at once; its storage goes with the last close.
int RemoveMemoryFiles(const char* name);
