// ProcessObject: set-up of one object, the dispatch by object type, and the closing step every object
// type shares. The file pass lives in file_pass.cpp, the sector passes in sector_pass.cpp, the memory
// pass in memory_pass.cpp.
#include <cstddef>
#include <cstring>

#include "engine/base_call_guard.h"
#include "engine/engine.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "platform/file_access.h"
#include "platform/temp_files.h"

namespace {

bool TopLevel(const ScanObject* o) {
  return o->Packed_Level == 0 && o->Archive_Level == 0;
}

void CopyName(char* dst, const char* src, size_t size) {
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Zeroes the work area for a new top-level object. A file's _Page_C, 32 of the 38 KB, is left out when
// the kernel says that its _GetFirstEntry writes all of it before reading any: the kernel then fills it
// anyway, and whatever else could see it before zeroes it first (SettlePageC).
void ClearObjectArea(const Engine& e, WorkArea* wa, uint16_t type) {
  if (type != OBJECT_FILE || !e.kernelFillsPageC) {
    std::memset(wa, 0, sizeof *wa);
    TheMatch->pageCOwed = false;
    return;
  }
  uint8_t* area = reinterpret_cast<uint8_t*>(wa);
  const size_t pageC = offsetof(WorkArea, Page_C), behind = pageC + sizeof wa->Page_C;
  std::memset(area, 0, pageC);
  std::memset(area + behind, 0, sizeof *wa - behind);
  TheMatch->pageCOwed = true;
}

// The closing step shared by every object type. Returns: the stop flag.
int CloseObject(ScanObject* o, ObjectRun& run) {
  CollectFlags(o);
  if (o->Object_Type == OBJECT_FILE) {
    if (o->RFlags & RF_DELETE) {
      if (TopLevel(o)) {
        DeleteObjectFile(o);
      } else if (o->Packed_Level == 0 && !(o->Mode & MODE_KEEP_DELETE)) {
        o->RFlags &= ~RF_DELETE;  // inside an archive entry the request is dropped
      } else if (o->Packed_Level > 0) {
        run.entriesReported = true;
      }
    }
    // The file whose bits the cure cleared: Real_Path when the object was opened through it.
    if (o->Attr_Restore && !o->Open_File) FileSetAttributes(o->Real_Path ? o->Real_Path : o->Object_Name, o->Attributes);
  }
  // Base code may save blocks while it presents sector or memory entries as well; the next top-level
  // object zeroes the work area, which would leave such blocks without an owner.
  EmptySaveStack();
  if (TopLevel(o)) CloseVolumeStream(nullptr);
  if (run.entriesReported) o->RFlags |= RF_REPORTED;
  if (TheMatch->diskFull) o->RFlags |= RF_DISK_FULL;
  if (o->Packed_Level == 0) {
    if ((o->RFlags & RF_CURE_FAILED) && o->Archive_Level == 0) SendEvent(EV_CURE_FAILED, o);
    SendEvent(EV_OBJECT_DONE, o);
  }
  if (TopLevel(o)) FreeNewBlocks();
  return TheMatch->stopFlag;
}

}  // namespace

int ProcessObject(ScanObject* o) {
  Engine* e = TheEngine;
  if (!e || !TheMatch || !TheWorkArea || !o) return 0;
  WorkArea* wa = TheWorkArea;
  uint16_t type = o->Object_Type;
  if (type != OBJECT_FILE && type != OBJECT_MBR && type != OBJECT_BOOT && type != OBJECT_MEMORY) {
    // An object the engine cannot classify: no event, so the front end sees only the fault bit.
    o->RFlags |= wa->RFlags | RF_KERNEL_FAULT;
    return 1;
  }

  SendEvent(EV_OBJECT_BEGIN, o);
  if (!o->Open_File) {
    TheMatch->stopFlag = 0;
    ResetBaseCodeState();  // a fault in the previous object does not end this one
    EmptySaveStack();  // zeroing the area drops the stack pointer
    ClearObjectArea(*e, wa, type);
    CopyName(wa->Full_Name, o->Object_Name, FULL_NAME_SIZE);
  }
  if (type == OBJECT_MBR) o->Drive = o->Disk;
  wa->Area_Owner = e;
  wa->Current_Object = o;
  wa->Disk = o->Disk;
  wa->Drive = o->Drive;
  wa->Object_Type = type;
  wa->Sub_Type = SUB_TYPE_UNSET;
  TheMatch->diskFull = 0;
  // The temporary folder is chosen when the object first needs it (ObjectTempRoot).
  TheMatch->tempChosen = false;

  ObjectRun run;
  run.object = o;
  switch (type) {
    case OBJECT_FILE: ProcessFile(*e, o, run); break;
    case OBJECT_MBR:
    case OBJECT_BOOT: ProcessSector(*e, o, run); break;
    case OBJECT_MEMORY: ProcessMemory(*e, o); break;
  }
  return CloseObject(o, run);
}

void SettlePageC() {
  if (!TheMatch->pageCOwed) return;
  if (TheWorkArea) std::memset(TheWorkArea->Page_C, 0, sizeof TheWorkArea->Page_C);
  TheMatch->pageCOwed = false;
}

const char* ObjectTempRoot() {
  if (!TheMatch->tempChosen) {
    // Where unpacked images go and whose free space is watched.
    if (TempFolder(TEMP_FOLDER_SIZE, TheMatch->tempFolder) == 0) TheMatch->tempFolder[0] = '\0';
    CopyName(TheMatch->tempRoot, TheMatch->tempFolder, sizeof TheMatch->tempRoot);
    TheMatch->tempChosen = true;
  }
  return TheMatch->tempRoot;
}
