// ProcessObject: set-up of one object, the file pass up to the entry loop, and the closing step that
// every object type shares.
#include <cstring>

#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/name_filter.h"
#include "engine/page_cache.h"
#include "platform/file_access.h"
#include "platform/temp_files.h"

namespace {

constexpr uint32_t BUDGET_SMALL_FILE_LIMIT = 8388608;  // larger files get an unlimited budget
constexpr uint32_t BUDGET_FACTOR = 256;
constexpr int32_t BUDGET_MINIMUM = 10240000;
constexpr int NESTING_LIMIT = 32;
const char MAIL_BOMB_NAME[] = "Mail Bomb";

// What one object run has learned, for the closing step.
struct ObjectRun {
  ScanObject* object;
  bool engineOpened = false;  // the engine opened the stream and must close it
  bool entriesReported = false;
};

bool TopLevel(const ScanObject* o) {
  return o->Packed_Level == 0 && o->Archive_Level == 0;
}

// OR the current step's flags into the object.
void CollectFlags(ScanObject* o) {
  o->RFlags |= TheWorkArea->RFlags;
}

// Points _Name after the last "\" or "/" of _Full_Name and _Ext at the last "." of the name, or its end.
void SetNameParts(WorkArea* wa, char* name) {
  wa->Name = name;
  char* dot = std::strrchr(name, '.');
  wa->Ext = dot ? dot : name + std::strlen(name);
}

char* AfterLastSeparator(char* path) {
  char* name = path;
  for (char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

void CopyName(char* dst, const char* src, size_t size) {
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The mail-bomb budget of a top-level file: 256 times its length, at least BUDGET_MINIMUM; unlimited for
// large files.
void SetMailBombBudget(uint32_t length) {
  if (length > BUDGET_SMALL_FILE_LIMIT) {
    TheMatch->mailBombBudget = 0;
    return;
  }
  int64_t budget = static_cast<int64_t>(length) * BUDGET_FACTOR;
  TheMatch->mailBombBudget = static_cast<int32_t>(budget < BUDGET_MINIMUM ? BUDGET_MINIMUM : budget);
}

// Builds the prefix-sum tables of _Header, _Page_A and _Page_B: entry n is the checksum of n bytes.
void BuildPrefixTables(bool pageAOnly) {
  const uint8_t* pages[3] = {TheWorkArea->Header, TheWorkArea->Page_A, TheWorkArea->Page_B};
  for (int t = 0; t < 3; ++t) {
    if (pageAOnly && t != 1) continue;
    uint32_t h = 0;
    uint32_t* table = TheMatch->prefix[t];
    table[0] = 0;
    for (int i = 0; i < PREFIX_TABLE_SIZE - 1; ++i) {
      uint8_t b = pages[t][i];
      h = i < 4 ? h ^ (h << 8) ^ b : h ^ (h << 1) ^ b;
      table[i + 1] = h;
    }
  }
}

// The entries of a file, as the kernel procedures present them. Record searches come with the loaded
// record tables; until a set offers them each entry is presented and passes without a finding.
void ScanFileEntries(Engine& e, ScanObject* o) {
  uint32_t index = 0;
  for (;;) {
    if (o->Mode & MODE_EACH_ENTRY) o->Entry_Index = index;
    CollectFlags(o);
    TheWorkArea->RFlags = 0;
    SendEvent(EV_YIELD, nullptr);
    BuildPrefixTables(false);
    if (o->Mode & MODE_DEBUG_DUMP) SendEvent(EV_DUMP_SCAN, TheWorkArea);
    CollectFlags(o);
    if (TheMatch->stopFlag) break;
    bool infected = (o->RFlags & RF_INFECTED) != 0;
    if (infected && !(o->Mode & MODE_EACH_ENTRY)) break;
    TheWorkArea->RFlags = 0;
    if (!e.procs.GetNextEntry()) break;
    ++index;
  }
}

// Steps 13 and 14 of a file pass: nesting budget, and the warning and suspicion events at top level.
void FinishFilePass(ScanObject* o, ObjectRun& run) {
  CollectFlags(o);
  if (o->RFlags & RF_INFECTED) return;
  if (o->Packed_Level > NESTING_LIMIT || o->Archive_Level > NESTING_LIMIT) TheMatch->mailBombBudget = -1;
  if (TheMatch->mailBombBudget < 0) {
    TheMatch->stopFlag = 1;
    if (o->Archive_Level == 0) {
      o->Suspicion_Name = MAIL_BOMB_NAME;
      o->RFlags |= RF_SUSPICION;
    }
  }
  if (o->Packed_Level == 0 && !run.entriesReported) {
    if ((o->RFlags & RF_WARNING) && !(o->Mode & MODE_WARN_AT_ONCE)) SendEvent(EV_WARNING, o);
    if ((o->RFlags & RF_SUSPICION) && !(o->RFlags & RF_WARNING)) SendEvent(EV_SUSPICION, o);
  }
}

void CloseStream(ObjectRun& run) {
  WorkArea* wa = TheWorkArea;
  if (run.engineOpened && wa->Current_File != CACHE_INVALID && wa->Current_File) {
    if (!CacheClose(wa->Current_File)) wa->RFlags |= RF_IO_ERROR;  // written data did not reach the file
  }
  if (run.engineOpened) wa->Current_File = nullptr;
  TheMatch->currentFile = nullptr;
}

// One file: name parts, the pass up to the entry loop, the stream closed again.
void ProcessFile(Engine& e, ScanObject* o, ObjectRun& run) {
  WorkArea* wa = TheWorkArea;
  if (!o->Open_File && !o->Real_Path) {
    char* filePart = nullptr;
    uint32_t n = FullPathName(o->Object_Name, FULL_NAME_SIZE, wa->Full_Name, &filePart);
    if (n == 0 || n >= FULL_NAME_SIZE) {
      CopyName(wa->Full_Name, o->Object_Name, FULL_NAME_SIZE);
      filePart = AfterLastSeparator(wa->Full_Name);
    }
    SetNameParts(wa, filePart ? filePart : AfterLastSeparator(wa->Full_Name));
    o->Attributes = FileGetAttributes(o->Object_Name);
    if (o->Attributes & ATTR_DIRECTORY) {
      o->RFlags |= RF_NOT_SCANNED | RF_CANT_OPEN;
      return;
    }
  } else {
    CopyName(wa->Full_Name, o->Object_Name, FULL_NAME_SIZE);
    SetNameParts(wa, AfterLastSeparator(wa->Full_Name));
  }

  wa->Sub_Type = SUB_TYPE_UNSET;
  uint32_t select = o->Mode & MODE_FILE_SELECT;
  if (o->Packed_Level == 0 && (o->Mode & MODE_EXCLUDE) &&
      NameFilterMatch(o->Object_Name, wa->Name, e.excludeMasks)) {
    o->RFlags |= RF_NOT_SCANNED;
    return;
  }

  if (o->Open_File) {
    wa->Current_File = o->Open_File;
  } else {
    const char* path = o->Real_Path ? o->Real_Path : o->Object_Name;
    wa->Current_File = CacheOpen(path, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
    if (wa->Current_File == CACHE_INVALID) {
      wa->Current_File = nullptr;
      o->RFlags |= RF_CANT_OPEN;
      return;
    }
    run.engineOpened = true;
  }
  TheMatch->currentFile = wa->Current_File;

  if (o->Mode & MODE_SKIP_READ) {
    o->RFlags |= RF_SKIPPED_READ;
    CloseStream(run);
    return;
  }
  uint32_t length = CacheSize(wa->Current_File);
  wa->File_Length = length;
  if (length == CACHE_SEEK_ERROR || length == 0) {
    o->RFlags |= length == 0 ? RF_NOT_SCANNED : RF_CANT_OPEN;
    CloseStream(run);
    return;
  }
  uint32_t got = 0;
  if (CacheSeek(wa->Current_File, 0, SEEK_FROM_BEGIN) != 0 ||
      CacheRead(wa->Current_File, wa->Header, HEADER_READ_SIZE, &got) != 1) {
    o->RFlags |= RF_CANT_OPEN;
    CloseStream(run);
    return;
  }

  bool selected = true;
  if (o->Packed_Level == 0 && select == FILE_SELECT_MASKS &&
      !NameFilterMatch(o->Object_Name, wa->Name, e.userMasks)) {
    selected = false;
  }
  if (selected && TopLevel(o)) SetMailBombBudget(length);
  if (selected && o->Packed_Level == 0 && (select == FILE_SELECT_SMART || select == FILE_SELECT_PROGRAMS)) {
    int kind = e.procs.IsProgram(wa, wa->Ext);
    if (kind == 0 || (select == FILE_SELECT_PROGRAMS && !(kind & 1))) selected = false;
  }
  if (!selected) {
    // Not chosen for scanning; it is still tried as a container, which the archive layer handles.
    o->RFlags |= RF_NOT_SCANNED;
    FinishFilePass(o, run);
    CloseStream(run);
    return;
  }

  if (SendEvent(EV_OBJECT_NAME, o->Object_Name) == ANSWER_SKIP) {
    o->RFlags |= RF_NOT_SCANNED;
    CloseStream(run);
    return;
  }
  wa->RFlags = 0;
  if (!e.procs.GetFirstEntry()) {
    CloseStream(run);
    return;
  }
  ScanFileEntries(e, o);
  FinishFilePass(o, run);
  CloseStream(run);
}

// Master boot records and boot sectors need the disk geometry first; the sector layer provides it.
void ProcessSector(ScanObject* o) {
  o->RFlags |= RF_NOT_SCANNED | RF_CANT_OPEN;  // no geometry: the disk cannot be read
}

void ProcessMemory(ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  SendEvent(EV_OBJECT_NAME, o->Object_Name);
  wa->Name = wa->Full_Name;
  wa->Ext = wa->Full_Name + std::strlen(wa->Full_Name);  // an empty text
  wa->File_Length = 0;
  // Without a memory image of the host machine the memory scan has nothing to find.
}

// The closing step shared by every object type. Returns: the stop flag.
int CloseObject(ScanObject* o, ObjectRun& run) {
  CollectFlags(o);
  if (o->Object_Type == OBJECT_FILE) {
    if (run.engineOpened && o->Attr_Restore) FileSetAttributes(o->Object_Name, o->Attributes);
    EmptySaveStack();
  }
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
    std::memset(wa, 0, sizeof *wa);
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
  // The temporary folder and its drive root: where unpacked images go and whose free space is watched.
  if (TempFolder(TEMP_FOLDER_SIZE, TheMatch->tempFolder) == 0) TheMatch->tempFolder[0] = '\0';
  CopyName(TheMatch->tempRoot, TheMatch->tempFolder, sizeof TheMatch->tempRoot);

  ObjectRun run{o};
  switch (type) {
    case OBJECT_FILE: ProcessFile(*e, o, run); break;
    case OBJECT_MBR:
    case OBJECT_BOOT: ProcessSector(o); break;
    case OBJECT_MEMORY: ProcessMemory(o); break;
  }
  return CloseObject(o, run);
}
