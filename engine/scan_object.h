// The record that describes one scanned object and carries the engine's results, with its Mode and RFlags bits.
#pragma once
#include <cstddef>
#include <cstdint>

struct CachedFile;

static_assert(sizeof(void*) == 4, "ScanObject carries 32-bit pointers: the engine is built for i386 only");

// Object_Type values; any other value is a kernel fault.
constexpr uint16_t OBJECT_FILE = 0;
constexpr uint16_t OBJECT_MBR = 17;
constexpr uint16_t OBJECT_BOOT = 18;
constexpr uint16_t OBJECT_MEMORY = 32;

// Mode bits: the scan options the front end builds from a location's settings.
constexpr uint32_t MODE_FILE_SELECT = 0x0000000Fu;  // 0 programs, 1 programs by content, 2 all, 3 user masks
constexpr uint32_t FILE_SELECT_SMART = 0, FILE_SELECT_PROGRAMS = 1, FILE_SELECT_ALL = 2, FILE_SELECT_MASKS = 3;
constexpr uint32_t MODE_EXCLUDE = 0x00000010u;
constexpr uint32_t MODE_SKIP_READ = 0x00000100u;
constexpr uint32_t MODE_SFX = 0x00000400u;
constexpr uint32_t MODE_ACTION = 0x0000F000u;
constexpr uint32_t MODE_ACTION_REPORT = 0x1000u, MODE_ACTION_DISINFECT = 0x2000u, MODE_ACTION_DELETE = 0x3000u;
constexpr uint32_t MODE_PACKED = 0x00010000u;
constexpr uint32_t MODE_ARCHIVES = 0x00020000u;
constexpr uint32_t MODE_CODE_ANALYSER = 0x00040000u;
constexpr uint32_t MODE_REDUNDANT = 0x00080000u;
constexpr uint32_t MODE_WARNINGS = 0x00100000u;
constexpr uint32_t MODE_MAIL_BASES = 0x00400000u;
constexpr uint32_t MODE_MAIL_PLAIN = 0x00800000u;
constexpr uint32_t MODE_KEEP_DELETE = 0x04000000u;
constexpr uint32_t MODE_NO_EMBEDDED = 0x08000000u;
constexpr uint32_t MODE_EACH_ENTRY = 0x10000000u;
constexpr uint32_t MODE_WARN_AT_ONCE = 0x20000000u;
constexpr uint32_t MODE_DEBUG_DUMP = 0x40000000u;

// RFlags bits: results, in the same layout as the work-area field _RFlags.
constexpr uint32_t RF_INFECTED = 0x1u;
constexpr uint32_t RF_DISINFECTED = 0x2u;
constexpr uint32_t RF_SUSPICION = 0x4u;
constexpr uint32_t RF_WARNING = 0x8u;
constexpr uint32_t RF_CURE_FAILED = 0x10u;
constexpr uint32_t RF_CORRUPTED = 0x20u;
constexpr uint32_t RF_PROC_ERROR = 0x40u;
constexpr uint32_t RF_NOT_SCANNED = 0x80u;
constexpr uint32_t RF_DELETE = 0x100u;
constexpr uint32_t RF_DELETED = 0x200u;
constexpr uint32_t RF_ENCRYPTED = 0x400u;
constexpr uint32_t RF_PASSWORD = 0x800u;
constexpr uint32_t RF_ARCHIVE_ERROR_13 = 0x2000u;  // meaning set by base code
constexpr uint32_t RF_DISK_FULL = 0x4000u;
constexpr uint32_t RF_IO_ERROR = 0x8000u;
constexpr uint32_t RF_CANT_OPEN = 0x10000u;
constexpr uint32_t RF_ARCHIVE_ERROR_17 = 0x20000u;  // meaning set by base code
constexpr uint32_t RF_INTERFACE_FAULT = 0x100000u;
constexpr uint32_t RF_KERNEL_FAULT = 0x200000u;
constexpr uint32_t RF_SKIPPED_READ = 0x400000u;
constexpr uint32_t RF_DELETE_CHOSEN = 0x800000u;
constexpr uint32_t RF_REPORTED = 0x1000000u;
constexpr uint32_t RF_ARCHIVE = 0x4000000u;
// Bits an archive procedure's stop carries over to its container.
constexpr uint32_t RF_ARCHIVE_ERROR_MASK = 0x2E020u;

constexpr size_t OBJECT_NAME_SIZE = 512;

#pragma pack(push, 1)
// One object handed to ProcessObject; the front end zeroes it before filling it.
struct ScanObject {
  uint8_t Disk;                         // BIOS unit of a sector object; 0 for files
  uint8_t Drive;                        // 0-based DOS drive index
  uint16_t Object_Type;                 // OBJECT_*
  uint32_t Mode;                        // MODE_* bits
  uint32_t RFlags;                      // RF_* bits, filled by the engine
  char Object_Name[OBJECT_NAME_SIZE];   // full path, or display text of a sector or memory object
  const char* Virus_Name;               // names-block entry of the main finding
  const char* Suspicion_Name;           // names-block entry of a code-analyser finding, or "Mail Bomb"
  const char* Warning_Name;             // names-block entry of the heaviest warning record
  uint32_t Attr_Restore;                // 1 when the engine must put the attributes back
  uint32_t Entry_Index;                 // entry being reported with MODE_EACH_ENTRY
  uint32_t Size;                        // directory size in bytes (statistics only)
  const char* Real_Path;                // when set, opened instead of Object_Name
  CachedFile* Open_File;                // when set, an open stream scanned instead (nested objects)
  uint16_t Packed_Level;                // depth of unpacked executables
  uint16_t Archive_Level;               // depth of archive entries
  uint32_t Attributes;                  // DOS attributes read before scanning
};
#pragma pack(pop)

static_assert(offsetof(ScanObject, Disk) == 0, "ScanObject layout");
static_assert(offsetof(ScanObject, Drive) == 1, "ScanObject layout");
static_assert(offsetof(ScanObject, Object_Type) == 2, "ScanObject layout");
static_assert(offsetof(ScanObject, Mode) == 4, "ScanObject layout");
static_assert(offsetof(ScanObject, RFlags) == 8, "ScanObject layout");
static_assert(offsetof(ScanObject, Object_Name) == 12, "ScanObject layout");
static_assert(offsetof(ScanObject, Virus_Name) == 524, "ScanObject layout");
static_assert(offsetof(ScanObject, Suspicion_Name) == 528, "ScanObject layout");
static_assert(offsetof(ScanObject, Warning_Name) == 532, "ScanObject layout");
static_assert(offsetof(ScanObject, Attr_Restore) == 536, "ScanObject layout");
static_assert(offsetof(ScanObject, Entry_Index) == 540, "ScanObject layout");
static_assert(offsetof(ScanObject, Size) == 544, "ScanObject layout");
static_assert(offsetof(ScanObject, Real_Path) == 548, "ScanObject layout");
static_assert(offsetof(ScanObject, Open_File) == 552, "ScanObject layout");
static_assert(offsetof(ScanObject, Packed_Level) == 556, "ScanObject layout");
static_assert(offsetof(ScanObject, Archive_Level) == 558, "ScanObject layout");
static_assert(offsetof(ScanObject, Attributes) == 560, "ScanObject layout");
static_assert(sizeof(ScanObject) == 564, "ScanObject size");
