// One file through the bases: names, selection, the entry loop with every record search, the packed and
// container steps, the mail-bomb rule, the redundant scan and the end-of-file events.
#include <cstdio>
#include <cstring>

#include "bases/base_format.h"
#include "engine/base_call_guard.h"
#include "engine/container_step.h"
#include "engine/cure_guard.h"
#include "engine/match_context.h"
#include "engine/name_filter.h"
#include "engine/object_run.h"
#include "engine/page_cache.h"
#include "engine/redundant_scan.h"
#include "platform/file_access.h"

namespace {

constexpr uint32_t BUDGET_SMALL_FILE_LIMIT = 8388608;  // larger files get an unlimited budget
constexpr uint32_t BUDGET_FACTOR = 256;
constexpr int32_t BUDGET_MINIMUM = 10240000;
constexpr int NESTING_LIMIT = 32;
const char MAIL_BOMB_NAME[] = "Mail Bomb";
constexpr uint8_t SUB_TYPE_NO_SECTORS = 0x10 | 0x20;  // entries that cannot carry a sector image
// Kernel procedures that keep presenting entries (a jump chain that loops) must not hold the scan forever.
constexpr uint32_t MAX_ENTRIES = 256;
// A cure that keeps "succeeding" while the record still matches must not rescan the file forever.
constexpr int MAX_PASSES = 16;

// Base code may store this routine in _gr01 to probe memory: it touches one byte and answers 0.
extern "C" int ZOR_BASE_CALL MemoryProbe(const volatile uint8_t* address) {
  if (address) (void)*address;
  return 0;
}

void CopyName(char* dst, const char* src, size_t size) {
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

char* AfterLastSeparator(char* path) {
  char* name = path;
  for (char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// Points _Name at the name part and _Ext at its last "." or its end.
void SetNameParts(WorkArea* wa, char* name) {
  wa->Name = name;
  char* dot = std::strrchr(name, '.');
  wa->Ext = dot ? dot : name + std::strlen(name);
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

// Reads the 64 header bytes at offset into _Header. Returns: false when the stream cannot give them.
bool ReadHeaderAt(uint32_t offset) {
  WorkArea* wa = TheWorkArea;
  uint32_t got = 0;
  if (offset > INT32_MAX || CacheSeek(wa->Current_File, static_cast<int32_t>(offset), SEEK_FROM_BEGIN) != offset)
    return false;
  if (!CacheRead(wa->Current_File, wa->Header, HEADER_READ_SIZE, &got)) return false;
  // Bytes past a short file must not keep the previous object's header.
  if (got < HEADER_READ_SIZE) std::memset(wa->Header + got, 0, HEADER_READ_SIZE - got);
  return true;
}

// The names of a file: _Full_Name, _Name, _Ext and the attributes. Returns: false for a directory.
bool SetUpNames(ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  if (!o->Open_File && !o->Real_Path && o->Packed_Level == 0 && o->Archive_Level == 0) {
    char* filePart = nullptr;
    uint32_t n = FullPathName(o->Object_Name, FULL_NAME_SIZE, wa->Full_Name, &filePart);
    if (n == 0 || n >= FULL_NAME_SIZE) {
      CopyName(wa->Full_Name, o->Object_Name, FULL_NAME_SIZE);
      filePart = nullptr;
    }
    SetNameParts(wa, filePart ? filePart : AfterLastSeparator(wa->Full_Name));
    // What a cure killed before its rename leaves beside the file it cured: not the user's file, and the
    // file itself holds all of its old or all of its new content.
    char original[CureGuard::PATH_SIZE];
    if (RemoveCureLeftover(o->Object_Name, original, sizeof original)) {
      char line[2 * CureGuard::PATH_SIZE + 96];
      std::snprintf(line, sizeof line, "%s: left by an interrupted cure of %s; removed.", o->Object_Name, original);
      SendEvent(EV_PRINTF, line);
      o->RFlags |= RF_NOT_SCANNED;
      return false;
    }
    o->Attributes = FileGetAttributes(o->Object_Name);
    if (o->Attributes & ATTR_DIRECTORY) {
      o->RFlags |= RF_NOT_SCANNED | RF_CANT_OPEN;
      return false;
    }
    return true;
  }
  CopyName(wa->Full_Name, o->Object_Name, FULL_NAME_SIZE);
  SetNameParts(wa, AfterLastSeparator(wa->Full_Name));
  return true;
}

// Per-pass memory of the entry loop.
struct EntryLoop {
  uint32_t entries = 0;
  bool sectorsTried = false;
  RecordHit firstPacker;  // packer record of the first entry
};

// The checks of one entry after no file record matched: sector records once, the packer of the first
// entry, the known-good check or the code analyser, and the archive offset.
PassStep CheckEntryFurther(Engine& e, ScanObject* o, ObjectRun& run, EntryLoop& loop, uint32_t index) {
  WorkArea* wa = TheWorkArea;
  if (!loop.sectorsTried && !(wa->Sub_Type & SUB_TYPE_NO_SECTORS)) {
    loop.sectorsTried = true;
    if (SearchSectorRecords(e, o)) {
      run.passFound = true;
      wa->RFlags |= RF_INFECTED;
      CollectFlags(o);
      SendEvent(EV_INFECTED, o);
      if (HandleSectorImageInFile(o, run) == PassStep::EndPass) return PassStep::EndPass;
    }
  }
  if (index == 0 && (o->Mode & MODE_PACKED)) loop.firstPacker = SearchContainerRecords(e, o, zorbase::kTypePacker);
  if (!run.knownGood) {
    if (KnownGoodCheck(e)) {
      run.knownGood = true;
      wa->RFlags &= ~(RF_WARNING | RF_SUSPICION);
      o->RFlags &= ~(RF_WARNING | RF_SUSPICION);
    } else if ((o->Mode & MODE_CODE_ANALYSER) && !loop.firstPacker &&
               ((o->Mode & MODE_EACH_ENTRY) || !((o->RFlags | wa->RFlags) & (RF_WARNING | RF_SUSPICION)))) {
      RecordHit suspicious = SearchAnalyserRecords(e);
      if (suspicious) {
        o->Suspicion_Name = suspicious.name;
        wa->RFlags |= RF_SUSPICION;
      }
    }
  }
  if (e.procs.GetArchOffs && !run.archOffsAsked &&
      ((o->Mode & MODE_ARCHIVES) || ((o->Mode & MODE_SFX) && wa->Sub_Type != SUB_TYPE_UNSET))) {
    run.archOffsAsked = true;
    run.archiveOffset = CallBaseProc(KernelSite("_GetArchOffs"), e.procs.GetArchOffs, int32_t{0});
  }
  return PassStep::Continue;
}

// The entry walk: every entry the kernel procedures present, searched with every record type that applies.
PassStep ScanEntries(Engine& e, ScanObject* o, ObjectRun& run, EntryLoop& loop) {
  WorkArea* wa = TheWorkArea;
  for (uint32_t index = 0;; ++index) {
    loop.entries = index + 1;
    if (o->Mode & MODE_EACH_ENTRY) o->Entry_Index = index;
    CollectFlags(o);
    wa->RFlags = 0;
    SendEvent(EV_YIELD, nullptr);
    BuildPrefixTables(PREFIX_ALL);
    TheMatch->bestWarningWeight = 0;

    RecordHit hit = SearchFileRecords(e, o);
    if (hit) {
      run.passFound = true;
      wa->RFlags |= RF_INFECTED;
      CollectFlags(o);
      SendEvent(EV_INFECTED, o);
      PassStep step = HandleInfectedFile(e, o, run, hit);
      if (step != PassStep::Continue) return step;
    } else if (CheckEntryFurther(e, o, run, loop, index) == PassStep::EndPass) {
      return PassStep::EndPass;
    }

    if (o->Mode & MODE_DEBUG_DUMP) SendEvent(EV_DUMP_SCAN, wa);
    if (loop.firstPacker) wa->RFlags &= ~(RF_WARNING | RF_SUSPICION);
    CollectFlags(o);
    if (TheMatch->stopFlag) return PassStep::Continue;
    // The finding of this pass, not of the pass before a cure: the rescan of a cured file is a whole pass.
    if (run.passFound && !(o->Mode & MODE_EACH_ENTRY)) return PassStep::Continue;
    wa->RFlags = 0;
    if (index + 1 >= MAX_ENTRIES || !CallBaseProc(KernelSite("_GetNextEntry"), e.procs.GetNextEntry, 0)) return PassStep::Continue;
  }
}

// The packer check: a different packer at the last entry, then the packer of the first entry.
void PackedStep(Engine& e, ScanObject* o, EntryLoop& loop) {
  if (loop.entries > 1 && (o->Mode & MODE_PACKED)) {
    RecordHit last = SearchContainerRecords(e, o, zorbase::kTypePacker);
    if (last && last.record != loop.firstPacker.record) UnpackWith(e, o, last);
  }
  if (!(o->RFlags & RF_INFECTED) && loop.firstPacker && !TheMatch->stopFlag) {
    if (loop.entries > 1) CallBaseProc(KernelSite("_GetFirstEntry"), e.procs.GetFirstEntry, 0);
    UnpackWith(e, o, loop.firstPacker);
  }
}

// The archive check: the file as an archive from its start, behind its MZ image, and at the offset _GetArchOffs gave.
void ContainerStep(Engine& e, ScanObject* o, ObjectRun& run) {
  WorkArea* wa = TheWorkArea;
  SettlePageCIfOwed();  // a file that was not scanned reaches the containers with the page still owed
  uint32_t length = wa->File_Length;
  // The archive procedures tried at the start may read into _Header; the MZ test and the image end must
  // come from the file's own first bytes, or an archive behind the image would go unseen.
  uint8_t start[HEADER_READ_SIZE] = {};
  bool headerRead = ReadHeaderAt(0);
  if (headerRead) {
    std::memcpy(start, wa->Header, sizeof start);
    run.archiveFound = TryArchiveAt(e, o, 0) != 0;
  }
  const uint32_t containers = MODE_SFX | MODE_ARCHIVES | MODE_MAIL_BASES | MODE_MAIL_PLAIN;
  bool mz = headerRead && ((start[0] == 'M' && start[1] == 'Z') || (start[0] == 'Z' && start[1] == 'M'));
  if (!run.archiveFound && (o->Mode & containers) && mz && !TheMatch->stopFlag) {
    uint32_t end = MzImageEnd(start);
    if (end > 0 && end < length && static_cast<int32_t>(end) != run.archiveOffset && ReadHeaderAt(end))
      run.archiveFound = TryArchiveAt(e, o, end) != 0;
  }
  int32_t at = run.archiveOffset;
  if (!run.archiveFound && at != 0 && at != -1 && static_cast<uint32_t>(at) < length && !TheMatch->stopFlag &&
      ReadHeaderAt(static_cast<uint32_t>(at)))
    run.archiveFound = TryArchiveAt(e, o, static_cast<uint32_t>(at)) != 0;
}

// The closing checks: nesting and mail-bomb rule, the redundant scan, and the warning and suspicion events.
void FinishFilePass(Engine& e, ScanObject* o, ObjectRun& run) {
  CollectFlags(o);
  if (run.passFound) return;
  if (o->Packed_Level > NESTING_LIMIT || o->Archive_Level > NESTING_LIMIT) TheMatch->mailBombBudget = -1;
  if (TheMatch->mailBombBudget < 0) {
    TheMatch->stopFlag = 1;
    if (o->Archive_Level == 0) {
      o->Suspicion_Name = MAIL_BOMB_NAME;
      o->RFlags |= RF_SUSPICION;
      // A bomb is told even when its entries had lines of their own (they always have, for an archive).
      if (o->Packed_Level == 0) SendEvent(EV_SUSPICION, o);
      return;
    }
  }
  bool found = false;
  if (run.fileRead && !run.archiveFound && o->Packed_Level == 0 && (o->Mode & MODE_REDUNDANT) &&
      !TheMatch->stopFlag) {
    TheWorkArea->RFlags = 0;
    SettlePageCIfOwed();  // the window is _Page_C
    found = RedundantScan(e, o) != 0;
    CollectFlags(o);
  }
  if (found || o->Packed_Level != 0 || (o->RFlags & (RF_REPORTED | RF_INFECTED)) || run.entriesReported) return;
  if ((o->RFlags & RF_WARNING) && !(o->Mode & MODE_WARN_AT_ONCE)) SendEvent(EV_WARNING, o);
  if ((o->RFlags & RF_SUSPICION) && !(o->RFlags & RF_WARNING)) SendEvent(EV_SUSPICION, o);
}

// Stores the memory-probe routine for base code that declares the public _gr01 (found when the bases loaded).
void OfferMemoryProbe(Engine& e) {
  if (!e.memoryProbeCell) return;
  auto probe = reinterpret_cast<uintptr_t>(&MemoryProbe);
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(e.memoryProbeCell)), &probe, sizeof(uint32_t));
}

// One pass (steps 3.1 to 3.14). Returns: NewPass after a successful cure, else EndPass.
PassStep FilePass(Engine& e, ScanObject* o, ObjectRun& run, int pass) {
  WorkArea* wa = TheWorkArea;
  wa->Sub_Type = SUB_TYPE_UNSET;
  run.passFound = false;
  uint32_t select = o->Mode & MODE_FILE_SELECT;
  if (o->Packed_Level == 0 && (o->Mode & MODE_EXCLUDE) && NameFilterMatch(o->Object_Name, wa->Name, e.excludeMasks)) {
    o->RFlags |= RF_NOT_SCANNED;
    return PassStep::EndPass;
  }
  if (!OpenObjectStream(o, run, false)) {
    o->RFlags |= RF_CANT_OPEN;
    return PassStep::EndPass;
  }
  if (o->Mode & MODE_SKIP_READ) {
    o->RFlags |= RF_SKIPPED_READ;
    CloseObjectStream(run);
    return PassStep::EndPass;
  }
  uint32_t length = CacheSize(wa->Current_File);
  wa->File_Length = length;
  if (length == CACHE_SEEK_ERROR || length == 0) {
    o->RFlags |= length == 0 ? RF_NOT_SCANNED : RF_CANT_OPEN;
    CloseObjectStream(run);
    return PassStep::EndPass;
  }
  if (!ReadHeaderAt(0)) {
    o->RFlags |= RF_CANT_OPEN;
    CloseObjectStream(run);
    return PassStep::EndPass;
  }

  bool selected = !(o->Packed_Level == 0 && select == FILE_SELECT_MASKS &&
                    !NameFilterMatch(o->Object_Name, wa->Name, e.userMasks));
  // Every top-level file gets its own budget, also one that is only tried as a container: a budget left
  // over from the previous file would call an innocent file a mail bomb.
  if (o->Packed_Level == 0 && o->Archive_Level == 0) SetMailBombBudget(length);
  if (selected && o->Packed_Level == 0 && pass == 0 &&
      (select == FILE_SELECT_SMART || select == FILE_SELECT_PROGRAMS)) {
    int kind = CallBaseProc(KernelSite("_IsProgram"), e.procs.IsProgram, 0, wa, static_cast<const char*>(wa->Ext));
    if (kind == 0 || (select == FILE_SELECT_PROGRAMS && !(kind & 1))) selected = false;
  }
  if (selected) {
    if (SendEvent(EV_OBJECT_NAME, o->Object_Name) == ANSWER_SKIP) {
      o->RFlags |= RF_NOT_SCANNED;
      CloseObjectStream(run);
      return PassStep::EndPass;
    }
    wa->RFlags = 0;
    if (!CallBaseProc(KernelSite("_GetFirstEntry"), e.procs.GetFirstEntry, 0)) {
      CloseObjectStream(run);
      return PassStep::EndPass;
    }
    OfferMemoryProbe(e);
    run.fileRead = true;
    EntryLoop loop;
    PassStep step = ScanEntries(e, o, run, loop);
    if (step != PassStep::Continue) return step;  // cured (scan again) or the pass was ended by the action
    if (!run.passFound && !TheMatch->stopFlag) PackedStep(e, o, loop);
  } else {
    // Not chosen for scanning; it is still tried as a container below.
    o->RFlags |= RF_NOT_SCANNED;
  }
  if (!run.passFound && !TheMatch->stopFlag) ContainerStep(e, o, run);
  FinishFilePass(e, o, run);
  CloseObjectStream(run);
  return PassStep::EndPass;
}

}  // namespace

void ProcessFile(Engine& e, ScanObject* o, ObjectRun& run) {
  if (!SetUpNames(o)) return;
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    if (FilePass(e, o, run, pass) != PassStep::NewPass) return;
  }
  // Still infected after every cure: the cures do not remove what the records find.
  TheWorkArea->RFlags |= RF_CURE_FAILED;
}
