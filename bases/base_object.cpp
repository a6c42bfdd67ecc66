// Creation and unload of a base object.
#include "bases/base_object.h"

#include <new>

#include "bases/engine_events.h"

// Creates and unloads base objects, and resolves a record's name field, which is already a pointer
// on a 32-bit build and an offset into names elsewhere.
const char* Base::RecordName(uint32_t nameField) const {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(nameField));
#else
  // Text starts after the leading LF, so with size 10 offsets 0 to 8 are accepted and 9 gives
  // null.
  if (!names.data || names.size == 0 || nameField >= names.size - 1) return nullptr;
  return reinterpret_cast<const char*>(names.data.get()) + 1 + nameField;
#endif
}

Base* CreateBase(Engine* engine) {
  Base* base = new (std::nothrow) Base;
  if (!base) return nullptr;
  base->engine = engine;
  base->valid = 1;
  return base;
}

void FreeBase(Base* base, BaseOwner& owner) {
  if (!base) return;
  for (int type = 0; type < zorbase::kRecordTypeCount; ++type) {
    owner.Event(EV_YIELD, nullptr);
    base->records[type] = zorbase::ByteBuffer();
    base->recordCounts[type] = 0;
    for (ObjectModule* module : base->modules[type]) {
      if (module) owner.FreeModule(module);
    }
    base->modules[type].clear();
  }
  base->fileIndex = zorbase::ByteBuffer();
  base->names = zorbase::ByteBuffer();
  base->namesCount = 0;
  // Sent while the base object still exists, though already emptied.
  owner.Event(EV_LOAD_DONE, nullptr);
  delete base;
}
