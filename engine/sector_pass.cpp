// Master boot records and boot sectors: the passes over a sector object, the search of its entries, and
// what happens to an infected sector: the cure with the sector record (at most three cures, each followed
// by a new pass), or its replacement by a standard image when the cure fails, is refused by the action,
// or does not remove the finding.
#include <cstring>

#include "bases/base_format.h"
#include "engine/base_call_guard.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "engine/sector_calls.h"

using zorbase::SectorCure;
using zorbase::SectorRecord;

namespace {

constexpr int CURE_CURED = 3, CURE_USE_STANDARD = 4, CURE_IMPOSSIBLE = 5, CURE_FAILED_CODE = 12;
constexpr uint8_t METHOD_NONE = 0, METHOD_REPLACE = 2;
constexpr uint8_t SELECTOR_METHOD = 0x0F;
constexpr int MAX_CURES = 3;          // cures (or replacements) of one sector before it counts as incurable
constexpr uint8_t ANALYSER_SUB_TYPE = 1;  // the code analyser searches sectors as the first kind of entry
constexpr uint32_t SECTOR_LENGTH = 512;

enum class SectorCureResult { Cured, Failed, Refused };

// Cures the current sector entry with the record that matched; with `replace` by the standard image.
SectorCureResult CureSector(Engine& e, ScanObject* o, const RecordHit& hit, bool replace) {
  WorkArea* wa = TheWorkArea;
  const SectorRecord* r = static_cast<const SectorRecord*>(hit.record);
  uint8_t method = replace ? METHOD_REPLACE : METHOD_NONE;
  if (!replace && r->procedure != zorbase::kNoProcedure) {
    int code = CallRecordProcedure(*hit.base, zorbase::kTypeSector, r->procedure, 1);
    switch (code) {
      case CURE_CURED:
        wa->RFlags |= RF_DISINFECTED;
        return SectorCureResult::Cured;
      case CURE_USE_STANDARD: break;  // the record's own method below
      case CURE_IMPOSSIBLE: method = METHOD_REPLACE; break;
      case CURE_FAILED_CODE:
      case PROCEDURE_MISSING: return SectorCureResult::Failed;
      default:
        wa->RFlags |= RF_PROC_ERROR;
        return SectorCureResult::Failed;
    }
  }
  const SectorCure* cure = (r->cureA.selector & wa->Sub_Type)   ? &r->cureA
                           : (r->cureB.selector & wa->Sub_Type) ? &r->cureB
                                                                : nullptr;
  if (!cure) return SectorCureResult::Failed;
  if (method == METHOD_NONE) {
    method = cure->selector & SELECTOR_METHOD;
    // The record itself says only replacement helps: the user is asked before the sector is overwritten.
    if (method == METHOD_REPLACE && SendEvent(EV_CURE_IMPOSSIBLE, o) != ANSWER_DELETE) return SectorCureResult::Refused;
  }
  if (CallBaseProc(KernelSite("_CureStdSector"), e.procs.CureStdSector, 0, method, cure->param1, cure->param2,
                   cure->param3) != CURE_CURED) {
    wa->RFlags |= RF_CURE_FAILED;
    return SectorCureResult::Failed;
  }
  if (!replace) wa->RFlags |= RF_DISINFECTED;
  return SectorCureResult::Cured;
}

// The sector of the current entry after a find. Returns: true when a new pass must read it again.
bool HandleInfectedSector(Engine& e, ScanObject* o, const RecordHit& hit, int& cures) {
  WorkArea* wa = TheWorkArea;
  wa->RFlags |= RF_INFECTED;
  CollectFlags(o);
  SendEvent(EV_INFECTED, o);
  // Asked at every find: with EACH_ENTRY the partition boot sector is an object of its own, and an answer
  // given for the master boot record must not decide its fate unasked.
  int action = ChooseAction(o, false);
  if (action == ANSWER_REPORT_ONLY) return false;
  bool replace = action == ANSWER_DELETE || cures >= MAX_CURES;
  if (!replace) {
    SectorCureResult result = CureSector(e, o, hit, false);
    if (result == SectorCureResult::Refused) {
      wa->RFlags |= RF_CURE_FAILED;
      return false;
    }
    if (result == SectorCureResult::Cured) {
      wa->RFlags &= ~(RF_WARNING | RF_SUSPICION);
      CollectFlags(o);
      SendEvent(EV_DISINFECTED, o);
      ++cures;
      // One more pass also after the last cure: a sector still infected then is replaced.
      return !TheMatch->stopFlag;
    }
    replace = true;
  }
  wa->RFlags |= RF_DELETE;
  wa->RFlags &= ~RF_CURE_FAILED;  // a failed cure that the replacement mends is no failure of the object
  if (CureSector(e, o, hit, true) != SectorCureResult::Cured) {
    wa->RFlags |= RF_CURE_FAILED;
    return false;
  }
  wa->RFlags |= RF_DELETED;
  wa->RFlags &= ~(RF_WARNING | RF_SUSPICION);
  CollectFlags(o);
  SendEvent(EV_DELETED, o);
  ++cures;
  return cures < MAX_CURES && !TheMatch->stopFlag;
}

// The checks of an entry in which no sector record matched.
void CheckSectorFurther(Engine& e, ScanObject* o, bool entryReported) {
  WorkArea* wa = TheWorkArea;
  if (KnownGoodCheck(e)) return;
  CollectFlags(o);
  if ((o->Mode & MODE_CODE_ANALYSER) &&
      ((o->Mode & MODE_EACH_ENTRY) || !((o->RFlags | wa->RFlags) & (RF_WARNING | RF_SUSPICION)))) {
    uint8_t sub = wa->Sub_Type;
    wa->Sub_Type = ANALYSER_SUB_TYPE;
    RecordHit suspicious = SearchAnalyserRecords(e);
    wa->Sub_Type = sub;
    if (suspicious) {
      o->Suspicion_Name = suspicious.name;
      wa->RFlags |= RF_SUSPICION;
    }
  }
  if (entryReported || (o->RFlags & RF_INFECTED)) return;
  uint32_t flags = o->RFlags | wa->RFlags;
  if ((flags & RF_WARNING) && !(o->Mode & MODE_WARN_AT_ONCE)) SendEvent(EV_WARNING, o);
  if ((flags & RF_SUSPICION) && !(flags & RF_WARNING)) SendEvent(EV_SUSPICION, o);
}

}  // namespace

void ProcessSector(Engine& e, ScanObject* o, ObjectRun& run) {
  WorkArea* wa = TheWorkArea;
  uint16_t maxCylSector = 0;
  uint8_t maxHead = 0;
  const uint8_t drive = o->Object_Type == OBJECT_MBR ? SECTOR_NO_DRIVE : o->Drive;
  if (!EngineSectorCalls().geometry(o->Disk, drive, &maxCylSector, &maxHead)) {
    o->RFlags |= RF_NOT_SCANNED | RF_CANT_OPEN;
    return;
  }
  wa->Disk_Max_CX = maxCylSector;
  wa->Disk_Max_DH = maxHead;
  SendEvent(EV_OBJECT_NAME, o->Object_Name);
  wa->Name = wa->Full_Name;
  wa->Ext = wa->Full_Name + std::strlen(wa->Full_Name);  // an empty text
  wa->File_Length = SECTOR_LENGTH;

  int cures = 0;
  // A pass after each cure; cures are bounded, so the passes are too.
  for (bool again = true; again;) {
    again = false;
    wa->RFlags = 0;
    if (!CallBaseProc(KernelSite("_GetFirstEntry"), e.procs.GetFirstEntry, 0)) break;
    for (uint32_t index = 0;; ++index) {
      CollectFlags(o);
      wa->RFlags = 0;
      if (o->Mode & MODE_EACH_ENTRY) o->Entry_Index = index;
      BuildPrefixTables(PREFIX_PAGE_A);
      TheMatch->bestWarningWeight = 0;
      RecordHit hit = SearchSectorRecords(e, o);
      if (hit) {
        again = HandleInfectedSector(e, o, hit, cures);
        if (again) break;
      } else {
        CheckSectorFurther(e, o, run.entriesReported);
      }
      if (o->Mode & MODE_DEBUG_DUMP) SendEvent(EV_DUMP_SCAN, wa);
      if (!(o->Mode & MODE_EACH_ENTRY)) break;
      // Each entry is an object of its own for the front end.
      o->Entry_Index = index;
      CollectFlags(o);
      o->RFlags &= ~RF_REPORTED;
      run.entriesReported = true;
      if (o->RFlags & RF_CURE_FAILED) SendEvent(EV_CURE_FAILED, o);
      SendEvent(EV_OBJECT_DONE, o);
      if (TheMatch->stopFlag) break;
      wa->RFlags = 0;
      if (!CallBaseProc(KernelSite("_GetNextEntry"), e.procs.GetNextEntry, 0)) break;
    }
  }
}
