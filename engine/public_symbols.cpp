// The public symbol table: the engine's exports, in their fixed order, and the publics of linked modules.
#include "engine/public_symbols.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "engine/engine_services.h"

namespace {

// One engine export: its name in the object code and the address it stands for.
struct ExportEntry {
  // Points at a string literal; AddPublic stores its own copy, so the table never owns or frees
  // this one.
  const char* name;
  void* address;
};

// Symbol values are 32 bits wide, and FreeEntry turns them back into pointers, so addresses must
// fit in 32 bits.
uint32_t Address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void FreeEntry(PublicSymbol* p) {
  if (!p) return;
  // A nonzero size is the only sign that value is a malloc'ed block; with size 0 it is a foreign
  // address or a plain number and must not be freed.
  if (p->size) std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(p->value)));
  std::free(p->name);
  delete p;
}

// Index of the entry of that name, or -1.
int IndexOf(const Engine& engine, const char* name) {
  for (size_t i = 0; i < engine.publics.size(); ++i)
    if (std::strcmp(engine.publics[i]->name, name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Shares, replaces or appends. A replaced entry is taken out before the new one is allocated, so a
// later failure leaves the name without an entry.
uint32_t AddPublic(Engine& engine, const char* name, uint32_t value, const void* owner, uint32_t size) {
  if (!name) return 0;
  int at = IndexOf(engine, name);
  if (at >= 0) {
    PublicSymbol* old = engine.publics[static_cast<size_t>(at)];
    if (size && old->size >= size) return old->value;  // one storage for every module naming the block
    // Saved here because FreeEntry may delete the old entry before the test that decides on the
    // event.
    uint32_t oldValue = old->value;
    engine.publics.erase(engine.publics.begin() + at);
    // Code linked earlier may still point into the replaced storage; keep it until the publics go.
    if (old->size) engine.retired.push_back(old); else FreeEntry(old);
    if (oldValue) SendEvent(EV_DUP_PUBLIC, const_cast<char*>(name));
  }
  PublicSymbol* p = new (std::nothrow) PublicSymbol{0, 0, nullptr, value, owner};
  if (!p) {
    SendEvent(EV_SYMBOL_ERROR, const_cast<char*>(name));
    return 0;
  }
  size_t len = std::strlen(name);
  p->name = static_cast<char*>(std::malloc(len + 1));
  if (!p->name) {
    delete p;
    return 0;
  }
  // Copies the terminating zero too, which the strcmp in IndexOf relies on.
  std::memcpy(p->name, name, len + 1);
  p->valid = 1;
  if (size) {
    // At least one word, so that the initial value always fits.
    void* storage = std::malloc(size < 4 ? 4 : size);
    if (!storage) {
      // The size is still 0 here, so FreeEntry frees the name and the entry but does not take the
      // initial value for a pointer.
      FreeEntry(p);
      SendEvent(EV_SYMBOL_ERROR, const_cast<char*>(name));
      return 0;
    }
    if (value) std::memcpy(storage, &value, sizeof value);
    // Set only once storage exists, and to the size asked for, not the size allocated: a 2-byte
    // block gets 4 bytes but records 2, so a later request for 4 bytes gets new storage.
    p->size = size;
    p->value = Address(storage);
  }
  // A replaced name moves to the end of the table instead of keeping its old place.
  engine.publics.push_back(p);
  return p->value;
}

const PublicSymbol* FindPublic(const Engine& engine, const char* name) {
  if (!name) return nullptr;
  int at = IndexOf(engine, name);
  // The table holds pointers, so the result survives growth of the table, but not the removal or
  // replacement of this entry.
  return at >= 0 ? engine.publics[static_cast<size_t>(at)] : nullptr;
}

uint32_t LookUpPublic(Engine& engine, const char* name, bool remove) {
  if (!name) return 0;
  int at = IndexOf(engine, name);
  if (at < 0) return 0;
  PublicSymbol* p = engine.publics[static_cast<size_t>(at)];
  // Read before the entry is freed. If the entry owned storage, a removal frees that too, and the
  // returned address must not be used.
  uint32_t value = p->value;
  if (remove) {
    engine.publics.erase(engine.publics.begin() + at);
    FreeEntry(p);
  }
  return value;
}

void RemovePublicsOf(Engine& engine, const void* owner) {
  if (!owner) return;  // the engine's own exports are never removed this way
  // Compacts in place: kept never passes the entry being read, and the order of the survivors
  // stays. With owners A, B, A, C, removing A leaves B, C and kept = 2.
  size_t kept = 0;
  for (PublicSymbol* p : engine.publics) {
    if (p->owner == owner) FreeEntry(p); else engine.publics[kept++] = p;
  }
  engine.publics.resize(kept);
  kept = 0;
  // Replaced storage goes with the module that defined it, not with the one that replaced it.
  for (PublicSymbol* p : engine.retired) {
    if (p->owner == owner) FreeEntry(p); else engine.retired[kept++] = p;
  }
  engine.retired.resize(kept);
}

void FreeAllPublics(Engine& engine) {
  for (PublicSymbol* p : engine.publics) FreeEntry(p);
  // AddPublic erases an entry from publics before retiring it, so no entry is on both lists and
  // freed twice.
  for (PublicSymbol* p : engine.retired) FreeEntry(p);
  engine.publics.clear();
  engine.retired.clear();
}

namespace {

// The exports in their fixed order; data symbols are addresses of work-area fields.
int BuildExports(const WorkArea* wa, ExportEntry* out) {
  WorkArea* a = const_cast<WorkArea*>(wa);
  // Built anew on each call, because the data addresses depend on the work area passed in.
  const ExportEntry table[] = {
      {"_Header", a->Header},
      {"_Page_C", a->Page_C},
      {"_Page_A", a->Page_A},
      {"_Page_B", a->Page_B},
      {"_Page_E", a->Page_E},
      {"_Full_Name", a->Full_Name},
      {"_Name", &a->Name},
      {"_Ext", &a->Ext},
      {"_Zip_Name", a->Zip_Name},
      {"_Object_Type", &a->Object_Type},
      {"_Sub_Type", &a->Sub_Type},
      {"_Disk", &a->Disk},
      {"_Drive", &a->Drive},
      {"_RFlags", &a->RFlags},
      {"_File_Length", &a->File_Length},
      {"_Area_Owner", &a->Area_Owner},
      {"_Printf", reinterpret_cast<void*>(&SvcPrintf)},
      {"_Check_Sum", reinterpret_cast<void*>(&SvcCheckSum)},
      {"__DoJump", reinterpret_cast<void*>(&SvcDoJump)},
      {"__Read", reinterpret_cast<void*>(&SvcRead)},
      {"__Write", reinterpret_cast<void*>(&SvcWrite)},
      {"__Seek", reinterpret_cast<void*>(&SvcSeek)},
      {"__Ch_Size", reinterpret_cast<void*>(&SvcChSize)},
      {"__Read_13", reinterpret_cast<void*>(&SvcRead13)},
      {"__Write_13", reinterpret_cast<void*>(&SvcWrite13)},
      {"__Read_25", reinterpret_cast<void*>(&SvcRead25)},
      {"__Write_26", reinterpret_cast<void*>(&SvcWrite26)},
      {"__LSeek", reinterpret_cast<void*>(&SvcLSeek)},
      {"__Copy_P_File", reinterpret_cast<void*>(&SvcCopyPFile)},
      {"__P_Read", reinterpret_cast<void*>(&SvcPRead)},
      {"__P_Seek", reinterpret_cast<void*>(&SvcPSeek)},
      {"__V_Read", reinterpret_cast<void*>(&SvcVRead)},
      {"__V_Write", reinterpret_cast<void*>(&SvcVWrite)},
      {"__V_Seek", reinterpret_cast<void*>(&SvcVSeek)},
      {"__S_Save", reinterpret_cast<void*>(&SvcSSave)},
      {"__S_Load", reinterpret_cast<void*>(&SvcSLoad)},
      {"__CheckExt", reinterpret_cast<void*>(&SvcCheckExt)},
      {"__Rotate", reinterpret_cast<void*>(&SvcRotate)},
      {"__NextVolume", reinterpret_cast<void*>(&SvcNextVolume)},
      {"_New", reinterpret_cast<void*>(&SvcNew)},
      {"_Delete", reinterpret_cast<void*>(&SvcDelete)},
      {"_P_N", &a->P_N},
      {"_AFlags", &a->AFlags},
      {"_Disk_Max_CX", &a->Disk_Max_CX},
      {"_Disk_Max_DH", &a->Disk_Max_DH},
      {"_Get_Sector_Image", reinterpret_cast<void*>(&SvcGetSectorImage)},
      {"_Peek", reinterpret_cast<void*>(&SvcPeek)},
      {"_Poke", reinterpret_cast<void*>(&SvcPoke)},
      {"_SavePages", reinterpret_cast<void*>(&SvcSavePages)},
  };
  int n = static_cast<int>(sizeof table / sizeof table[0]);
  // With a null out the rows are only counted; otherwise the caller must provide room for all of
  // them.
  if (out)
    for (int i = 0; i < n; ++i) out[i] = table[i];
  return n;
}

}  // namespace

int EngineExportCount() {
  static WorkArea scratch;  // only its field addresses are taken
  return BuildExports(&scratch, nullptr);
}

int AddEngineExports(Engine& engine) {
  // The data exports point into this work area, so it must stay in place as long as the table is
  // used.
  if (!engine.workArea) return 0;
  // Must hold every row of the table in BuildExports, now 49; raise it before the table outgrows
  // 64.
  ExportEntry entries[64];
  int n = BuildExports(engine.workArea, entries);
  // The null owner keeps the exports out of reach of RemovePublicsOf, and size 0 marks their
  // addresses as not owned. The first failure ends the loop; entries already added stay until
  // FreeAllPublics.
  for (int i = 0; i < n; ++i)
    if (AddPublic(engine, entries[i].name, Address(entries[i].address), nullptr, 0) == 0) return 0;
  return 1;
}
