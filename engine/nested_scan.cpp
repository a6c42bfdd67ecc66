// Temporary streams, the state a nesting level keeps around a nested scan, and entry names.
#include "engine/nested_scan.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/match_context.h"
#include "engine/page_cache.h"
#include "engine/public_symbols.h"
#include "platform/file_access.h"
#include "platform/temp_files.h"

namespace {

const char TEMP_PREFIX[] = "QEB";
// The kernel base may publish its entry state (a block whose first u32 is its size in bytes); it is kept
// per level like the engine's own fields, so a container's entries are still its own after a nested scan.
const char KERNEL_STATE_PUBLIC[] = "_KernelEntryState";

uint8_t* KernelState(uint32_t* size) {
  *size = 0;
  if (!TheEngine) return nullptr;
  const PublicSymbol* p = FindPublic(*TheEngine, KERNEL_STATE_PUBLIC);
  if (!p || !p->value) return nullptr;
  uint8_t* block = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p->value));
  uint32_t n;
  std::memcpy(&n, block, sizeof n);
  if (n < sizeof n || n > sizeof(NestedFrame::kernelState)) return nullptr;
  *size = n;
  return block;
}

uint32_t OffsetIn(const char* base, const char* p) {
  if (!p || p < base || p > base + FULL_NAME_SIZE - 1) return 0;
  return static_cast<uint32_t>(p - base);
}

}  // namespace

bool CreateTempStream(TempStream& t) {
  t.stream = nullptr;
  ObjectTempRoot();
  const char* folder = TheMatch->tempFolder;
  char path[TEMP_PATH_BUFFER_SIZE];
  if (!folder[0] || !TempFileName(folder, TEMP_PREFIX, 0, path)) return false;
  std::strncpy(t.path, path, sizeof t.path - 1);
  CachedFile* h = CacheOpen(t.path, ACCESS_READ | ACCESS_WRITE, SHARE_READ, CREATE_ALWAYS_FILE);
  if (h == CACHE_INVALID) {
    CacheRemove(t.path);  // a registered memory file name must not outlive the failure
    t.path[0] = '\0';
    return false;
  }
  t.stream = h;
  return true;
}

void RemoveTempStream(TempStream& t) {
  if (t.stream) CacheClose(t.stream);
  if (t.path[0]) CacheRemove(t.path);
  t.stream = nullptr;
  t.path[0] = '\0';
}

void SaveFrame(NestedFrame& f) {
  WorkArea* wa = TheWorkArea;
  f.currentFile = wa->Current_File;
  f.pFile = wa->P_File;
  f.matchFile = TheMatch->currentFile;
  f.currentObject = wa->Current_Object;
  f.fileLength = wa->File_Length;
  f.rFlags = wa->RFlags;
  f.pN = wa->P_N;
  f.aFlags = wa->AFlags;
  f.subType = wa->Sub_Type;
  f.nameOffset = OffsetIn(wa->Full_Name, wa->Name);
  f.extOffset = OffsetIn(wa->Full_Name, wa->Ext);
  f.saveStack = wa->Save_Stack;
  wa->Save_Stack = nullptr;
  f.currentBase = TheMatch->currentBase;
  f.diskFull = TheMatch->diskFull;
  std::memcpy(f.fullName, wa->Full_Name, FULL_NAME_SIZE);
  std::memcpy(f.zipName, wa->Zip_Name, FULL_NAME_SIZE);
  uint8_t* kernel = KernelState(&f.kernelStateSize);
  if (kernel) std::memcpy(f.kernelState, kernel, f.kernelStateSize);
}

void RestoreFrame(const NestedFrame& f) {
  WorkArea* wa = TheWorkArea;
  EmptySaveStack();  // what the nested object left behind
  wa->Save_Stack = f.saveStack;
  wa->Current_File = f.currentFile;
  wa->P_File = f.pFile;
  TheMatch->currentFile = f.matchFile;
  wa->Current_Object = f.currentObject;
  wa->File_Length = f.fileLength;
  wa->RFlags = f.rFlags;
  wa->P_N = f.pN;
  wa->AFlags = f.aFlags;
  wa->Sub_Type = f.subType;
  std::memcpy(wa->Full_Name, f.fullName, FULL_NAME_SIZE);
  std::memcpy(wa->Zip_Name, f.zipName, FULL_NAME_SIZE);
  wa->Name = wa->Full_Name + f.nameOffset;
  wa->Ext = wa->Full_Name + f.extOffset;
  TheMatch->currentBase = f.currentBase;
  // A nested object starts with the flag clear; a full disk it met is the container's too.
  TheMatch->diskFull |= f.diskFull;
  uint32_t size = 0;
  uint8_t* kernel = KernelState(&size);
  if (kernel && size == f.kernelStateSize) std::memcpy(kernel, f.kernelState, size);
}

void ComposeEntryName(char* out, const char* container, const char* entry) {
  size_t entryLength = strnlen(entry, FULL_NAME_SIZE - 1);
  size_t containerLength = strnlen(container, OBJECT_NAME_SIZE - 1);
  char name[OBJECT_NAME_SIZE];
  std::memcpy(name, container, containerLength);
  name[containerLength] = '\0';
  if (containerLength + entryLength > ENTRY_NAME_LIMIT) {
    // Keep the whole entry name when it fits; a longer one gives way to the start of the container's.
    size_t cut = entryLength < ENTRY_NAME_CUT ? ENTRY_NAME_CUT - entryLength : 0;
    if (cut < containerLength) std::memcpy(name + cut, " ... ", 6);
  }
  size_t n = std::strlen(name);
  size_t room = OBJECT_NAME_SIZE - 1 - n;
  out[0] = '\0';
  std::memcpy(out, name, n);
  size_t pos = n;
  if (room > 0) {
    out[pos++] = '/';
    --room;
  }
  size_t copy = entryLength < room ? entryLength : room;
  std::memcpy(out + pos, entry, copy);
  out[pos + copy] = '\0';
}
