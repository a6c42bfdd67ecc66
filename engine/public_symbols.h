// The engine's public symbol table: the names base code links against (engine exports and module publics).
//
// Lookup is a linear search by exact, case-sensitive name; the engine's own exports are entered first,
// in a fixed order, when the engine is created; object modules add theirs while they are linked.
// Names are as written in the object code, with their leading underscore ("_Page_A", "__Read").
#pragma once
#include <cstdint>

struct Engine;

// One entry of the public table.
struct PublicSymbol {
  uint32_t size;      // bytes of storage the entry owns (common blocks), 0 otherwise
  uint32_t valid;     // 1 when the name copy succeeded
  char* name;         // owned copy of the symbol name
  uint32_t value;     // address of the data or code
  const void* owner;  // the object module that defined it; null for the engine's exports
};

// Adds a public. An entry of the same name is replaced: EV_DUP_PUBLIC (arg: the name) is sent once when
// the replaced value was nonzero. With size > 0 the entry gets fresh storage of that many bytes (not
// cleared; value, when nonzero, stored into its first 32-bit word) and the storage address becomes the
// value; a common block added again under a name that already owns storage of at least that size shares
// the existing storage (no event), as common blocks mean one storage for all modules.
// Returns: the entry's value (the address); 0 when it cannot be created (EV_SYMBOL_ERROR sent with the
// name when the entry itself could not be allocated) or when no engine exists.
uint32_t AddPublic(Engine& engine, const char* name, uint32_t value, const void* owner, uint32_t size);

// Returns: the entry of that exact name, or null.
const PublicSymbol* FindPublic(const Engine& engine, const char* name);

// Returns: the value of the first entry of that name, or 0. With remove the entry is also removed and freed.
uint32_t LookUpPublic(Engine& engine, const char* name, bool remove);

// Removes and frees every public the given module defined (a module that failed to link, or is freed).
void RemovePublicsOf(Engine& engine, const void* owner);

// Frees the whole table, engine exports included.
void FreeAllPublics(Engine& engine);

// Enters the engine's exports, in their fixed order, into an empty table.
// Returns: 1 on success, 0 when an entry could not be created.
int AddEngineExports(Engine& engine);

// Number of engine exports AddEngineExports enters (data and function symbols together).
int EngineExportCount();
