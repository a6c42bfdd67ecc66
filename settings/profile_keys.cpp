// Key tables of the two profile layouts.
#include "settings/profile_keys.h"

// Maps profile keys to the settings they fill, as data: a row holds the key text, the form of its
// value and a captureless function that returns the field's address. The reader picks a layout,
// finds the section of a header line, then tries that section's rows in order on each following
// line until one matches. The form decides which type the address is cast to, so a row whose form
// and field disagree still compiles but writes through the wrong type. CopyBlock turns a copy
// number into an ActionWith block; a number other than 1 or 2 gives Infected.
ActionWith& CopyBlock(Settings& s, int copy) {
  return copy == 1 ? s.Suspicious : copy == 2 ? s.Corrupted : s.Infected;
}

// Table rows. LOC_* fill the location being read, SET_* the global record, ACT_* the section's
// ActionWith block; *_RO rows are read but never written.
#define LOC_KEY(name, form) \
  {#name, #name "=", form, 0, [](Settings&, ScanLocation& l, int) -> void* { return &l.name; }, false, true}
// The key text is made from the field's own identifier, so renaming a ScanLocation field also
// renames the key that is looked for in existing profiles.
#define LOC_KEY_RO(name, form) \
  {#name, nullptr, form, 0, [](Settings&, ScanLocation& l, int) -> void* { return &l.name; }, false, true}
// For a key whose text differs from its field: List in the old layout fills Names.
#define LOC_ALIAS_RO(key, name, form) \
  {key, nullptr, form, 0, [](Settings&, ScanLocation& l, int) -> void* { return &l.name; }, false, true}
// The reader does not write through this address: it passes the digit to SetInfectedAction,
// because ActionByte also carries a second value in its high nibble.
#define LOC_ACTION(name) \
  {#name, #name "=", KeyForm::ActionDigit, 0, [](Settings&, ScanLocation& l, int) -> void* { return &l.ActionByte; }, false, true}
// Reading fills a byte of its own; PostProcess calls FoldDisinfImpossible on every location once
// all lines are read, so the order of this key and InfectedAction in the file does not matter.
#define LOC_IMPOSSIBLE(name) \
  {#name, #name "=", KeyForm::DisinfImpossible, 0, \
   [](Settings&, ScanLocation& l, int) -> void* { return &l.IfDisinfImpossible; }, false, true}
#define SET_KEY(name, form) \
  {#name, #name "=", form, 0, [](Settings& s, ScanLocation&, int) -> void* { return &s.name; }, false, false}
#define SET_KEY_RO(name, form) \
  {#name, nullptr, form, 0, [](Settings& s, ScanLocation&, int) -> void* { return &s.name; }, false, false}
// Rows of this kind share one mask field and differ in bit. The read and written texts are given
// apart because their case can differ, as in ShowOk and "ShowOK=".
#define SET_BIT(key, written, field, bit) \
  {key, written, KeyForm::FlagBit, bit, [](Settings& s, ScanLocation&, int) -> void* { return &s.field; }, false, false}
#define SET_BIT_RO(key, field, bit) \
  {key, nullptr, KeyForm::FlagBit, bit, [](Settings& s, ScanLocation&, int) -> void* { return &s.field; }, false, false}
// The block comes from the copy number of the section being read, so the same row text works in
// three sections. key must be a string literal, since "=" is joined to it at compile time.
#define ACT_KEY(key, member, form) \
  {key, key "=", form, 0, [](Settings& s, ScanLocation&, int c) -> void* { return &CopyBlock(s, c).member; }, false, false}
// Ignores the section's copy number and uses the one fixed in the row: SuspiciousFolder with copy
// 1 reaches s.Suspicious.Folder although its section has copy 0.
#define ACT_KEY_OF(key, copy, member, form) \
  {key, nullptr, form, 0, [](Settings& s, ScanLocation&, int) -> void* { return &CopyBlock(s, copy).member; }, false, false}
// The reader parses the value once, then calls field with 0, 1 and 2 to store it in each block.
// ApplyKey does this for the YesNo and String forms only; an empty string leaves all three blocks
// as they were.
#define ACT_KEY_ALL(key, member, form) \
  {key, nullptr, form, 0, [](Settings& s, ScanLocation&, int c) -> void* { return &CopyBlock(s, c).member; }, true, false}

namespace {

constexpr KeyForm YN = KeyForm::YesNo, DG = KeyForm::Digit, NUM = KeyForm::Number, STR = KeyForm::String;

// Each [Object] header after the first starts a new ScanLocation, and these rows fill the latest
// one. Names is only stored here; PostProcess later splits it into entries and empties it.
const ProfileKey kObjectKeys[] = {
    LOC_KEY(Names, STR),        LOC_KEY(Memory, YN),       LOC_KEY(Sectors, YN),     LOC_KEY(Files, YN),
    LOC_KEY(FileMask, DG),      LOC_KEY(UserMask, STR),    LOC_KEY(ExcludeFiles, DG), LOC_KEY(ExcludeMask, STR),
    LOC_KEY(ExcludeDir, STR),   LOC_KEY(Packed, YN),       LOC_KEY(Archives, YN),    LOC_KEY(MailBases, YN),
    LOC_KEY(MailPlain, YN),     LOC_KEY(Embedded, YN),     LOC_ACTION(InfectedAction), LOC_KEY(BackupInfected, YN),
    LOC_IMPOSSIBLE(IfDisinfImpossible), LOC_KEY(Warnings, YN), LOC_KEY(CodeAnalyser, YN), LOC_KEY(RedundantScan, YN),
    LOC_KEY(SubDirectories, YN), LOC_KEY_RO(SelfExtArchives, YN),
};

const ProfileKey kOptionsKeys[] = {
    SET_KEY(ScanRemovable, YN), SET_KEY(ScanSubDirAtEnd, YN), SET_KEY(ScanAllSectors, YN),
};

const ProfileKey kReportKeys[] = {
    SET_KEY(Report, YN),
    SET_KEY(ReportFileName, STR),
    SET_KEY(JsonFileName, STR),
    SET_KEY(Append, YN),
    SET_KEY(ReportFileLimit, YN),
    SET_KEY(ReportFileSize, NUM),
    SET_KEY(ExtReport, YN),
    SET_KEY(RepForEachDisk, YN),
    SET_KEY(LongStrings, YN),
    SET_BIT("ShowOk", "ShowOK=", ShowMask, ShowOk),
    SET_BIT("ShowPack", "ShowPack=", ShowMask, ShowPack),
    SET_BIT("ShowPassworded", "ShowPassworded=", ShowMask, ShowPassworded),
    SET_BIT("ShowSuspision", "ShowSuspision=", ShowMask, ShowSuspision),
    SET_BIT("ShowWarning", "ShowWarning=", ShowMask, ShowWarning),
    SET_BIT("ShowCorrupted", "ShowCorrupted=", ShowMask, ShowCorrupted),
    SET_BIT("ShowUnknown", "ShowUnknown=", ShowMask, ShowUnknown),
    SET_KEY_RO(LongNames, YN),
};

// The first two keys name their block, while the last three are spelled alike in all three action
// sections and are told apart by the section's copy number alone.
const ProfileKey kInfectedKeys[] = {
    ACT_KEY("InfectedCopy", Copy, YN), ACT_KEY("InfectedFolder", Folder, STR), ACT_KEY("CopyWithPath", CopyWithPath, YN),
    ACT_KEY("ChangeExt", ChangeExt, YN), ACT_KEY("NewExtension", NewExtension, STR),
};
const ProfileKey kSuspiciousKeys[] = {
    ACT_KEY("SuspiciousCopy", Copy, YN), ACT_KEY("SuspiciousFolder", Folder, STR),
    ACT_KEY("CopyWithPath", CopyWithPath, YN), ACT_KEY("ChangeExt", ChangeExt, YN),
    ACT_KEY("NewExtension", NewExtension, STR),
};
const ProfileKey kCorruptedKeys[] = {
    ACT_KEY("CorruptedCopy", Copy, YN), ACT_KEY("CorruptedFolder", Folder, STR), ACT_KEY("CopyWithPath", CopyWithPath, YN),
    ACT_KEY("ChangeExt", ChangeExt, YN), ACT_KEY("NewExtension", NewExtension, STR),
};

// ReadLines compares the matched key with the text "TempPath" to run CheckTempPath at once, so
// that name must change in both places.
const ProfileKey kTempFilesKeys[] = {
    SET_KEY(UseMemoryFiles, YN), SET_KEY(LimitForMemFiles, NUM), SET_KEY(MemFilesMaxSize, NUM), SET_KEY(TempPath, STR),
};

const ProfileKey kCustomizeKeys[] = {
    SET_KEY(Sound, YN),
    SET_KEY(UpdateCheck, YN),
    SET_KEY(UpdateInterval, NUM),
    SET_BIT("OtherMessages", "OtherMessages=", MessageMask, OtherMessages),
    SET_BIT("RedundantMessage", "RedundantMessage=", MessageMask, RedundantMessage),
    SET_BIT("DeleteAllMessage", "DeleteAllMessage=", MessageMask, DeleteAllMessage),
    SET_KEY(ExitOnBadBases, YN),
    SET_KEY(UseExtendedExitCode, YN),
    SET_KEY_RO(OpenHandles, NUM),
    SET_KEY_RO(Verbose, YN),
    SET_KEY_RO(Color, YN),
};

// Old layout.
const ProfileKey kOldLocationKeys[] = {
    LOC_ALIAS_RO("List", Names, STR), LOC_KEY_RO(SubDirectories, YN), SET_KEY_RO(ScanSubDirAtEnd, YN),
    SET_KEY_RO(ScanAllSectors, YN),
};
// Old profiles describe a single location: the reader sends every location key of this layout to
// the first ScanLocation.
const ProfileKey kOldObjectsKeys[] = {
    LOC_KEY_RO(Memory, YN),     LOC_KEY_RO(Sectors, YN),      LOC_KEY_RO(Files, YN),       LOC_KEY_RO(Packed, YN),
    LOC_KEY_RO(Archives, YN),   LOC_KEY_RO(SelfExtArchives, YN), LOC_KEY_RO(Embedded, YN), LOC_KEY_RO(MailBases, YN),
    LOC_KEY_RO(MailPlain, YN),  LOC_KEY_RO(FileMask, DG),     LOC_KEY_RO(UserMask, STR),   LOC_KEY_RO(ExcludeFiles, DG),
    LOC_KEY_RO(ExcludeMask, STR), LOC_KEY_RO(ExcludeDir, STR),
};
// One section serves all three ActionWith blocks, so its rows either fix their block or fill all
// of them.
const ProfileKey kOldActionsKeys[] = {
    LOC_ACTION(InfectedAction),
    LOC_KEY_RO(BackupInfected, YN),
    LOC_IMPOSSIBLE(IfDisinfImpossible),
    ACT_KEY_OF("InfectedCopy", 0, Copy, YN),
    ACT_KEY_OF("InfectedFolder", 0, Folder, STR),
    ACT_KEY_OF("SuspiciousCopy", 1, Copy, YN),
    ACT_KEY_OF("SuspiciousFolder", 1, Folder, STR),
    ACT_KEY_OF("CorruptedCopy", 2, Copy, YN),
    ACT_KEY_OF("CorruptedFolder", 2, Folder, STR),
    ACT_KEY_ALL("CopyWithPath", CopyWithPath, YN),
    ACT_KEY_ALL("ChangeExt", ChangeExt, YN),
    ACT_KEY_ALL("NewExtension", NewExtension, STR),
};
// Mixes location keys with global ones, which is why the target is chosen by row and not by
// section. Sound also appears under [Customize] and fills the same byte, so the later recognised
// line in the file wins.
const ProfileKey kOldOptionsKeys[] = {
    SET_KEY_RO(ReportFileSize, NUM),
    LOC_KEY_RO(Warnings, YN),
    LOC_KEY_RO(CodeAnalyser, YN),
    LOC_KEY_RO(RedundantScan, YN),
    SET_BIT_RO("ShowOk", ShowMask, ShowOk),
    SET_BIT_RO("ShowPack", ShowMask, ShowPack),
    SET_BIT_RO("ShowPassworded", ShowMask, ShowPassworded),
    SET_BIT_RO("ShowSuspision", ShowMask, ShowSuspision),
    SET_BIT_RO("ShowWarning", ShowMask, ShowWarning),
    SET_BIT_RO("ShowCorrupted", ShowMask, ShowCorrupted),
    SET_BIT_RO("ShowUnknown", ShowMask, ShowUnknown),
    SET_KEY_RO(Sound, YN),
    SET_KEY_RO(UseMemoryFiles, YN),
    SET_KEY_RO(LimitForMemFiles, NUM),
    SET_KEY_RO(MemFilesMaxSize, NUM),
    SET_KEY_RO(Report, YN),
    SET_KEY_RO(ReportFileName, STR),
    SET_KEY_RO(ExtReport, YN),
    SET_KEY_RO(RepForEachDisk, YN),
    SET_KEY_RO(LongStrings, YN),
    SET_KEY_RO(Append, YN),
    SET_KEY_RO(ReportFileLimit, YN),
    SET_KEY_RO(LongNames, YN),
};
const ProfileKey kOldCustomizeKeys[] = {
    SET_KEY_RO(Sound, YN),
    SET_KEY_RO(NextDiskPrompt, YN),
    SET_KEY_RO(UpdateCheck, YN),
    SET_KEY_RO(UpdateInterval, NUM),
    SET_BIT_RO("OtherMessages", MessageMask, OtherMessages),
    SET_BIT_RO("RedundantMessage", MessageMask, RedundantMessage),
    SET_BIT_RO("DeleteAllMessage", MessageMask, DeleteAllMessage),
    SET_KEY_RO(OpenHandles, NUM),
    SET_KEY_RO(ExitOnBadBases, YN),
    SET_KEY_RO(UseExtendedExitCode, YN),
    SET_KEY_RO(Color, YN),
};
const ProfileKey kOldMonitorKeys[] = {SET_KEY_RO(Color, YN)};

// Takes the array by reference, so N follows the rows as they are added or removed, and passing a
// plain pointer does not compile.
template <size_t N>
constexpr size_t CountOf(const ProfileKey (&)[N]) {
  return N;
}

}  // namespace

// Object must stay at index 0, because ReadLines starts a new location on that index. The count 8
// is repeated there, as is the size of its names array, so a new section needs both changed. Copy
// 0 has no effect in sections whose rows ignore it.
const ProfileSection kCurrentLayout[8] = {
    {"Object]", kObjectKeys, CountOf(kObjectKeys), 0},
    {"Options]", kOptionsKeys, CountOf(kOptionsKeys), 0},
    {"Report]", kReportKeys, CountOf(kReportKeys), 0},
    {"ActionWithInfected]", kInfectedKeys, CountOf(kInfectedKeys), 0},
    {"ActionWithSuspicion]", kSuspiciousKeys, CountOf(kSuspiciousKeys), 1},
    {"ActionWithCorrupted]", kCorruptedKeys, CountOf(kCorruptedKeys), 2},
    {"TempFiles]", kTempFilesKeys, CountOf(kTempFilesKeys), 0},
    {"Customize]", kCustomizeKeys, CountOf(kCustomizeKeys), 0},
};

// ReadLines repeats the count 6. Actions keeps copy 0 because its rows choose their blocks
// themselves.
const ProfileSection kOldLayout[6] = {
    {"Location]", kOldLocationKeys, CountOf(kOldLocationKeys), 0},
    {"Objects]", kOldObjectsKeys, CountOf(kOldObjectsKeys), 0},
    {"Actions]", kOldActionsKeys, CountOf(kOldActionsKeys), 0},
    {"Options]", kOldOptionsKeys, CountOf(kOldOptionsKeys), 0},
    {"Customize]", kOldCustomizeKeys, CountOf(kOldCustomizeKeys), 0},
    {"Monitor]", kOldMonitorKeys, CountOf(kOldMonitorKeys), 0},
};

// Stands apart because kCurrentLayout has no Monitor section and the Color row under Customize has
// no written text; this row supplies "Color=".
const ProfileKey kMonitorColor = SET_KEY(Color, YN);
