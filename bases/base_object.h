// The in-memory base object: everything one loaded base file holds (records per type, the file
// index, the names block, the object modules per type), and its unload.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bases/base_format.h"
#include "bases/base_layout.h"

struct ObjectModule;  // one relocatable object module (the linker defines it)
struct Engine;

// What the base needs from its owner to unload: events and freeing its modules.
class BaseOwner {
 public:
  virtual ~BaseOwner() = default;
  // Sends one event to the front end; returns its answer.
  virtual int Event(int code, void* arg) = 0;
  // Frees one module: its sections and the publics it defined.
  virtual void FreeModule(ObjectModule* module) = 0;
};

// One loaded base file. Record name fields hold pointers into `names` once the reader is done
// (offsets on a 64-bit host, where a pointer does not fit the 32-bit field; see RecordName).
struct Base {
  zorbase::ByteBuffer fileIndex;   // 10 bytes per file record (FileIndexEntry), in record order
  zorbase::ByteBuffer names;       // prepared names block: LF in front, lines ended by zero bytes
  uint32_t namesCount = 0;         // lines in the names block
  Engine* engine = nullptr;        // the owning engine
  uint32_t valid = 0;              // 1 when the eight module lists exist
  std::string path;                // path of the file (empty until set)
  std::vector<ObjectModule*> modules[zorbase::kRecordTypeCount];  // modules per record type
  zorbase::ByteBuffer records[zorbase::kRecordTypeCount];          // decoded records per type
  uint32_t recordCounts[zorbase::kRecordTypeCount] = {};          // records per type

  // Typed view of record i of a type; the caller keeps i below recordCounts[type].
  template <typename R>
  const R* Record(int type, uint32_t i) const {
    return reinterpret_cast<const R*>(records[type].data.get()) + i;
  }
  const zorbase::FileIndexEntry* FileIndex() const {
    return reinterpret_cast<const zorbase::FileIndexEntry*>(fileIndex.data.get());
  }
  // Display line a record name field refers to (the zero-terminated line in `names`), or null.
  const char* RecordName(uint32_t nameField) const;
};

// Creates an empty base object (valid set). Returns null when out of memory.
Base* CreateBase(Engine* engine);

// Unloads a base: per record type an EV_YIELD, its records, then each of its modules through the
// owner; the file index and names; then EV_LOAD_DONE; finally the object itself. Null is ignored.
void FreeBase(Base* base, BaseOwner& owner);
