// Packed programs: the packer record that claims the current entry, its procedure writing the unpacked
// image into a temporary file, the image scanned through the container's own ScanObject one packing level
// deeper, and a cured image stored back: over the container stream when that is itself nested, over the
// file at the top level (which is then stored unpacked).
#include <cstring>

#include "bases/base_format.h"
#include "engine/container_step.h"
#include "engine/cure_guard.h"
#include "engine/engine.h"
#include "engine/match_context.h"
#include "engine/nested_scan.h"
#include "engine/page_cache.h"
#include "engine/record_search.h"
#include "platform/file_access.h"

using zorbase::ShortRecord;

namespace {

// Answers of packer procedures.
constexpr int PACKER_IMAGE = 0, PACKER_UNSUPPORTED = 1, PACKER_IO_ERROR = 3;
constexpr uint32_t COPY_PIECE = 4096;

const char* ObjectPath(const ScanObject* o) {
  return o->Real_Path ? o->Real_Path : o->Object_Name;
}

// Every call into a packer module goes through here.
int CallPacker(const RecordHit& hit) {
  const ShortRecord* r = static_cast<const ShortRecord*>(hit.record);
  TheMatch->currentBase = hit.base;
  return CallRecordProcedure(*hit.base, zorbase::kTypePacker, r->procedure, 0);
}

// Copies the whole of from over to (to is cut to 0 first). Returns: true when every byte arrived.
bool CopyStream(CachedFile* from, CachedFile* to) {
  if (CacheSeek(from, 0, SEEK_FROM_BEGIN) != 0 || CacheSeek(to, 0, SEEK_FROM_BEGIN) != 0 || !CacheTruncate(to))
    return false;
  uint8_t piece[COPY_PIECE];
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!CacheRead(from, piece, sizeof piece, &got)) return false;
    if (got == 0) return CacheFlush(to) != 0;
    if (!CacheWrite(to, piece, got, &put) || put != got) return false;
  }
}

// The cured image becomes the file: written to the file's replacement, which takes the file's place only
// when the image arrived whole (engine/cure_guard.h). Returns: true when the file now holds the image.
bool StoreImageAsFile(ScanObject* o, CachedFile* image) {
  const char* path = ObjectPath(o);
  if (o->Attributes & ATTR_READONLY) {
    FileSetAttributes(path, o->Attributes & ~ATTR_READONLY);
    o->Attr_Restore = 1;
  }
  CureGuard guard;
  if (CureGuardBegin(guard, path) != GUARD_READY) return false;
  CachedFile* h = CacheOpen(CureGuardTarget(guard), ACCESS_READ | ACCESS_WRITE, SHARE_READ, CREATE_ALWAYS_FILE);
  bool stored = h != CACHE_INVALID && CopyStream(image, h);
  if (h != CACHE_INVALID && !CacheClose(h)) stored = false;
  if (!CureGuardFinish(guard, stored)) {
    if (!stored) TheWorkArea->RFlags |= RF_IO_ERROR;  // the in-place copy could not be put back
    stored = false;
  }
  return stored;
}

// After the nested scan cured the image: the container gets it back. Returns: false when the container's
// stream could not be opened again (the caller's stream is then gone).
bool WriteBackImage(ScanObject* o, CachedFile* image, CachedFile** container) {
  WorkArea* wa = TheWorkArea;
  if (o->Packed_Level > 0 && o->Open_File) {
    if (!CopyStream(image, *container)) wa->RFlags |= RF_IO_ERROR | RF_CURE_FAILED;
    wa->File_Length = CacheSize(*container);
    return true;
  }
  CacheClose(*container);
  *container = nullptr;
  if (!StoreImageAsFile(o, image)) wa->RFlags |= RF_CANT_OPEN | RF_CURE_FAILED;
  if (o->Attr_Restore) FileSetAttributes(ObjectPath(o), o->Attributes);
  CachedFile* h = CacheOpen(ObjectPath(o), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  if (h == CACHE_INVALID) {
    wa->RFlags |= RF_CANT_OPEN | RF_CURE_FAILED;
    return false;
  }
  *container = h;
  wa->File_Length = CacheSize(h);
  return true;
}

}  // namespace

int Unpack(Engine& e, ScanObject* o, const RecordHit&) {
  WorkArea* wa = TheWorkArea;
  if (o->Packed_Level > NESTING_LIMIT) {
    TheMatch->mailBombBudget = -1;
    TheMatch->stopFlag = 1;
  }
  if (TheMatch->stopFlag) return 0;
  CachedFile* container = wa->Current_File;
  if (!container || container == CACHE_INVALID) return 0;
  CacheSeek(container, 0, SEEK_FROM_BEGIN);
  // An earlier nested scan may have left its own tables.
  BuildPrefixTables(PREFIX_ALL);
  RecordHit hit = SearchContainerRecords(e, o, zorbase::kTypePacker);
  if (!hit) return 0;

  o->RFlags &= ~RF_SUSPICION;
  const char* ownName = o->Virus_Name;
  o->Virus_Name = hit.name;
  o->RFlags |= wa->RFlags;
  SendEvent(EV_PACKED, o);
  o->Virus_Name = ownName;
  o->RFlags &= ~RF_ENCRYPTED;
  wa->RFlags &= ~RF_ENCRYPTED;

  int result = 0;
  CachedFile* previousP = wa->P_File;
  wa->P_File = container;
  TempStream scratch, out;
  bool ownScratch = false;
  bool ready = true;
  if (!wa->V_File) {
    ready = CreateTempStream(scratch);
    if (ready) {
      wa->V_File = scratch.stream;
      ownScratch = true;
    }
  } else if (CacheSeek(wa->V_File, 0, SEEK_FROM_BEGIN) != 0 || !CacheTruncate(wa->V_File)) {
    ready = false;
  }
  if (ready) ready = CreateTempStream(out);
  if (!ready) {
    wa->RFlags |= RF_IO_ERROR;
  } else {
    wa->Current_File = out.stream;
    TheMatch->currentFile = out.stream;
    wa->P_N = 1;
    int answer = CallPacker(hit);
    wa->Current_File = container;
    TheMatch->currentFile = container;
    if (answer == PACKER_IMAGE) {
      if (o->Mode & MODE_DEBUG_DUMP) {
        CacheFlush(out.stream);
        SendEvent(EV_DUMP_UNPACKED, wa);
      }
      const char* realPath = o->Real_Path;
      CachedFile* openFile = o->Open_File;
      uint16_t level = o->Packed_Level;
      uint32_t earlier = o->RFlags | wa->RFlags;
      o->Packed_Level = static_cast<uint16_t>(level + 1);
      o->Open_File = out.stream;
      o->Real_Path = nullptr;
      o->RFlags = 0;
      NestedFrame frame;
      SaveFrame(frame);
      CacheSeek(out.stream, 0, SEEK_FROM_BEGIN);
      ProcessObject(o);
      RestoreFrame(frame);
      o->Real_Path = realPath;
      o->Open_File = openFile;
      o->Packed_Level = level;
      if (o->RFlags & RF_DISINFECTED) {
        bool open = WriteBackImage(o, out.stream, &container);
        wa->Current_File = container;
        TheMatch->currentFile = container;
        if (!open) {
          o->RFlags |= wa->RFlags;
          container = nullptr;
        }
      }
      o->RFlags |= earlier | wa->RFlags;
      result = 1;
    } else if (answer == PACKER_UNSUPPORTED) {
      o->Virus_Name = hit.name;
      SendEvent(EV_UNKNOWN_FORMAT, o);
      o->Virus_Name = ownName;
    } else if (answer == PACKER_IO_ERROR) {
      wa->RFlags |= RF_IO_ERROR;
    }
  }
  RemoveTempStream(out);
  if (ownScratch) {
    wa->V_File = nullptr;
    RemoveTempStream(scratch);
  }
  wa->Current_File = container;
  TheMatch->currentFile = container;
  wa->P_File = previousP;
  wa->RFlags &= ~RF_ENCRYPTED;
  return result;
}
