// The object-code linker: places the sections of one COFF module in page memory of their own,
// resolves its externals against the engine's public table, publishes its own names for the modules
// after it, applies its relocations and finds its detect and cure entries; and calls those entries.
//
// Memory: every section gets pages of its own (read+write while it is filled and relocated); code
// sections become read+execute once relocation is done, so no page is ever writable and executable.
// The pages of one module are one block from the host, its code sections' pages first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// An entry of linked code: cdecl, no arguments, int result.
using ModuleEntry = int (*)();

// What the linker needs from the engine: its events and the public symbol table.
class LinkHost {
 public:
  virtual ~LinkHost() = default;
  // Sends an event (EV_YIELD, EV_LINK_MODULE, EV_SYMBOL_ERROR, EV_FIXUP_ERROR, EV_LOAD_DONE).
  virtual int Event(int code, void* arg) = 0;
  // Value of the public of that exact name, or 0.
  virtual uint32_t FindPublic(const char* name) = 0;
  // Adds (or replaces) a public owned by owner; with size > 0 the public gets storage of that size
  // (a common block) and its address is the value. Returns the value, 0 on failure.
  virtual uint32_t AddPublic(const char* name, uint32_t value, const void* owner, uint32_t size) = 0;
  // Removes every public the owner added.
  virtual void RemovePublicsOf(const void* owner) = 0;
};


// One object module of a base: its placed sections, its state and its two entries.
struct ObjectModule {
  const uint8_t* image = nullptr;                // the module inside the decoded block (during a link only)
  const void* symbols = nullptr;                 // its symbol table (during a link only)
  const void* sectionHeaders = nullptr;          // its first section header (during a link only)
  uint8_t* block = nullptr;                      // the pages of all its sections (code first)
  size_t blockSize = 0;                          // bytes of that block
  std::vector<uint8_t*> sections;                // memory per section, in section order; null when skipped
  std::vector<uint32_t> sectionSizes;            // bytes asked for per section (for protection and release)
  std::vector<uint8_t> sectionCode;              // 1 per section that became read+execute code
  LinkHost* publics = nullptr;                   // the public table it links against
  uint32_t linked = 0;                           // 1 after a successful link
  ModuleEntry detect = nullptr;                  // value of _decode or _jmp (the later in the table wins)
  ModuleEntry cure = nullptr;                    // value of _cure
  uint32_t switchedOff = 0;                      // 1 after its code faulted: its entries are not called again
};

// Whether [address, address + size) lies inside one data (not code) section of the module.
bool ModuleHoldsData(const ObjectModule& module, uint32_t address, uint32_t size);
// Whether address lies inside any section of the module.
bool ModuleHolds(const ObjectModule& module, uint32_t address);

// Answers of CallModule when an entry cannot run.
constexpr int MODULE_NOT_LINKED = -1;
constexpr int MODULE_NO_DETECT = 2;
constexpr int MODULE_NO_CURE = 4;

// Links the module image[0..size) into module (an empty or freed module) against host.
// Events: EV_YIELD, EV_LINK_MODULE (source name), EV_SYMBOL_ERROR (unresolved name, or the fault of a
// damaged module), EV_DUP_PUBLIC (from the table), EV_FIXUP_ERROR (unsupported type or a relocation
// outside its section or symbol table); always EV_LOAD_DONE at the end.
// Returns: the linked flag, 1 or 0. A module that fails holds no memory and no publics.
int LinkModule(ObjectModule& module, const uint8_t* image, size_t size, LinkHost& host);

// Calls an entry: which 0 the detect entry, 1 the cure entry. Sends EV_YIELD first.
// Returns: the entry's result; MODULE_NOT_LINKED (-1) for an unlinked or switched-off module; MODULE_NO_DETECT (2)
// or MODULE_NO_CURE (4) when the entry is missing.
int CallModule(ObjectModule& module, int which);

// Frees the sections, removes the publics the module defined, clears its entries and linked flag.
void FreeModule(ObjectModule& module);
