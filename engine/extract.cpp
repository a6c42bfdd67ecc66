// Archives: the archive record that claims a stream, its procedure handing out the entries one by one into
// a temporary file, each entry scanned as a nested object and merged into the container, the rebuild of
// an archive whose entries could not be cured, and __CheckExt, which lets the user's masks, the budget
// and the front end decide about each entry before it is extracted.
#include <cstring>

#include "bases/base_format.h"
#include "bases/base_object.h"
#include "bases/linker.h"
#include "engine/container_step.h"
#include "engine/cure_guard.h"
#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/name_filter.h"
#include "engine/nested_scan.h"
#include "engine/page_cache.h"
#include "engine/record_search.h"
#include "platform/file_access.h"
#include "platform/guarded_call.h"

using zorbase::ShortRecord;

namespace {

// Answers of archive procedures.
constexpr int ARCHIVE_ENTRY = 0;        // an entry was written into the current file
constexpr int ARCHIVE_UNSUPPORTED = 1;  // the format version is not supported
constexpr int ARCHIVE_IO_ERROR = 3;
// Answers of their cure entries.
constexpr int ARCHIVE_REBUILT = 3, ARCHIVE_CURE_IMPOSSIBLE = 5;
// Rebuilds of one archive: each removes at least one entry, and the archive is scanned again after it.
constexpr int MAX_REBUILDS = 64;
constexpr uint32_t BUDGET_PER_NAME_CHARACTER = 4;
// An entry's own findings that say nothing about the container.
constexpr uint32_t ENTRY_ONLY_FLAGS = RF_CORRUPTED | RF_REPORTED | RF_NOT_SCANNED;

const char* ObjectPath(const ScanObject* o) {
  return o->Real_Path ? o->Real_Path : o->Object_Name;
}

// Every call into an archive module goes through here.
int CallArchive(const RecordHit& hit, int which) {
  const ShortRecord* r = static_cast<const ShortRecord*>(hit.record);
  TheMatch->currentBase = hit.base;
  return CallRecordProcedure(*hit.base, zorbase::kTypeArchive, r->procedure, which);
}

bool HasCureEntry(const RecordHit& hit) {
  const ShortRecord* r = static_cast<const ShortRecord*>(hit.record);
  const auto& list = hit.base->modules[zorbase::kTypeArchive];
  return r->procedure < list.size() && list[r->procedure] && list[r->procedure]->linked && list[r->procedure]->cure;
}

// The container's names as the procedure must see them before each entry.
struct ContainerNames {
  char fullName[FULL_NAME_SIZE];
  uint32_t name, ext;
};

void SaveNames(ContainerNames& n) {
  WorkArea* wa = TheWorkArea;
  std::memcpy(n.fullName, wa->Full_Name, FULL_NAME_SIZE);
  n.name = static_cast<uint32_t>(wa->Name - wa->Full_Name);
  n.ext = static_cast<uint32_t>(wa->Ext - wa->Full_Name);
}

void RestoreNames(const ContainerNames& n) {
  WorkArea* wa = TheWorkArea;
  std::memcpy(wa->Full_Name, n.fullName, FULL_NAME_SIZE);
  wa->Name = wa->Full_Name + n.name;
  wa->Ext = wa->Full_Name + n.ext;
}

// The entry's result goes into the container. Returns: true when extraction must end here (an infected
// entry of a top-level archive that the user wants cured or deleted: the archive is rebuilt or deleted).
bool MergeEntry(ScanObject* o, const ScanObject& entry) {
  o->RFlags |= entry.RFlags & ~ENTRY_ONLY_FLAGS;
  if (entry.RFlags & RF_INFECTED) {
    o->Virus_Name = entry.Virus_Name;
    return o->Archive_Level == 0 && (entry.RFlags & (RF_CURE_FAILED | RF_DELETE));
  }
  if (entry.RFlags & RF_WARNING) {
    o->Warning_Name = entry.Warning_Name;
    o->Virus_Name = entry.Warning_Name;
  } else if (entry.RFlags & RF_SUSPICION) {
    o->Suspicion_Name = entry.Suspicion_Name;
    o->Virus_Name = entry.Suspicion_Name;
  }
  return false;
}

// One entry that the procedure wrote into out: scanned as a nested object, or reported when protected.
// Returns: true when extraction must end.
bool ScanEntry(ScanObject* o, CachedFile* out) {
  WorkArea* wa = TheWorkArea;
  if (o->Mode & MODE_DEBUG_DUMP) {
    CacheFlush(out);
    SendEvent(EV_DUMP_EXTRACTED, wa);
  }
  wa->Zip_Name[FULL_NAME_SIZE - 1] = '\0';  // base code wrote it; keep it inside its field
  ScanObject entry = *o;
  entry.Real_Path = nullptr;
  ComposeEntryName(entry.Object_Name, o->Object_Name, wa->Zip_Name);
  entry.Archive_Level = static_cast<uint16_t>(o->Archive_Level + 1);
  entry.Open_File = out;
  entry.RFlags = 0;
  entry.Size = CacheSize(out);
  if (wa->RFlags & RF_PASSWORD) {
    entry.RFlags |= wa->RFlags;
    SendEvent(EV_OBJECT_DONE, &entry);
  } else {
    NestedFrame frame;
    SaveFrame(frame);
    CacheSeek(out, 0, SEEK_FROM_BEGIN);
    ProcessObject(&entry);
    RestoreFrame(frame);
  }
  return MergeEntry(o, entry);
}

// Every entry of the archive, until the procedure has no more, fails, or extraction must end.
void ExtractEntries(ScanObject* o, const RecordHit& hit, CachedFile* archive, CachedFile* out, uint32_t start,
                    const ContainerNames& names) {
  WorkArea* wa = TheWorkArea;
  // The procedure finds the archive's start where the P file stands at its first call.
  CacheSeek(archive, static_cast<int32_t>(start), SEEK_FROM_BEGIN);
  wa->AFlags = 0;  // a new archive: the procedure's flags start empty at every level
  for (;;) {
    wa->RFlags = 0;
    if (CacheSeek(out, 0, SEEK_FROM_BEGIN) != 0 || !CacheTruncate(out)) {
      o->RFlags |= RF_IO_ERROR | RF_DISK_FULL;
      return;
    }
    RestoreNames(names);
    wa->Current_File = out;
    wa->P_File = archive;
    wa->File_Length = CacheSize(archive);
    wa->P_N = 1;
    int answer = CallArchive(hit, 0);
    if (answer == ARCHIVE_ENTRY) {
      if (ScanEntry(o, out) || TheMatch->stopFlag) return;
      continue;
    }
    uint32_t errors = wa->RFlags & RF_ARCHIVE_ERROR_MASK;
    if (answer == ARCHIVE_UNSUPPORTED) {
      if (errors) {
        o->RFlags |= wa->RFlags;
      } else {
        const char* name = o->Virus_Name;
        o->Virus_Name = hit.name;
        SendEvent(EV_UNKNOWN_FORMAT, o);
        o->Virus_Name = name;
      }
    } else if (answer == ARCHIVE_IO_ERROR) {
      wa->RFlags |= RF_IO_ERROR | RF_DISK_FULL;
      o->RFlags |= wa->RFlags;
    } else if (errors) {
      o->RFlags |= errors;
    }
    return;
  }
}

// The archive rebuilt by its procedure without the entry that could not be cured (top level only).
// Returns: true when it was rebuilt and must be scanned again.
bool RebuildArchive(ScanObject* o, const RecordHit& hit, CachedFile** archive) {
  WorkArea* wa = TheWorkArea;
  const char* path = ObjectPath(o);
  CacheClose(*archive);
  *archive = nullptr;
  // The rebuild works on a copy of the original (engine/cure_guard.h), so one that fails halfway leaves it.
  CureGuard guard;
  if (CureGuardBegin(guard, path) != GUARD_READY) {
    *archive = CacheOpen(path, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
    if (*archive == CACHE_INVALID) *archive = nullptr;
    wa->Current_File = *archive;
    TheMatch->currentFile = *archive;
    o->RFlags |= RF_CURE_FAILED;  // the closing step tells it
    return false;
  }
  if (o->Attributes & ATTR_READONLY) {
    FileSetAttributes(path, o->Attributes & ~ATTR_READONLY);
    o->Attr_Restore = 1;
  }
  // The procedure rebuilds the archive's replacement; the archive itself changes only in the final rename.
  CachedFile* h = CacheOpen(CureGuardTarget(guard), ACCESS_READ | ACCESS_WRITE, SHARE_READ, OPEN_EXISTING_FILE);
  bool writable = h != CACHE_INVALID;
  if (!writable) {
    o->RFlags |= RF_CANT_OPEN;
    h = CacheOpen(path, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  }
  *archive = h == CACHE_INVALID ? nullptr : h;
  wa->Current_File = *archive;
  TheMatch->currentFile = *archive;
  if (!writable || !*archive) {
    if (writable) CacheClose(h);
    CureGuardFinish(guard, false);
    *archive = CacheOpen(path, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
    if (*archive == CACHE_INVALID) *archive = nullptr;
    wa->Current_File = *archive;
    TheMatch->currentFile = *archive;
    o->RFlags |= RF_CURE_FAILED;  // the closing step tells it
    return false;
  }
  wa->File_Length = CacheSize(*archive);
  wa->P_File = *archive;
  int answer = CallArchive(hit, 1);
  // What the procedure wrote must reach the disk before the archive counts as rebuilt.
  if (answer == ARCHIVE_REBUILT && !CacheFlush(*archive)) answer = -1;
  bool closed = CacheClose(*archive) != 0;
  if (answer == ARCHIVE_REBUILT && !closed) answer = -1;
  // A rebuilt archive takes the original's place; nothing of a failed or refused rebuild stays.
  if (!CureGuardFinish(guard, answer == ARCHIVE_REBUILT)) {
    if (answer != ARCHIVE_REBUILT) o->RFlags |= RF_IO_ERROR;
    answer = -1;
  }
  CachedFile* source = wa->P_File;
  *archive = CacheOpen(path, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
  if (*archive == CACHE_INVALID) *archive = nullptr;
  wa->Current_File = *archive;
  TheMatch->currentFile = *archive;
  if (source == h) wa->P_File = *archive;
  switch (answer) {
    case ARCHIVE_REBUILT:
      o->RFlags &= ~(RF_DISINFECTED | RF_CURE_FAILED);
      o->RFlags |= RF_DISINFECTED;
      SendEvent(EV_DISINFECTED, o);
      return true;
    case ARCHIVE_CURE_IMPOSSIBLE:
      // A deletion takes the place of the cure: the archive goes at the closing step.
      if (SendEvent(EV_CURE_IMPOSSIBLE, o) == ANSWER_DELETE) {
        o->RFlags &= ~RF_CURE_FAILED;
        o->RFlags |= RF_DELETE_CHOSEN | RF_DELETE;
      }
      return false;
    default:
      o->RFlags |= RF_CURE_FAILED;  // the closing step tells it
      return false;
  }
}

}  // namespace

int Extract(Engine& e, ScanObject* o, uint32_t offset) {
  WorkArea* wa = TheWorkArea;
  CachedFile* archive = wa->Current_File;
  if (!archive || archive == CACHE_INVALID) return 0;
  // The entries of a container at the deepest level would lie one level too deep: the chain is a bomb,
  // and it ends here, before every further level would take another nested scan.
  if (o->Archive_Level >= NESTING_LIMIT) {
    TheMatch->mailBombBudget = -1;
    TheMatch->stopFlag = 1;
    return 0;
  }
  if (TheMatch->stopFlag) return 0;
  CacheSeek(archive, static_cast<int32_t>(offset), SEEK_FROM_BEGIN);
  // _Header now holds the bytes at the offset; the tables of the last entry would check the old ones.
  BuildPrefixTables(PREFIX_ALL);
  RecordHit hit = SearchContainerRecords(e, o, zorbase::kTypeArchive);
  if (!hit) return 0;

  o->RFlags &= ~RF_REPORTED;
  // A file that the selection left out (a tar in smart mode) is scanned after all, as an archive.
  o->RFlags &= ~RF_NOT_SCANNED;
  o->RFlags |= RF_ARCHIVE;
  const char* ownName = o->Virus_Name;
  o->Virus_Name = hit.name;
  SendEvent(EV_ARCHIVE, o);
  o->Virus_Name = ownName;
  SendEvent(EV_OBJECT_NAME, o->Object_Name);

  ContainerNames names;
  SaveNames(names);
  CachedFile* previousP = wa->P_File;
  uint32_t previousFlags = wa->RFlags;
  TempStream out;
  if (!CreateTempStream(out)) {
    o->RFlags |= RF_IO_ERROR;
    return 1;
  }
  bool topLevel = !o->Open_File;
  for (int round = 0;; ++round) {
    ExtractEntries(o, hit, archive, out.stream, offset, names);
    wa->Current_File = archive;
    TheMatch->currentFile = archive;
    if (!(o->RFlags & RF_CURE_FAILED)) break;
    if (topLevel && HasCureEntry(hit)) {
      if (round < MAX_REBUILDS && RebuildArchive(o, hit, &archive) && !TheMatch->stopFlag) {
        continue;  // scanned again: further infected entries are removed in turn
      }
    } else if (!topLevel && std::strncmp(hit.name ? hit.name : "", "Embe", 4) != 0) {
      // The closing step of a nested container sends no event of its own; at the top level it does.
      SendEvent(EV_CURE_FAILED, o);
    }
    break;
  }
  RemoveTempStream(out);
  RestoreNames(names);
  wa->Current_File = archive;
  TheMatch->currentFile = archive;
  wa->P_File = previousP;
  wa->RFlags = previousFlags;
  wa->File_Length = archive ? CacheSize(archive) : 0;
  return 1;
}

extern "C" int ZOR_BASE_CALL SvcCheckExt(Engine* engine) {
  GuardedService inService;
  if (!engine || engine != TheEngine || !TheMatch || !TheWorkArea) return 0;
  WorkArea* wa = TheWorkArea;
  ScanObject* o = wa->Current_Object;
  if (!o) return 0;
  wa->Zip_Name[FULL_NAME_SIZE - 1] = '\0';
  const char* base = wa->Zip_Name;
  for (const char* p = wa->Zip_Name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  if ((o->Mode & MODE_EXCLUDE) && NameFilterMatch(o->Object_Name, base, engine->excludeMasks)) return 0;
  if ((o->Mode & MODE_FILE_SELECT) == FILE_SELECT_MASKS && !NameFilterMatch(o->Object_Name, base, engine->userMasks))
    return 0;
  int32_t& budget = TheMatch->mailBombBudget;
  if (budget != 0) {
    int64_t left = static_cast<int64_t>(budget) -
                   static_cast<int64_t>(BUDGET_PER_NAME_CHARACTER) * static_cast<int64_t>(std::strlen(wa->Zip_Name));
    budget = left == 0 ? -1 : static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
  }
  char name[OBJECT_NAME_SIZE];
  ComposeEntryName(name, o->Object_Name, wa->Zip_Name);
  return SendEvent(EV_OBJECT_NAME, name) == ANSWER_SKIP ? 0 : 1;
}
