// The base-loading statistics record the engine fills while loading bases and sends with EV_LOAD_PROGRESS.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int RECORD_TYPE_COUNT = 8;

#pragma pack(push, 1)
// One per engine; zeroed at the start of every LoadBases.
struct BaseLoadStats {
  uint32_t CurrentSize;             // size in bytes of the base being loaded
  uint32_t CurrentRead;             // bytes of it processed so far
  uint32_t RunningTotal;            // bytes of all bases processed and looked ahead
  uint32_t Unused1;
  uint32_t Names;                   // names-block lines not starting with "#", over all bases
  uint32_t Records;                 // records over all bases and types
  const char* CurrentPath;          // base being loaded (empty text before the first)
  const char* SetPath;              // the set file
  uint32_t PerType[RECORD_TYPE_COUNT];  // records per record type
  uint32_t Bases;                   // bases whose header was found
  uint16_t NewestYear;              // date of the newest base
  uint8_t NewestMonth;
  uint8_t NewestDay;
  uint32_t Unused2;
  uint16_t CurrentYear;             // date of the base being loaded
  uint8_t CurrentMonth;
  uint8_t CurrentDay;
  uint32_t Unused3;
};
#pragma pack(pop)

static_assert(offsetof(BaseLoadStats, CurrentSize) == 0, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, Names) == 16, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, CurrentPath) == 24, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, SetPath) == 28, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, PerType) == 32, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, Bases) == 64, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, NewestYear) == 68, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, NewestDay) == 71, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, CurrentYear) == 76, "BaseLoadStats layout");
static_assert(offsetof(BaseLoadStats, CurrentDay) == 79, "BaseLoadStats layout");
static_assert(sizeof(BaseLoadStats) == 84, "BaseLoadStats size");
