// The engine object: creation and release, the process-wide pointers, the event seam and the small entry points.
#include "engine/engine.h"

#include <new>

#include "engine/base_call_guard.h"
#include "engine/base_file_ops.h"
#include "engine/container_step.h"
#include "engine/file_search_index.h"
#include "engine/load_bases.h"
#include "engine/match_context.h"
#include "engine/name_filter.h"
#include "engine/page_cache.h"
#include "engine/public_symbols.h"

Engine* TheEngine = nullptr;
WorkArea* TheWorkArea = nullptr;
MatchContext* TheMatch = nullptr;

namespace {

EngineEventFn eventFunction = nullptr;

// Frees whatever part of an engine exists; used by release and by a failed creation.
void DestroyEngine(Engine* e) {
  if (!e) return;
  // Blocks base code took with _New or __S_Save and never gave back belong to the engine as well.
  EmptySaveStack();
  FreeNewBlocks();
  CloseVolumeStream(nullptr);
  UnloadBases(*e);
  DropSearchIndexes(*e);
  FreeAllPublics(*e);
  delete[] e->buckets;
  e->buckets = nullptr;
  CacheRelease();
  delete e->workArea;
  delete e;
  delete TheMatch;
  TheMatch = nullptr;
  TheEngine = nullptr;
  TheWorkArea = nullptr;
}

// Adds one upper-cased mask to a list, or clears the list for a null or empty mask.
int SetMaskList(std::vector<std::string>& list, const char* mask) {
  if (!mask || !*mask) {
    list.clear();
    return 0;
  }
  list.push_back(UpperCase(mask));
  return static_cast<int>(list.size());
}

}  // namespace

void SetEngineEventFunction(EngineEventFn fn) {
  eventFunction = fn;
}

int SendEvent(int code, void* arg) {
  return eventFunction ? eventFunction(code, arg) : 0;
}

int EngineCreate() {
  if (TheEngine) EngineRelease();
  Engine* e = new (std::nothrow) Engine;
  if (!e) return 0;
  TheEngine = e;
  e->workArea = new (std::nothrow) WorkArea();
  TheWorkArea = e->workArea;
  TheMatch = new (std::nothrow) MatchContext();
  if (!e->workArea || !TheMatch) {
    DestroyEngine(e);
    return 0;
  }
  // Without buckets the redundant scan finds nothing, which is no reason to refuse scanning.
  e->buckets = new (std::nothrow) std::vector<const void*>[REDUNDANT_BUCKETS];
  ResetKernelProcedures(*e);
  InstallBaseFileOps();  // bases are read and linked with the base-format code
  ResetBaseCodeState();
  SetContainerHandlers(nullptr, nullptr);  // the engine's own unpack and extract paths
  if (!AddEngineExports(*e)) {
    DestroyEngine(e);
    return 0;
  }
  e->valid = 1;
  return static_cast<int>(e->valid);
}

int EngineRelease() {
  if (!TheEngine) return 0;
  DestroyEngine(TheEngine);
  return 1;
}

int SetStopFlag(int flag) {
  if (!TheEngine || !TheMatch) return 0;
  TheMatch->stopFlag = flag;
  return 1;
}

int StopFlag() {
  return TheMatch ? TheMatch->stopFlag : 0;
}

int SetUserMasks(const char* mask) {
  return TheEngine ? SetMaskList(TheEngine->userMasks, mask) : 0;
}

int SetExcludeMasks(const char* mask) {
  return TheEngine ? SetMaskList(TheEngine->excludeMasks, mask) : 0;
}

void AddToBucket(Engine& e, uint32_t bucket, const void* record) {
  if (!e.buckets || bucket >= static_cast<uint32_t>(REDUNDANT_BUCKETS)) return;
  e.buckets[bucket].push_back(record);
  ++e.bucketChanges;
}

void ClearBuckets(Engine& e) {
  if (!e.buckets) return;
  for (int i = 0; i < REDUNDANT_BUCKETS; ++i) e.buckets[i].clear();
  ++e.bucketChanges;
}

bool ExcludedByMasks(const char* objectName, uint32_t mode) {
  if (!TheEngine || objectName == nullptr || !(mode & MODE_EXCLUDE) || TheEngine->excludeMasks.empty()) return false;
  const char* name = objectName;
  for (const char* p = objectName; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return NameFilterMatch(objectName, name, TheEngine->excludeMasks);
}

int SetListNames(int on) {
  if (!TheEngine) return 0;
  TheEngine->listNames = on;
  return 1;
}
