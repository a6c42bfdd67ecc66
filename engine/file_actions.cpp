// What happens to a file after a finding: the action chosen, the cure with the record or the standard cure
// of the kernel base, the deletion request and the deletion itself.
#include <cstring>

#include "bases/base_format.h"
#include "bases/linker.h"
#include "engine/base_call_guard.h"
#include "engine/cure_guard.h"
#include "engine/match_context.h"
#include "engine/object_run.h"
#include "engine/page_cache.h"
#include "platform/file_access.h"

using zorbase::FileRecord;

namespace {

// Cure result codes of record procedures and of the standard cure.
constexpr int CURE_CURED = 3, CURE_USE_STANDARD = 4, CURE_IMPOSSIBLE = 5, CURE_FAILED_CODE = 12;

// Outcomes of a cure with a file record.
enum class CureResult { Failed, Cured, DeleteChosen };

const char* ObjectPath(const ScanObject* o) {
  return o->Real_Path ? o->Real_Path : o->Object_Name;
}

// Cures the current stream with the record that matched. Codes other than those of the table are a
// misbehaving procedure (PROC_ERROR) or a failed standard cure (CURE_FAILED).
CureResult CureWithRecord(Engine& e, ScanObject* o, const RecordHit& hit) {
  WorkArea* wa = TheWorkArea;
  const FileRecord* r = static_cast<const FileRecord*>(hit.record);
  bool standard = r->procedure == zorbase::kNoProcedure;
  int code = CURE_USE_STANDARD;
  if (!standard) {
    code = CallRecordProcedure(*hit.base, zorbase::kTypeFile, r->procedure, 1);
    if (code == PROCEDURE_MISSING) code = CURE_FAILED_CODE;
    if (code == CURE_USE_STANDARD) standard = true;
  }
  if (standard) {
    const uint16_t* p = r->cureParams;
    code = CallBaseProc(KernelSite("_CureStdFile"), e.procs.CureStdFile, CURE_FAILED_CODE, r->cureMethod, p[0], p[1],
                        p[2], p[3], p[4]);
  }
  switch (code) {
    case CURE_CURED:
      wa->RFlags |= RF_DISINFECTED;
      return CureResult::Cured;
    case CURE_IMPOSSIBLE:
      if (SendEvent(EV_CURE_IMPOSSIBLE, o) == ANSWER_DELETE) {
        wa->RFlags |= RF_DELETE_CHOSEN | RF_DELETE;
        return CureResult::DeleteChosen;
      }
      return CureResult::Failed;
    case CURE_FAILED_CODE:
      return CureResult::Failed;
    default:
      wa->RFlags |= standard ? RF_CURE_FAILED : RF_PROC_ERROR;
      return CureResult::Failed;
  }
}

// Reopens the file for writing, clearing a read-only bit first (Attr_Restore puts it back at closing).
// Returns: true when the stream is open for writing; false with CANT_OPEN and CURE_FAILED, the file open
// for reading again.
bool ReopenForWriting(ScanObject* o, ObjectRun& run) {
  CloseObjectStream(run);
  if (o->Attributes & ATTR_READONLY) {
    FileSetAttributes(ObjectPath(o), o->Attributes & ~ATTR_READONLY);
    o->Attr_Restore = 1;
  }
  if (OpenObjectStream(o, run, true)) return true;
  TheWorkArea->RFlags |= RF_CANT_OPEN | RF_CURE_FAILED;
  OpenObjectStream(o, run, false);
  return false;
}

// After the cure of a file: a cure counts only when it changed the file and everything it wrote reached
// the disk; then the cured replacement takes the file's place, otherwise the original stays (guard null:
// a nested stream, cured without a copy). Returns: how the pass goes on.
PassStep FinishCure(ScanObject* o, ObjectRun& run, CureResult result, CureGuard* guard) {
  WorkArea* wa = TheWorkArea;
  CachedFile* h = wa->Current_File;
  bool changed = h && h != CACHE_INVALID && (h->written || h->sizeChanged);
  bool stored = CloseObjectStream(run);
  if (result == CureResult::Cured && (!stored || !changed)) {
    // The cured bytes did not all reach the disk, or the cure answered "cured" without changing the file:
    // it is still what it was, so it is still infected.
    wa->RFlags &= ~RF_DISINFECTED;
    result = CureResult::Failed;
  }
  if (guard) {
    guard->touched = changed || !stored;
    bool cured = result == CureResult::Cured;
    if (!CureGuardFinish(*guard, cured)) {
      if (cured) {
        wa->RFlags &= ~RF_DISINFECTED;  // the cured file could not take the original's place
        result = CureResult::Failed;
      } else {
        wa->RFlags |= RF_IO_ERROR;  // the infected original is kept beside it
      }
    }
  }
  if (result == CureResult::Cured) {
    wa->RFlags &= ~(RF_WARNING | RF_SUSPICION);
    CollectFlags(o);
    SendEvent(EV_DISINFECTED, o);
    return TheMatch->stopFlag ? PassStep::EndPass : PassStep::NewPass;
  }
  if (result == CureResult::Failed) wa->RFlags |= RF_CURE_FAILED;
  return PassStep::EndPass;
}

}  // namespace

bool OpenObjectStream(ScanObject* o, ObjectRun& run, bool forWriting) {
  WorkArea* wa = TheWorkArea;
  if (o->Open_File) {
    wa->Current_File = o->Open_File;
  } else {
    uint32_t access = forWriting ? ACCESS_READ | ACCESS_WRITE : ACCESS_READ;
    CachedFile* h = CacheOpen(ObjectPath(o), access, SHARE_READ, OPEN_EXISTING_FILE);
    if (h == CACHE_INVALID) {
      wa->Current_File = nullptr;
      return false;
    }
    wa->Current_File = h;
    run.engineOpened = true;
  }
  TheMatch->currentFile = wa->Current_File;
  return true;
}

bool CloseObjectStream(ObjectRun& run) {
  WorkArea* wa = TheWorkArea;
  bool ok = true;
  if (run.engineOpened && wa->Current_File && wa->Current_File != CACHE_INVALID) {
    if (!CacheClose(wa->Current_File)) {
      wa->RFlags |= RF_IO_ERROR;  // written data did not reach the file
      ok = false;
    }
  }
  if (run.engineOpened) wa->Current_File = nullptr;
  run.engineOpened = false;
  TheMatch->currentFile = nullptr;
  return ok;
}

int ChooseAction(ScanObject* o, bool file) {
  switch (o->Mode & MODE_ACTION) {
    case MODE_ACTION_REPORT: return ANSWER_REPORT_ONLY;
    case MODE_ACTION_DISINFECT: return ANSWER_DISINFECT;
    case MODE_ACTION_DELETE: return ANSWER_DELETE;
    default: break;
  }
  if (file && TheMatch->stopFlag) return ANSWER_REPORT_ONLY;
  int answer = SendEvent(EV_ASK_ACTION, o);
  return answer == ANSWER_DISINFECT || answer == ANSWER_DELETE ? answer : ANSWER_REPORT_ONLY;
}

PassStep HandleInfectedFile(Engine& e, ScanObject* o, ObjectRun& run, const RecordHit& hit) {
  WorkArea* wa = TheWorkArea;
  int action = ChooseAction(o, true);
  if (o->Archive_Level > 0) {
    // An archive entry is not changed in place. A cure, or a deletion the closing step would drop, is
    // marked impossible here so that the archive procedure rebuilds the archive without the entry; a
    // kept deletion deletes the whole archive. Report only changes nothing, so it marks nothing either.
    bool keptDelete = action == ANSWER_DELETE && (o->Mode & MODE_KEEP_DELETE);
    if (action != ANSWER_REPORT_ONLY && !keptDelete) wa->RFlags |= RF_CURE_FAILED;
    if (action == ANSWER_DISINFECT || (action == ANSWER_DELETE && !keptDelete)) action = ANSWER_REPORT_ONLY;
  }
  if (action == ANSWER_REPORT_ONLY) return PassStep::Continue;
  if (action == ANSWER_DELETE) {
    wa->RFlags |= RF_DELETE;
    CloseObjectStream(run);
    return PassStep::EndPass;
  }
  if (o->Open_File) return FinishCure(o, run, CureWithRecord(e, o, hit), nullptr);
  if (!ReopenForWriting(o, run)) {
    CloseObjectStream(run);  // the pass is over; the closing step needs no stream
    return PassStep::EndPass;
  }
  // The cure runs on a copy of the original that replaces it only when the cure succeeded, so a cure
  // that fails or is killed halfway leaves the original as it was.
  CloseObjectStream(run);
  CureGuard guard;
  int ready = CureGuardBegin(guard, ObjectPath(o));
  if (ready != GUARD_READY) {
    wa->RFlags |= ready == GUARD_NO_FOLDER ? RF_CANT_OPEN | RF_CURE_FAILED : RF_CURE_FAILED;
    return PassStep::EndPass;
  }
  CachedFile* target = CacheOpen(CureGuardTarget(guard), ACCESS_READ | ACCESS_WRITE, SHARE_READ, OPEN_EXISTING_FILE);
  if (target == CACHE_INVALID) {
    CureGuardFinish(guard, false);
    wa->RFlags |= RF_CANT_OPEN | RF_CURE_FAILED;
    return PassStep::EndPass;
  }
  wa->Current_File = target;
  TheMatch->currentFile = target;
  run.engineOpened = true;
  return FinishCure(o, run, CureWithRecord(e, o, hit), &guard);
}

PassStep HandleSectorImageInFile(ScanObject* o, ObjectRun& run) {
  int action = ChooseAction(o, true);
  bool remove = action == ANSWER_DELETE ||
                (action == ANSWER_DISINFECT && SendEvent(EV_CURE_IMPOSSIBLE, o) == ANSWER_DELETE);
  if (!remove) return PassStep::Continue;
  TheWorkArea->RFlags |= RF_DELETE;
  CloseObjectStream(run);
  return PassStep::EndPass;
}

void DeleteObjectFile(ScanObject* o) {
  const char* path = ObjectPath(o);
  bool deleted = CacheRemove(path) != 0;
  if (!deleted && (o->Attributes & ATTR_READONLY)) {
    FileSetAttributes(path, o->Attributes & ~ATTR_READONLY);
    deleted = CacheRemove(path) != 0;
    // A file that stays must not lose its read-only bit to the attempt.
    if (!deleted) FileSetAttributes(path, o->Attributes);
  }
  if (!deleted) return;  // the front end reports the object as infected
  o->RFlags |= RF_DELETED;
  SendEvent(EV_DELETED, o);
}
