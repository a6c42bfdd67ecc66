// The one settings record shared by the scanner and the shell: global settings, the chain of scan
// locations with their entry lists, the copy blocks, and the operations that keep them.
//
// Typical use (scanner start-up):
//   SetProgramKind(ProgramKind::Scanner);       // once, before SetDefaults (shell: ProgramKind::Shell)
//   ProgramDir = "C:\\ZOR\\";                    // folder of the executable, with its final "\"
//   ReadProgramIni("qebdos32.ini");              // settings/program_ini.h
//   SetDefaults();
//   ReadProfile(gProgramIni.ProfileName, &banner);  // settings/profile.h
//   ... command line on top ...
//   FreeLocations();                             // at exit
#pragma once
#include <cstdint>
#include <string>

// Which program the shared code runs in; the two differ in one default and in how profiles are
// expanded into entries.
enum class ProgramKind : uint8_t { Scanner = 0, Shell = 1 };

// Drive type codes carried by every entry (ClassifyDrive).
constexpr uint32_t DRIVE_NONE = 0x00;       // a bare drive that does not exist
constexpr uint32_t DRIVE_PATH = 0x20;       // a folder or file path, not a bare drive
constexpr uint32_t DRIVE_FLOPPY = 0x40;     // A: or B: present
constexpr uint32_t DRIVE_LOCAL = 0x50;      // local drive
constexpr uint32_t DRIVE_REMOTE = 0x70;     // network drive
constexpr uint32_t DRIVE_REMOVABLE = 0x80;  // removable drive other than A: and B: (scanner only)

// LocationEntry kind bits.
constexpr uint8_t ENTRY_UNSELECTED = 0x00;  // a drive that exists but is not selected
constexpr uint8_t ENTRY_SELECTED = 0x01;    // selected for scanning
constexpr uint8_t ENTRY_EXCLUDED = 0x02;    // excluded from scanning
constexpr uint8_t ENTRY_MARK = 0x80;        // transient: only while the shell writes a profile

// ShowMask bits: what the report lists.
constexpr uint32_t ShowOk = 1, ShowPack = 2, ShowPassworded = 4, ShowSuspision = 8, ShowWarning = 16,
                   ShowCorrupted = 32, ShowUnknown = 64;
// MessageMask bits.
constexpr uint32_t OtherMessages = 1, RedundantMessage = 2, DeleteAllMessage = 4;

// InfectedAction codes (low nibble of ActionByte).
constexpr uint8_t ACTION_REPORT = 0, ACTION_PROMPT = 1, ACTION_DISINFECT = 2, ACTION_DELETE = 3,
                  ACTION_RENAME = 4;
// High-nibble bits of ActionByte, derived from IfDisinfImpossible.
constexpr uint8_t IMPOSSIBLE_REPORT = 0x10, IMPOSSIBLE_DELETE = 0x20, IMPOSSIBLE_RENAME = 0x40;

// One path of a location's entry list: a drive root ("c:\") or a folder or file.
struct LocationEntry {
  std::string Path;                 // owned copy of the path
  uint32_t DriveType = DRIVE_NONE;  // ClassifyDrive of the path
  uint8_t Kind = 0;                 // ENTRY_* bits
  LocationEntry* Next = nullptr;    // next entry of the same location, or null
};

// A group of drives and folders sharing object-level settings (one [Object] block of a profile).
struct ScanLocation {
  std::string Names;                    // entry list as read from the profile; expanded, then cleared
  LocationEntry* EntryHead = nullptr;   // owned singly linked entry list
  LocationEntry* EntryTail = nullptr;
  uint8_t Memory = 1;
  uint8_t Sectors = 1;
  uint8_t Files = 1;
  uint8_t Packed = 1;
  uint8_t Archives = 1;
  uint8_t SelfExtArchives = 1;          // stored only
  uint8_t MailBases = 1;
  uint8_t MailPlain = 1;
  uint8_t Embedded = 1;
  uint8_t FileMask = 0;                 // 0 smart, 1 programs, 2 all files, 3 UserMask
  std::string UserMask;                 // masks for FileMask 3
  uint8_t ExcludeFiles = 0;             // 1 ExcludeMask applies, 2 ExcludeDir applies
  std::string ExcludeMask = "*.txt *.dbf";
  std::string ExcludeDir;               // scanner: turned into excluded entries after reading
  uint8_t ActionByte = ACTION_PROMPT;   // low nibble InfectedAction, high nibble IMPOSSIBLE_*
  uint8_t BackupInfected = 0;
  uint8_t IfDisinfImpossible = 1;       // 0 report, 1 ask, 2 rename, 3 delete
  uint8_t Warnings = 1;
  uint8_t CodeAnalyser = 1;
  uint8_t RedundantScan = 0;
  uint8_t SubDirectories = 1;
  ScanLocation* Next = nullptr;         // next location of the chain (owned by the chain)
};

// What to do with a copy of an infected, suspicious or corrupted object.
struct ActionWith {
  uint8_t Copy = 0;            // InfectedCopy / SuspiciousCopy / CorruptedCopy
  uint8_t CopyWithPath = 0;
  uint8_t ChangeExt = 0;
  std::string NewExtension;
  std::string Folder;          // InfectedFolder / SuspiciousFolder / CorruptedFolder
};

// The settings of one program run; field names are the profile keys.
struct Settings {
  ScanLocation* Locations = nullptr;   // chain head; never null after SetDefaults
  uint8_t ScanSubDirAtEnd = 0;
  uint8_t ScanRemovable = 1;
  uint8_t ScanAllSectors = 0;
  uint8_t Report = 1;
  std::string ReportFileName;
  std::string JsonFileName;            // JSON lines of the run (a key of our own, option --json=); empty: none
  uint8_t Append = 0;
  uint8_t ReportFileLimit = 0;
  int32_t ReportFileSize = 0;          // KB
  uint8_t ExtReport = 1;
  uint8_t RepForEachDisk = 0;          // scanner 0, shell 1
  uint8_t LongStrings = 0;
  uint8_t LongNames = 0;               // stored only
  uint32_t ShowMask = 126;
  uint8_t UseMemoryFiles = 0;
  int32_t LimitForMemFiles = -1;       // KB, -1 no limit
  int32_t MemFilesMaxSize = -1;        // KB, -1 no limit
  std::string TempPath;                // at most 512 characters
  uint8_t Sound = 0;
  uint8_t UpdateCheck = 0;
  int32_t UpdateInterval = 90;         // days
  uint32_t MessageMask = OtherMessages;
  uint8_t ExitOnBadBases = 1;
  uint8_t UseExtendedExitCode = 0;
  uint8_t Verbose = 0;                 // stored only
  uint8_t Color = 0;
  uint8_t NextDiskPrompt = 1;
  int32_t OpenHandles = 0;             // stored only
  ActionWith Infected;
  ActionWith Suspicious;
  ActionWith Corrupted;
  ScanLocation* CurrentLocation = nullptr;  // location being read, later the one being scanned
  uint8_t ReadStatus = 0;              // 0 ok, 1 out of memory, 4 a value was not recognised
};

// The one settings record of the program.
extern Settings gSettings;
// Folder of the running executable, up to and including its last "\", "/" or ":"; set at start.
extern std::string ProgramDir;
// Folder that was current when the program started (configuration files are looked for there
// last); taken from the current folder at the first lookup when the start-up code leaves it empty.
extern std::string StartFolder;

// Selects scanner or shell behaviour of the shared code (default: scanner). Call before SetDefaults.
void SetProgramKind(ProgramKind kind);
ProgramKind GetProgramKind();

// ActionByte helpers.
inline uint8_t InfectedActionOf(const ScanLocation& loc) { return loc.ActionByte & 0x0F; }
inline void SetInfectedAction(ScanLocation& loc, uint8_t code) {
  loc.ActionByte = static_cast<uint8_t>((loc.ActionByte & 0xF0) | (code & 0x0F));
}
// High-nibble bits for an IfDisinfImpossible code (0 for 1 and unknown codes).
uint8_t DisinfImpossibleBits(uint8_t code);
// The IfDisinfImpossible code the high nibble stands for: 1, 0, 3, 2; -1 for any other combination.
int DisinfImpossibleCode(uint8_t actionByte);
// Keeps the low nibble, replaces the high nibble by DisinfImpossibleBits(loc.IfDisinfImpossible).
void FoldDisinfImpossible(ScanLocation& loc);

// Sets every field to its default with a fresh one-location chain (the old chain is freed).
// Returns 0, or 1 when the first location cannot be allocated (nothing else set).
int SetDefaults();
// With null: allocates a new location. Otherwise frees its Names and entries. Then sets the
// location defaults (the Next link of an existing record is kept). Returns null only when out of memory.
ScanLocation* ResetLocation(ScanLocation* loc);
// Copies every flag, number and mask string of src into dst (not entries, not the link) and refolds
// the high nibble of ActionByte. Returns 1 when dst (or src) is null, else 0.
int CopyLocation(ScanLocation* dst, const ScanLocation* src);
// Links loc after the last location of gSettings' chain (as head when the chain is empty).
void AppendLocation(ScanLocation* loc);
// 1 when both locations have the same settings (masks compared as token sets), else 0.
int LocationsEqual(const ScanLocation* a, const ScanLocation* b);
// Token-set comparison of two mask lists. A null pointer and an empty text are both "not set".
// Returns 0 equal, 1 different, -1 out of memory.
int MaskListsEqual(const char* a, const char* b, const char* separators);
// Frees every entry of a location and empties its list.
void FreeEntries(ScanLocation* loc);
// Frees every location of gSettings' chain with its entries; Locations and CurrentLocation become null.
void FreeLocations();

// Drive type code of a path (DRIVE_*). The shell never reports DRIVE_REMOVABLE.
uint32_t ClassifyDrive(const std::string& path);
// First entry over the whole chain with this drive code whose path equals path (case-insensitive,
// one trailing "\" ignored on each side); *where receives its location. Null when none.
LocationEntry* FindEntry(const std::string& path, uint32_t driveType, ScanLocation** where = nullptr);
// Adds path with kind to loc, or ORs kind into the entry FindEntry finds (nothing when it already
// has a bit of kind). Returns the entry, or null when out of memory.
LocationEntry* AddEntry(ScanLocation* loc, const std::string& path, uint8_t kind);
