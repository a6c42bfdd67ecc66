// Memory files: a registry of named files held in 16 KB pages, and transfers within their pages.
#include "platform/memory_files.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file_access.h"
#include "platform/file_options.h"
#include "platform/heap.h"
#include "platform/memory_file_io.h"

namespace {

MemoryFile* gHead = nullptr;
MemoryFile* gTail = nullptr;

void FreeMemoryFile(MemoryFile* file) {
  assert(file->openCount <= 0);
  if (file->pages != nullptr) {
    for (unsigned char* page : *file->pages) std::free(page);
    delete file->pages;
  }
  MemFree(file->name);
  MemFree(file);
}

// Takes a file out of the registry's storage: freed now, or, while handles are open on it, when the
// last of them closes (freeing it now would leave those handles reading and writing freed pages).
void DropMemoryFile(MemoryFile* file) {
  file->next = nullptr;
  if (file->openCount > 0) file->detached = 1;
  else FreeMemoryFile(file);
}

// Adds pages until the capacity reaches at least `needed` bytes. False when memory is short.
bool AddPages(MemoryFile* file, uint32_t pageCount) {
  for (uint32_t i = 0; i < pageCount; ++i) {
    auto* page = static_cast<unsigned char*>(std::malloc(MEMORY_FILE_PAGE_SIZE));
    if (page == nullptr) return false;
    file->pages->push_back(page);
    file->capacity += MEMORY_FILE_PAGE_SIZE;
  }
  return true;
}

// Copies between the pages and a buffer from byte position `position`, crossing page ends.
template <typename Copy>
void ForEachPagePiece(MemoryFile* file, uint32_t position, uint32_t length, Copy copy) {
  uint32_t done = 0;
  while (done < length) {
    uint32_t at = position + done;
    uint32_t offset = at % MEMORY_FILE_PAGE_SIZE;
    uint32_t piece = std::min(length - done, MEMORY_FILE_PAGE_SIZE - offset);
    assert(at / MEMORY_FILE_PAGE_SIZE < file->pages->size());
    copy((*file->pages)[at / MEMORY_FILE_PAGE_SIZE] + offset, done, piece);
    done += piece;
  }
}

// The memory-file size limit in bytes; false for none (MemFilesMaxSize -1, or any other negative
// value, which no limit could honour). A limit of 0 KB is a limit: no file grows beyond its first page.
bool SizeLimit(uint64_t& limit) {
  int32_t kb = GetPlatformFileOptions().memFilesMaxSize;
  if (kb < 0) return false;
  limit = static_cast<uint64_t>(kb) * 1024;
  return true;
}

}  // namespace

MemoryFile* AddMemoryFile(const char* name) {
  if (name == nullptr || FindMemoryFile(name) != nullptr) return nullptr;
  auto* file = static_cast<MemoryFile*>(MemAlloc(sizeof(MemoryFile)));
  if (file == nullptr) return nullptr;
  file->name = MemStrDup(name);
  if (file->name == nullptr) {
    MemFree(file);
    return nullptr;
  }
  file->pages = nullptr;
  file->capacity = file->size = file->created = 0;
  file->openCount = 0;
  file->next = nullptr;
  file->detached = 0;
  if (gTail != nullptr) gTail->next = file; else gHead = file;
  gTail = file;
  return file;
}

void ClearMemoryFiles() {
  MemoryFile* file = gHead;
  while (file != nullptr) {
    MemoryFile* next = file->next;
    DropMemoryFile(file);
    file = next;
  }
  gHead = gTail = nullptr;
}

MemoryFile* FindMemoryFile(const char* name) {
  if (name == nullptr) return nullptr;
  for (MemoryFile* file = gHead; file != nullptr; file = file->next)
    if (std::strcmp(file->name, name) == 0) return file;
  return nullptr;
}

bool AnyMemoryFiles() { return gHead != nullptr; }

int RemoveMemoryFiles(const char* name) {
  if (name == nullptr) return 0;
  int removed = 0;
  MemoryFile* previous = nullptr;
  MemoryFile* file = gHead;
  while (file != nullptr) {
    MemoryFile* next = file->next;
    if (std::strcmp(file->name, name) == 0) {
      if (previous != nullptr) previous->next = next; else gHead = next;
      if (gTail == file) gTail = previous;
      DropMemoryFile(file);
      ++removed;
    } else {
      previous = file;
    }
    file = next;
  }
  return removed;
}

bool MemoryFileOpen(MemoryFile* file) {
  if (file->pages == nullptr) {
    file->pages = new (std::nothrow) std::vector<unsigned char*>;
    if (file->pages == nullptr || !AddPages(file, 1)) return false;
  }
  ++file->openCount;
  return true;
}

void MemoryFileClose(MemoryFile* file) {
  --file->openCount;
  if (file->detached && file->openCount <= 0) FreeMemoryFile(file);
}

int MemoryFileRead(MemoryFile* file, uint32_t& position, void* buffer, uint32_t length, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (position > file->size) return 0;
  uint32_t n = std::min(length, file->size - position);
  auto* out = static_cast<unsigned char*>(buffer);
  ForEachPagePiece(file, position, n, [out](unsigned char* page, uint32_t done, uint32_t piece) {
    std::memcpy(out + done, page, piece);
  });
  position += n;
  if (count != nullptr) *count = n;
  return 1;
}

int MemoryFileWrite(MemoryFile* file, uint32_t& position, const void* buffer, uint32_t length,
                    uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (position > file->size) return 0;
  uint64_t end = static_cast<uint64_t>(position) + length;
  if (end > 0xFFFFFFFFu) return 0;  // a memory file stays below 4 GB like every DOS file
  if (end > file->capacity) {
    uint64_t limit = 0;
    if (SizeLimit(limit) && limit < end) return 0;
    if (!AddPages(file, static_cast<uint32_t>((end - file->capacity) / MEMORY_FILE_PAGE_SIZE) + 1)) return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  ForEachPagePiece(file, position, length, [in](unsigned char* page, uint32_t done, uint32_t piece) {
    std::memcpy(page, in + done, piece);
  });
  position += length;
  if (position > file->size) file->size = position;
  if (count != nullptr) *count = length;
  return 1;
}

uint32_t MemoryFileSeek(MemoryFile* file, uint32_t& position, int32_t distance, uint32_t method) {
  int64_t target;
  switch (method) {
    case SEEK_FROM_BEGIN: target = distance; break;
    case SEEK_FROM_CURRENT: target = static_cast<int64_t>(position) + distance; break;
    case SEEK_FROM_END: target = static_cast<int64_t>(file->size) + distance; break;
    default: return file->size;
  }
  if (target < 0) return FILE_SEEK_FAILED;  // before the start: nothing moves
  uint64_t limit = 0;
  if (SizeLimit(limit) && static_cast<uint64_t>(target) > limit) return static_cast<uint32_t>(limit);
  if (target > 0xFFFFFFFFll) return FILE_SEEK_FAILED;
  if (static_cast<uint64_t>(target) > file->size) {
    // Fill the gap from the old end with "0" characters, exactly up to the target.
    static const std::vector<unsigned char> fill(FILE_CHUNK_SIZE, 0x30);
    uint32_t at = file->size;
    while (at < target) {
      uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(target - at, FILE_CHUNK_SIZE));
      uint32_t written = 0;
      if (!MemoryFileWrite(file, at, fill.data(), piece, &written)) return FILE_SEEK_FAILED;
    }
  }
  position = static_cast<uint32_t>(target);
  return position;
}
