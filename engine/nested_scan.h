// What unpacking and extraction share: the temporary streams that receive an image or an entry, the
// engine state each nesting level keeps while a nested object is scanned, and the names of entries.
#pragma once
#include <cstdint>

#include "engine/work_area.h"

struct Base;
struct CachedFile;
struct ScanObject;

constexpr int NESTING_LIMIT = 32;  // levels of each kind (packed images, archive entries)
// Entry names: beyond this many characters of container name and entry name together the container
// name is cut with " ... " so that the whole entry name is still shown.
constexpr uint32_t ENTRY_NAME_LIMIT = 495;
constexpr uint32_t ENTRY_NAME_CUT = 500;

// A temporary file of the current object ("QEB" prefix, in the temporary folder), open for reading and
// writing; memory files stand in when they are switched on.
struct TempStream {
  char path[512] = {};
  CachedFile* stream = nullptr;  // null until created
};

// Creates the file anew (or truncates it). Returns: true with stream set; false when no name can be
// made or the file cannot be created.
bool CreateTempStream(TempStream& t);
// Closes and removes the file (nothing when it was never created).
void RemoveTempStream(TempStream& t);

// What the engine keeps of one object while a nested object is scanned through the same work area:
// the streams, the name fields, the lengths and flags, the archive procedures' flags, the current base
// and the save stack. The nested object starts with an empty save stack of its own, so its closing step
// frees only its own blocks; the container's blocks come back with the rest.
struct NestedFrame {
  CachedFile* currentFile;
  CachedFile* pFile;
  CachedFile* matchFile;
  ScanObject* currentObject;
  uint32_t fileLength;
  uint32_t rFlags;
  uint32_t pN;
  uint16_t aFlags;
  uint8_t subType;
  uint32_t nameOffset;  // _Name and _Ext as offsets into _Full_Name
  uint32_t extOffset;
  SaveBlock* saveStack;
  Base* currentBase;
  int diskFull;
  char fullName[FULL_NAME_SIZE];
  char zipName[FULL_NAME_SIZE];
  uint8_t kernelState[256];  // the kernel's entry state, when the kernel base offers it
  uint32_t kernelStateSize;
};

// Saves the state of the current object; the work area then holds an empty save stack.
void SaveFrame(NestedFrame& f);
// Frees what the nested object left on its save stack and puts the saved state back.
void RestoreFrame(const NestedFrame& f);

// The name of an archive entry: the container's name, "/" and the entry name, the container's name cut
// with " ... " when both together are longer than ENTRY_NAME_LIMIT. out holds 512 characters.
void ComposeEntryName(char* out, const char* container, const char* entry);
