// The engine's side of guarded base calls: what a fault or an overrun costs (the object, the module),
// and the checks of the memory and flags base code hands the engine.
#include "engine/base_call_guard.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "bases/base_object.h"
#include "bases/linker.h"
#include "engine/engine.h"
#include "engine/match_context.h"
#include "engine/public_symbols.h"
#include "engine/sector_images.h"
#include "platform/guarded_call.h"

namespace {

constexpr size_t LINE_SIZE = 640;
constexpr uint8_t SECTOR_IMAGE_KINDS[] = {0, 16};

constexpr uint32_t ENGINE_ONLY_FLAGS = RF_INFECTED | RF_DISINFECTED | RF_NOT_SCANNED | RF_DELETE | RF_DELETED |
                                       RF_CANT_OPEN | RF_KERNEL_FAULT | RF_SKIPPED_READ | RF_DELETE_CHOSEN |
                                       RF_REPORTED | RF_ARCHIVE;

// Base code ended for the current top-level object (set by a fault or an overrun).
bool objectEnded = false;

// Stubs that take the place of a kernel procedure that was switched off: no program, no entries, no cure.
// Every object that needed one could not be scanned or cured as it should: an I/O error, so the run's
// verdict does not call it clean.
void MissedKernelProcedure() {
  if (TheWorkArea) TheWorkArea->RFlags |= RF_IO_ERROR;
}
int OffDoStdJump(const uint8_t*, uint8_t, uint16_t, uint16_t, uint16_t) { return MissedKernelProcedure(), 0; }
int OffIsProgram(WorkArea*, const char*) { return MissedKernelProcedure(), 0; }
int OffEntry() { return MissedKernelProcedure(), 0; }
int OffCureStdFile(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return MissedKernelProcedure(), 12; }
int OffCureStdSector(uint8_t, uint16_t, uint16_t, uint8_t) { return MissedKernelProcedure(), 12; }

const char* TypeName(int type) {
  static const char* const names[] = {"memory", "memory", "memory", "sector", "file", "analyser", "packer",
                                      "archive", "jump"};
  return type >= 0 && type < static_cast<int>(sizeof names / sizeof names[0]) ? names[type] : "kernel";
}

const char* BaseFileName(const Base* b) {
  if (!b || b->path.empty()) return "?";
  const char* p = b->path.c_str();
  const char* name = p;
  for (; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// Finds the module whose sections hold address. Returns: false when no loaded module does.
bool FindModuleAt(Engine& e, uint32_t address, BaseCodeSite* site) {
  for (Base* b : e.bases)
    for (int t = 0; t < zorbase::kRecordTypeCount; ++t)
      for (size_t i = 0; i < b->modules[t].size(); ++i)
        if (b->modules[t][i] && ModuleHolds(*b->modules[t][i], address)) {
          site->base = b;
          site->type = t;
          site->index = static_cast<uint16_t>(i);
          return true;
        }
  return false;
}

// Replaces the kernel procedure at entry by its stub, so it is not called again in this run.
void SwitchOffKernelProcedure(Engine& e, const void* entry) {
  KernelProcedures& k = e.procs;
  if (reinterpret_cast<const void*>(k.DoStdJump) == entry) k.DoStdJump = OffDoStdJump;
  if (reinterpret_cast<const void*>(k.IsProgram) == entry) k.IsProgram = OffIsProgram;
  if (reinterpret_cast<const void*>(k.GetFirstEntry) == entry) k.GetFirstEntry = OffEntry;
  if (reinterpret_cast<const void*>(k.GetNextEntry) == entry) k.GetNextEntry = OffEntry;
  if (reinterpret_cast<const void*>(k.CureStdFile) == entry) k.CureStdFile = OffCureStdFile;
  if (reinterpret_cast<const void*>(k.CureStdSector) == entry) k.CureStdSector = OffCureStdSector;
  if (reinterpret_cast<const void*>(k.GetArchOffs) == entry) k.GetArchOffs = nullptr;
}

// What the run is told once per module: which code, what happened, and that it is off from now on.
void ReportSwitchedOff(const BaseCodeSite& site, const GuardReport& report) {
  char what[96];
  if (report.outcome == GUARD_TIMEOUT) {
    std::snprintf(what, sizeof what, "ran longer than %u ms", static_cast<unsigned>(GuardBudget()));
  } else {
    const char* sig = report.signal == SIGSEGV  ? "memory fault"
                      : report.signal == SIGBUS ? "bus error"
                      : report.signal == SIGILL ? "illegal instruction"
                      : report.signal == SIGFPE ? "arithmetic fault"
                                                : "fault";
    std::snprintf(what, sizeof what, "%s at %08X (address %08X)", sig, static_cast<unsigned>(report.pc),
                  static_cast<unsigned>(report.address));
  }
  char line[LINE_SIZE];
  if (site.procedure)
    std::snprintf(line, sizeof line, "Base %s: kernel procedure %s %s; switched off for this run.",
                  BaseFileName(site.base), site.procedure, what);
  else
    std::snprintf(line, sizeof line, "Base %s: %s module %u %s; its records are switched off for this run.",
                  BaseFileName(site.base), TypeName(site.type), static_cast<unsigned>(site.index), what);
  SendEvent(EV_PRINTF, line);
}

// A call that faulted or overran: the object is reported and ended, the module switched off.
void ContainFault(const BaseCodeSite& given, const void* entry, const GuardReport& report) {
  Engine* e = TheEngine;
  WorkArea* wa = TheWorkArea;
  objectEnded = true;
  if (TheMatch) TheMatch->stopFlag = 1;
  if (wa) {
    wa->RFlags |= RF_KERNEL_FAULT | RF_IO_ERROR;
    if (wa->Current_Object) wa->Current_Object->RFlags |= RF_KERNEL_FAULT | RF_IO_ERROR;
  }
  if (!e) return;
  BaseCodeSite site = given;
  if (!site.base) FindModuleAt(*e, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry)), &site);
  ObjectModule* module = nullptr;
  if (site.base && site.type >= 0 && site.type < zorbase::kRecordTypeCount &&
      site.index < site.base->modules[site.type].size())
    module = site.base->modules[site.type][site.index];
  bool already = module && module->switchedOff;
  if (module) module->switchedOff = 1;
  if (site.procedure) SwitchOffKernelProcedure(*e, entry);
  if (!already) ReportSwitchedOff(site, report);
}

bool Inside(uintptr_t p, uint32_t n, uintptr_t start, uintptr_t size) {
  return p >= start && n <= size && p - start <= size - n;
}

bool InNewBlock(uintptr_t p, uint32_t n) {
  if (!TheMatch) return false;
  for (const NewBlock& b : TheMatch->newBlocks)
    if (Inside(p, n, reinterpret_cast<uintptr_t>(b.data), b.size)) return true;
  return false;
}

bool InModules(uintptr_t p, uint32_t n, bool dataOnly) {
  Engine* e = TheEngine;
  if (!e) return false;
  uint32_t at = static_cast<uint32_t>(p);
  for (Base* b : e->bases)
    for (int t = 0; t < zorbase::kRecordTypeCount; ++t)
      for (ObjectModule* m : b->modules[t]) {
        if (!m) continue;
        if (ModuleHoldsData(*m, at, n)) return true;
        if (!dataOnly && ModuleHolds(*m, at) && n > 0 && ModuleHolds(*m, at + n - 1)) return true;
      }
  for (const PublicSymbol* s : e->publics)
    if (s->size && Inside(p, n, s->value, s->size)) return true;
  return false;
}

bool MayWrite(uintptr_t p, uint32_t n) {
  if (TheWorkArea && Inside(p, n, reinterpret_cast<uintptr_t>(TheWorkArea), sizeof(WorkArea))) return true;
  uintptr_t low = 0, high = 0;
  if (GuardStackRange(&low, &high) && Inside(p, n, low, high - low)) return true;
  return InNewBlock(p, n) || InModules(p, n, true);
}

}  // namespace

int CallBaseCode(const BaseCodeSite& site, const void* entry, std::initializer_list<uint32_t> args, int failAnswer) {
  // _Page_C may still owe the object's zeros: only the kernel's _GetFirstEntry, which writes all of it
  // first, may run before they are paid.
  bool filling = false;
  if (TheMatch && TheMatch->pageCOwed) {
    filling = !objectEnded && TheEngine && entry == reinterpret_cast<const void*>(TheEngine->procs.GetFirstEntry);
    if (!filling) SettlePageC();
  }
  if (objectEnded || !entry) return failAnswer;
  WorkArea* wa = TheWorkArea;
  uint32_t before = wa ? wa->RFlags : 0;
  int32_t answer = 0;
  GuardReport report;
  int outcome = GuardedCall(entry, args.begin(), static_cast<unsigned>(args.size()), &answer, &report);
  if (filling) {
    // An entry presented means the page was written; after no entry or a fault it is zeroed as owed.
    if (outcome == GUARD_RETURNED && answer != 0) TheMatch->pageCOwed = false;
    else SettlePageC();
  }
  if (wa) wa->RFlags = KeepEngineFlags(before, wa->RFlags);
  if (outcome == GUARD_RETURNED) return answer;
  if (outcome == GUARD_INTERRUPTED) {
    // A break: the front end's own stop ends the run; the object just ends here.
    objectEnded = true;
    if (TheMatch) TheMatch->stopFlag = 1;
    return failAnswer;
  }
  ContainFault(site, entry, report);
  return failAnswer;
}

bool BaseCodeEnded() { return objectEnded; }
void ResetBaseCodeState() { objectEnded = false; }

bool BaseMayWrite(const void* p, uint32_t n) {
  if (GuardDepth() == 0) return true;  // the engine's own call, not base code's
  if (!p) return n == 0;
  return MayWrite(reinterpret_cast<uintptr_t>(p), n);
}

bool BaseMayRead(const void* p, uint32_t n) {
  if (GuardDepth() == 0) return true;
  if (!p) return n == 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (MayWrite(at, n) || InModules(at, n, false)) return true;
  for (uint8_t kind : SECTOR_IMAGE_KINDS)
    if (Inside(at, n, reinterpret_cast<uintptr_t>(StandardSectorImage(kind)), SECTOR_IMAGE_SIZE)) return true;
  return TheMatch && TheMatch->frontEndImage && Inside(at, n, reinterpret_cast<uintptr_t>(TheMatch->frontEndImage),
                                                       SECTOR_IMAGE_SIZE);
}

uint32_t EngineOnlyFlags() { return ENGINE_ONLY_FLAGS; }

bool PublicIsData(const Engine& engine, uint32_t address, uint32_t size) {
  for (const PublicSymbol* s : engine.publics)
    if (s->size && Inside(address, size, s->value, s->size)) return true;
  for (Base* b : engine.bases)
    for (int t = 0; t < zorbase::kRecordTypeCount; ++t)
      for (ObjectModule* m : b->modules[t])
        if (m && ModuleHoldsData(*m, address, size)) return true;
  return false;
}
