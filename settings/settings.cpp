// The settings record: defaults, the location chain and its entry lists, drive classification.
#include "settings/settings.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "settings/ini_text.h"
#include "settings/settings_platform.h"

// Keeps the single settings record and the linked lists that hang from it: gSettings owns a chain
// of locations, and a location owns its entries. SetDefaults starts the chain, AppendLocation
// lengthens it, and AddEntry classifies a path and links a new entry unless the chain already
// holds that path. Resetting or copying a location uses plain struct assignment, so the entry list
// is freed first and the links are repaired afterwards. Drive and temporary folder queries go
// through SettingsHost, so replacing its table changes their answers.
Settings gSettings;
std::string ProgramDir;
std::string StartFolder;

namespace {

// Kept outside gSettings so that SetDefaults, which replaces the whole record, can still read it.
ProgramKind gProgramKind = ProgramKind::Scanner;

// Separators of the mask lists compared by LocationsEqual.
constexpr const char* kMaskSeparators = ";: ,";
constexpr const char* kDirSeparators = ";: ,*";

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Path without one trailing "\", for entry comparison.
size_t ComparableLength(const std::string& path) {
  size_t n = path.size();
  // Only one backslash goes: "c:\" and "c:" both compare as 2 characters, and a path of just "\"
  // compares as empty.
  if (n > 0 && path[n - 1] == '\\') --n;
  return n;
}

bool SameEntryPath(const std::string& a, const std::string& b) {
  size_t n = ComparableLength(a);
  if (n != ComparableLength(b)) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string DefaultTempFolder() {
  char buffer[513] = {0};
  uint32_t n = SettingsHost().TempFolder(sizeof buffer, buffer);
  // A length of 513 or more cannot have fitted with its terminator, so it is taken as no folder
  // and the result is empty.
  if (n >= sizeof buffer) n = 0;
  return std::string(buffer, n);
}

}  // namespace

void SetProgramKind(ProgramKind kind) { gProgramKind = kind; }
ProgramKind GetProgramKind() { return gProgramKind; }

// The codes and the bits run in different orders: 2 gives 0x40 and 3 gives 0x20. Unknown codes
// share the result 0 with code 1, so DisinfImpossibleCode turns them back into 1.
uint8_t DisinfImpossibleBits(uint8_t code) {
  switch (code) {
    case 0: return IMPOSSIBLE_REPORT;
    case 2: return IMPOSSIBLE_RENAME;
    case 3: return IMPOSSIBLE_DELETE;
    default: return 0;
  }
}

int DisinfImpossibleCode(uint8_t actionByte) {
  switch (actionByte & 0xF0) {
    case 0: return 1;
    case IMPOSSIBLE_REPORT: return 0;
    case IMPOSSIBLE_DELETE: return 3;
    case IMPOSSIBLE_RENAME: return 2;
    default: return -1;
  }
}

void FoldDisinfImpossible(ScanLocation& loc) {
  // An ActionByte of 0x21 with IfDisinfImpossible 2 becomes 0x01 | 0x40 = 0x41.
  loc.ActionByte = static_cast<uint8_t>((loc.ActionByte & 0x0F) | DisinfImpossibleBits(loc.IfDisinfImpossible));
}

void FreeEntries(ScanLocation* loc) {
  if (!loc) return;
  for (LocationEntry* e = loc->EntryHead; e;) {
    // The link has to be read before the delete, since it lives inside the entry.
    LocationEntry* next = e->Next;
    delete e;
    e = next;
  }
  loc->EntryHead = loc->EntryTail = nullptr;
}

void FreeLocations() {
  for (ScanLocation* loc = gSettings.Locations; loc;) {
    ScanLocation* next = loc->Next;
    FreeEntries(loc);
    delete loc;
    loc = next;
  }
  // Clearing both pointers leaves none into the deleted chain and makes a second call do nothing.
  gSettings.Locations = nullptr;
  gSettings.CurrentLocation = nullptr;
}

ScanLocation* ResetLocation(ScanLocation* loc) {
  if (!loc) {
    loc = new (std::nothrow) ScanLocation();
    if (!loc) return nullptr;
  } else {
    // The assignment below nulls the entry pointers, so entries still linked at that point would
    // leak.
    FreeEntries(loc);
  }
  ScanLocation* keepNext = loc->Next;
  *loc = ScanLocation();  // the defaults are the member initialisers
  loc->Next = keepNext;
  return loc;
}

// Returns 0, or 1 when the first location cannot be allocated.
int SetDefaults() {
  // Allocated before anything is freed, so a failure leaves the previous record and chain
  // untouched.
  ScanLocation* first = ResetLocation(nullptr);
  if (!first) return 1;
  // Has to come before the record is replaced, which would drop the link to the old chain.
  FreeLocations();
  gSettings = Settings();
  gSettings.Locations = first;
  gSettings.CurrentLocation = first;
  gSettings.ReportFileName = "zordos32.rep";
  gSettings.RepForEachDisk = gProgramKind == ProgramKind::Shell ? 1 : 0;
  gSettings.TempPath = DefaultTempFolder();
  gSettings.Infected.Folder = "Infected";
  gSettings.Suspicious.Folder = "Suspic";
  gSettings.Corrupted.Folder = "Corrupt";
  return 0;
}

// Returns 1 when dst or src is null, else 0.
int CopyLocation(ScanLocation* dst, const ScanLocation* src) {
  if (!dst || !src) return 1;
  // Without this test, copying a location onto itself would free its own entries.
  if (dst == src) return 0;
  FreeEntries(dst);
  ScanLocation* keepNext = dst->Next;
  *dst = *src;  // flags, numbers and the mask strings
  dst->Names.clear();
  // After the assignment dst points at the entries of src. Without this reset both locations would
  // own them, and freeing both would delete each entry twice.
  dst->EntryHead = dst->EntryTail = nullptr;
  dst->Next = keepNext;
  FoldDisinfImpossible(*dst);
  return 0;
}

// The chain takes ownership: FreeLocations deletes loc later, so it must come from new, as
// ResetLocation(nullptr) provides.
void AppendLocation(ScanLocation* loc) {
  assert(loc);
  loc->Next = nullptr;
  if (!gSettings.Locations) {
    gSettings.Locations = loc;
    return;
  }
  ScanLocation* last = gSettings.Locations;
  while (last->Next) last = last->Next;
  assert(last != loc);  // linking a location twice would make the chain a loop
  last->Next = loc;
}

int MaskListsEqual(const char* a, const char* b, const char* separators) {
  bool aSet = a && *a, bSet = b && *b;
  if (!aSet && !bSet) return 0;
  if (aSet != bSet) return 1;
  std::vector<std::string> ta, tb;
  try {
    ta = SplitTokens(a, separators);
    tb = SplitTokens(b, separators);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Repeats count here but not in the set tests below: "a a" differs from "a", while "a a b" and
  // "a b b" have 3 tokens each and compare as equal.
  if (ta.size() != tb.size()) return 1;
  // Both directions: "a a" and "a b" must differ, or merging would lose the mask "b".
  auto allFoundIn = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
    for (const std::string& t : x) {
      bool found = false;
      for (const std::string& u : y)
        if (t == u) { found = true; break; }
      if (!found) return false;
    }
    return true;
  };
  return allFoundIn(ta, tb) && allFoundIn(tb, ta) ? 0 : 1;
}

int LocationsEqual(const ScanLocation* a, const ScanLocation* b) {
  if (!a || !b) return 0;
  bool same = a->Memory == b->Memory && a->Sectors == b->Sectors && a->Files == b->Files &&
              a->Packed == b->Packed && a->Archives == b->Archives && a->SelfExtArchives == b->SelfExtArchives &&
              a->MailBases == b->MailBases && a->MailPlain == b->MailPlain && a->Embedded == b->Embedded &&
              a->FileMask == b->FileMask && a->ExcludeFiles == b->ExcludeFiles && a->ActionByte == b->ActionByte &&
              a->BackupInfected == b->BackupInfected && a->IfDisinfImpossible == b->IfDisinfImpossible &&
              a->Warnings == b->Warnings && a->CodeAnalyser == b->CodeAnalyser &&
              a->RedundantScan == b->RedundantScan && a->SubDirectories == b->SubDirectories;
  if (!same) return 0;
  // Only a result of 0 passes, so running out of memory in a comparison makes the locations count
  // as different.
  return MaskListsEqual(a->UserMask.c_str(), b->UserMask.c_str(), kMaskSeparators) == 0 &&
         MaskListsEqual(a->ExcludeMask.c_str(), b->ExcludeMask.c_str(), kMaskSeparators) == 0 &&
         MaskListsEqual(a->ExcludeDir.c_str(), b->ExcludeDir.c_str(), kDirSeparators) == 0;
}

uint32_t ClassifyDrive(const std::string& path) {
  // "c:" and "c:\" are bare drives; "c:\x" has 4 characters and is classified as a path without
  // asking the host.
  bool bareDrive = path.size() >= 2 && path.size() <= 3 && path[1] == ':' && (path.size() == 2 || path[2] == '\\');
  if (!bareDrive) return DRIVE_PATH;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter < 'A' || letter > 'Z') return DRIVE_NONE;
  uint32_t code = SettingsHost().DriveCode(letter);
  // For these two letters the host's code only tells whether the drive exists; its type is
  // ignored.
  if (letter == 'A' || letter == 'B') return code == DRIVE_NONE ? DRIVE_NONE : DRIVE_FLOPPY;
  // The shell does not tell removable drives apart from local ones.
  if (code == DRIVE_REMOVABLE && gProgramKind == ProgramKind::Shell) code = DRIVE_LOCAL;
  return code;
}

LocationEntry* FindEntry(const std::string& path, uint32_t driveType, ScanLocation** where) {
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (e->DriveType == driveType && SameEntryPath(e->Path, path)) {
        if (where) *where = loc;
        return e;
      }
  if (where) *where = nullptr;
  return nullptr;
}

LocationEntry* AddEntry(ScanLocation* loc, const std::string& path, uint8_t kind) {
  assert(loc);
  uint32_t code = ClassifyDrive(path);
  // The search covers the whole chain, so the entry found may belong to another location. The kind
  // is then merged there and loc gains nothing: 0x01 with 0x02 becomes 0x03.
  if (LocationEntry* found = FindEntry(path, code)) {
    if ((found->Kind & kind) == 0) found->Kind |= kind;
    return found;
  }
  LocationEntry* entry = new (std::nothrow) LocationEntry();
  if (!entry) return nullptr;
  // Copying the path can throw. The entry is not linked yet, so deleting it is enough to leave the
  // list unchanged.
  try {
    entry->Path = path;
  } catch (const std::bad_alloc&) {
    delete entry;
    return nullptr;
  }
  entry->DriveType = code;
  entry->Kind = kind;
  // Appending at the tail keeps the order of addition without walking the list; a null tail means
  // the list is empty and the head must be set too.
  if (loc->EntryTail) loc->EntryTail->Next = entry;
  else loc->EntryHead = entry;
  loc->EntryTail = entry;
  return entry;
}
