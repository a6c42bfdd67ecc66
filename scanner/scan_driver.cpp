// The scan driver: preparation and confirmations, memory, sectors, exclusion and user masks, the list
// file, the entries of every location with their passes, and the verdict.
#include "scanner/scan_driver.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scan_object.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/disk_images.h"
#include "platform/drives.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/file_options.h"
#include "platform/memory_files.h"
#include "platform/whole_file.h"
#include "platform/memory_image.h"
#include "platform/pseudo_files.h"
#include "scanner/actions.h"
#include "scanner/console_output.h"
#include "scanner/folder_walk.h"
#include "scanner/list_file.h"
#include "scanner/json_lines.h"
#include "scanner/report_file.h"
#include "scanner/run_state.h"
#include "scanner/sector_probe.h"
#include "scanner/statistics.h"
#include "scanner/text_format.h"
#include "scanner/unscanned_object.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

uint32_t gTopLevelPathLength = 0;

namespace {

constexpr int kMaxBiosDisks = 16;       // hard disk units 80h .. 8Fh are looked for
constexpr size_t kMaxUserMaskToken = 12; // longer user masks cannot be 8.3 masks and are dropped
// The platform answers as MS-DOS 7.10 does, which reads removable boot sectors itself.
constexpr bool kDosAtLeast710 = true;

bool memoryScanned = false;  // memory is scanned at most once per run

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits text at ";", "," and blanks; empty tokens vanish.
std::vector<std::string> SplitMasks(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == ';' || c == ',' || c == ' ' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

bool HasSelectedEntry(const ScanLocation* loc) {
  for (const LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next) {
    if (e->Kind & ENTRY_SELECTED) return true;
  }
  return false;
}

bool IsDriveRoot(const std::string& path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

bool PathExists(const std::string& path) { return FolderExists(path.c_str()) || FileExists(path.c_str()); }

// A name part that holds a wildcard, a list separator or braces is a file mask ("*.COM", "{A.COM B.COM}");
// any other name of a path that does not exist is a missing file, never a mask that matches nothing.
bool IsMaskName(const std::string& name) { return name.find_first_of("*?{}; ,") != std::string::npos; }

// A Yes/No confirmation; true only for Yes.
bool Confirm(unsigned number, const char* text) {
  return Ask(LocText(number, text), ASK_YES_NO, gRun.options.SkipDialogs) == ANSWER_YES;
}

// "Insert next floppy disk..." is never answered by /Y: a diskette change needs a person.
bool AskNextFloppy() {
  return Ask(LocText(kMsgInsertNextFloppy, "Insert next floppy disk..."), ASK_OK_CANCEL, 0) == ANSWER_OK;
}

void Notice(unsigned number, const char* text) {
  SendEvent(EV_NOTICE, const_cast<char*>(LocText(number, text)));
}

int ProcessSectorObject(uint16_t type, uint8_t disk, uint8_t drive, const std::string& name, uint32_t mode) {
  ScanObject object;
  std::memset(&object, 0, sizeof object);
  object.Object_Type = type;
  object.Disk = disk;
  object.Drive = drive;
  object.Mode = mode;
  std::snprintf(object.Object_Name, sizeof object.Object_Name, "%s", name.c_str());
  return ProcessObject(&object);
}

// The memory of the DOS machine the program INI names by its image. Without an image there is no memory
// object: nothing claims a scan of memory nobody read. A refused image was asked for and not scanned:
// it says why, and counts as an I/O error like any object that could not be read.
void ScanMemory() {
  for (ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next) {
    if (!loc->Memory) continue;
    memoryScanned = true;
    const std::string name = LocText(kMsgMemory, "Memory");
    if (MemoryImageStatus() == MEMORY_IMAGE_REFUSED) ReportUnscanned(name, MemoryImageRefusal().c_str());
    if (MemoryImageStatus() != MEMORY_IMAGE_LOADED) return;
    gSettings.CurrentLocation = loc;
    ProcessSectorObject(OBJECT_MEMORY, 0, 0, name, BuildMode());
    return;
  }
}

// Boot sectors of the local hard drives named by the location's selected entries.
void ScanLocalBootSectors(const ScanLocation* loc) {
  for (const LocationEntry* e = loc->EntryHead; e != nullptr && gRun.ScanActive; e = e->Next) {
    if (!(e->Kind & ENTRY_SELECTED) || e->Path.size() < 2 || e->Path[1] != ':') continue;
    std::string root = std::string(1, e->Path[0]) + ":\\";
    if (ClassifyDrive(root) == DRIVE_LOCAL) ScanBootSector(root.c_str(), DRIVE_LOCAL);
  }
}

// The list file: every line names one file to scan. Returns false when the scan was cancelled.
bool ScanListFile() {
  ScanLocation* loc = gSettings.CurrentLocation;
  const uint8_t savedMask = loc->FileMask;
  loc->FileMask = FILE_SELECT_ALL;
  const uint32_t mode = BuildMode();
  std::string text;
  const WholeFileResult read = ReadWholeFile(gRun.options.ListFile.c_str(), LIST_FILE_SIZE_LIMIT, text);
  if (read != WHOLE_FILE_OK) {
    // Not one of the files it names was scanned: never a silent skip.
    const PathProblem problem = read == WHOLE_FILE_NOT_FOUND ? ReadProblem(gRun.options.ListFile.c_str())
                                : read == WHOLE_FILE_NOT_A_FILE ? PathProblem::NotAFile
                                : read == WHOLE_FILE_TOO_LARGE  ? PathProblem::TooLarge
                                                                : PathProblem::Other;
    ReportUnscanned(gRun.options.ListFile, problem == PathProblem::None ? PathProblem::NotFound : problem);
    loc->FileMask = savedMask;
    return true;
  }

  for (const std::string& line : ListFileLines(text)) {
    if (!gRun.ScanActive) break;
    // One search names the entry, its size and whether it is a folder; what it does not list as that
    // entry (a drive root, a name ending in a separator, a link to a folder) is asked about as a folder.
    uint32_t fileSize = 0;
    bool isFolder = false;
    FindData found{};  // closed below whether or not a search started
    const bool namesEntry = line.find_last_of("\\/:") != line.size() - 1;
    if (namesEntry && FindFirst(line.c_str(), ATTR_LIST_ALL, found)) {
      fileSize = found.size;
      isFolder = (found.attributes & ATTR_DIRECTORY) != 0;
    } else {
      isFolder = FolderExists(line.c_str());
    }
    // The line names the file exactly as written; the platform resolves its spelling as for any path.
    // The search stays open while the file is scanned: what it found answers the scan's first questions.
    if (isFolder) {
    } else if (line.size() >= OBJECT_NAME_SIZE) {
      ReportUnscanned(line, PathProblem::TooLong);  // the engine cannot name it
    } else {
      ScanFile(line.c_str(), fileSize, mode);
    }
    FindClose(found);
  }
  // A cancelled scan keeps the list: it still names the files that were not scanned.
  if (gRun.options.DeleteListAfterScan && gRun.ScanActive) FileDelete(gRun.options.ListFile.c_str());
  loc->FileMask = savedMask;
  return gRun.ScanActive != 0;
}

void SetLocationExcludeMasks(const ScanLocation* loc) {
  SetExcludeMasks(nullptr);
  if (loc->ExcludeFiles != 1 && loc->ExcludeFiles != 3) return;
  for (const std::string& token : SplitMasks(loc->ExcludeMask)) SetExcludeMasks(Upper(token).c_str());
}

// What the walk met and left out: the mount points of pseudo file systems (views of the running system,
// not stored data; naming such a folder scans it) and devices, pipes and sockets. Named, not counted.
void ReportLeftOutEntries() {
  for (const LeftOutEntry& entry : TakeLeftOutEntries())
    ReportLeftOut(entry.dosPath, entry.kind == LeftOutKind::PseudoMount
                                     ? LocText(kMsgPseudoMountLeftOut, "pseudo file system, left out.")
                                     : LocText(kMsgSpecialFileLeftOut, "no file, left out."));
}

// The DOS drive number (0 = A:) of a path that starts with a drive letter.
uint8_t DriveIndex(const std::string& path) {
  return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(path[0])) - 'A');
}

// Size of a file from its directory entry (0 when it cannot be listed).
uint32_t DirectorySize(const std::string& path) {
  FindData found;
  uint32_t size = 0;
  if (FindFirst(path.c_str(), ATTR_LIST_ALL, found)) size = found.size;
  FindClose(found);
  return size;
}

// One selected entry of the current location. Returns false when the scan was cancelled.
bool ScanEntry(LocationEntry* entry) {
  ScanLocation* loc = gSettings.CurrentLocation;
  if (entry->Path.size() == 2 && entry->Path[1] == ':') entry->Path += '\\';
  ConsoleText(LocText(kMsgCurrentObject, "\rCurrent object:\t"));
  ColorText((EscapeControls(entry->Path) + "\n").c_str(), NormalAttribute());

  // The target: the path itself, or its folder with the name part taken as a file mask.
  std::string target = entry->Path;
  if (!PathExists(target)) {
    size_t cut = target.find_last_of('\\');
    if (cut == std::string::npos) cut = target.find_last_of(':');
    const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    std::string name = target.substr(nameStart);
    if (!name.empty() && !IsMaskName(name)) {
      const PathProblem problem = ReadProblem(target.c_str());
      ReportUnscanned(entry->Path, problem == PathProblem::None ? PathProblem::NotFound : problem);
      return true;
    }
    if (!name.empty()) {
      if (name.size() >= 2 && name.front() == '{' && name.back() == '}') name = name.substr(1, name.size() - 2);
      loc->UserMask = name;
      loc->FileMask = FILE_SELECT_MASKS;
    }
    target = target.substr(0, nameStart);
    if (target.empty()) {
      GetCurrentFolder(GetCurrentDrive(), target);
    }
    if (target.size() == 2 && target[1] == ':') {
      target += '\\';
    } else if (!IsDriveRoot(target) && !target.empty() && target.back() == '\\') {
      target.pop_back();
    }
    if (loc->FileMask == FILE_SELECT_MASKS && !loc->UserMask.empty()) {
      PrintStream("I think you want to scan files with mask %s in directory %s\n", loc->UserMask.c_str(),
                  target.c_str());
    }
  }

  const uint32_t driveType = ClassifyDrive(target);
  const uint32_t mode = BuildMode();
  if (loc->FileMask == FILE_SELECT_MASKS) {
    SetUserMasks(nullptr);
    for (const std::string& token : SplitMasks(Upper(loc->UserMask))) {
      if (token.size() <= kMaxUserMaskToken) SetUserMasks(token.c_str());
    }
  }
  if (target.size() == 2 && target[1] == ':') target += '\\';

  // A drive whose image could not be opened does not exist: the reason is said rather than "not found.".
  if (IsDriveRoot(target) && DriveImageProblem(target[0]) != PathProblem::None) {
    ReportUnscanned(target, DriveImageProblem(target[0]));
    return true;
  }
  // A drive served from an image whose file system cannot be read has no diskette to change: its boot
  // sector is still scanned, and its files are said not to be.
  if (IsDriveRoot(target) && !PathExists(target) && DosDriveHasSectors(DriveIndex(target))) {
    if (loc->Sectors && !gRun.options.SkipBootTest &&
        (driveType == DRIVE_FLOPPY || (driveType == DRIVE_REMOVABLE && !kDosAtLeast710)))
      ScanBootSector(target.c_str(), driveType);
    if (loc->Files && gRun.ScanActive) ReportUnscanned(target, LocText(kMsgNoFileSystem, "file system cannot be read."));
    return gRun.ScanActive != 0;
  }
  // Wait for media: only a floppy drive root may get its diskette now.
  while (!PathExists(target)) {
    const bool floppyRoot = IsDriveRoot(target) && driveType == DRIVE_FLOPPY;
    if (floppyRoot && gSettings.ScanRemovable && !gRun.options.AllLocalDisks) {
      if (!AskNextFloppy()) return true;  // the user chose to skip the drive
      continue;
    }
    // A drive without a diskette the user was not asked about is skipped as it always was.
    if (!floppyRoot) ReportUnscanned(target, PathProblem::NotFound);
    return true;
  }

  if (FolderExists(target.c_str())) {
    const bool root = IsDriveRoot(target);
    for (;;) {
      if (loc->Sectors && target[1] == ':' && !gRun.options.SkipBootTest && gRun.ScanActive) {
        if (driveType == DRIVE_FLOPPY || (driveType == DRIVE_REMOVABLE && !kDosAtLeast710)) {
          ScanBootSector(target.c_str(), driveType);
        }
      }
      if (!gRun.ScanActive) return false;
      if (!loc->Files) return true;
      if (!root || SetCurrentDrive(target[0])) {
        ResetDriveValues(MillisecondTicks());
        TakeLeftOutEntries();  // only what this walk leaves out is named after it
        WalkFolder(target, mode);
        ReportLeftOutEntries();
        if (gSettings.RepForEachDisk) ReportDriveSection(target.c_str());
      }
      if (!gRun.ScanActive) return false;
      if (!(root && driveType == DRIVE_FLOPPY && gSettings.NextDiskPrompt && !gRun.options.AllLocalDisks)) break;
      if (!AskNextFloppy()) break;
    }
  } else if (gRun.ScanActive) {
    ScanFile(target.c_str(), DirectorySize(target), mode);
  }
  return gRun.ScanActive != 0;
}

// The entries of the current location, in list order. Returns false when the scan was cancelled.
bool ScanEntries() {
  ScanLocation* loc = gSettings.CurrentLocation;
  const char savedDrive = GetCurrentDrive();
  std::string savedFolder;
  GetCurrentFolder(savedDrive, savedFolder);
  bool goOn = true;
  for (LocationEntry* e = loc->EntryHead; e != nullptr && gRun.ScanActive; e = e->Next) {
    if (!(e->Kind & ENTRY_SELECTED)) continue;
    const uint8_t savedMask = loc->FileMask;
    goOn = ScanEntry(e);
    e->Kind = ENTRY_UNSELECTED;  // done: a second pass over the chain finds nothing selected
    loc->FileMask = savedMask;
    if (!goOn) break;
  }
  SetCurrentDrive(savedDrive);
  ChangeFolder(savedFolder.c_str());
  return goOn && gRun.ScanActive;
}

void Verdict() {
  // A cancelled scan (Esc, Ctrl-C, SIGTERM, SIGHUP, the stop key of a prompt) ends with 1 whatever it
  // found before: a batch file must never take an interrupted scan for a finished one.
  const bool cancelled = gRun.ScanActive == 0;
  if (ReportFailed()) CountStatistic(STAT_IO_ERRORS);
  gRun.ExitCode = VerdictFromTotals(gRun.ExitCode);
  if (gRun.ScanActive) gRun.ScanIncomplete = 0;
  gRun.ScanActive = 0;
  const bool failedBefore = ReportFailed() != 0;
  CloseReport();
  if (!failedBefore && ReportFailed() && gRun.ExitCode == 0) gRun.ExitCode = 8;  // the final block was lost
  if (cancelled) gRun.ExitCode = 1;
  CloseJsonLines(gRun.ExitCode);
}

}  // namespace

int VerdictFromTotals(int code) {
  if (StatTotal(SLOT_CORRUPTED) != 0 || StatTotal(SLOT_IO_ERRORS) != 0) code = 8;
  if (StatTotal(SLOT_SUSPICIOUS) != 0) code = 3;
  if (StatTotal(SLOT_WARNINGS) != 0) code = 2;
  const uint32_t bodies = StatTotal(SLOT_VIRUS_BODIES);
  if (bodies != 0) {
    if (bodies == StatTotal(SLOT_DISINFECTED)) code = 5;
    else if (bodies == StatTotal(SLOT_DELETED)) code = 6;
    else code = 4;
  }
  return code;
}

uint32_t BuildMode() {
  const ScanLocation* loc = gSettings.CurrentLocation;
  if (loc == nullptr) return 0;
  uint32_t mode = 0;
  if (loc->FileMask >= 1 && loc->FileMask <= 3) mode |= loc->FileMask;
  if (loc->ExcludeFiles == 1 || loc->ExcludeFiles == 3) mode |= MODE_EXCLUDE;
  if (loc->Packed) mode |= MODE_PACKED;
  if (loc->Archives) mode |= MODE_ARCHIVES;
  if (loc->CodeAnalyser) mode |= MODE_CODE_ANALYSER;
  if (loc->RedundantScan) mode |= MODE_REDUNDANT;
  if (loc->Warnings) mode |= MODE_WARNINGS;
  if (loc->MailBases) mode |= MODE_MAIL_BASES;
  if (loc->MailPlain) mode |= MODE_MAIL_PLAIN;
  if (!loc->Embedded) mode |= MODE_NO_EMBEDDED;
  // Deleting infected objects deletes an archive that holds one, rather than rebuilding it without it.
  if (InfectedActionOf(*loc) == ACTION_DELETE) mode |= MODE_KEEP_DELETE;
  return mode;
}

int ScanFile(const char* path, uint32_t size, uint32_t mode) {
  ScanObject object;
  std::memset(&object, 0, sizeof object);
  object.Object_Type = OBJECT_FILE;
  object.Mode = mode;
  object.Size = size;
  std::snprintf(object.Object_Name, sizeof object.Object_Name, "%s", path);

  // Large files unpack into temporary files on disk rather than into memory.
  PlatformFileOptions options = GetPlatformFileOptions();
  const bool savedMemoryFiles = options.useMemoryFiles;
  const int32_t limit = gSettings.LimitForMemFiles;
  if (limit != -1 && static_cast<uint64_t>(size) > static_cast<uint64_t>(limit) * 1024u) {
    options.useMemoryFiles = false;
    SetPlatformFileOptions(options);
  }
  gTopLevelPathLength = static_cast<uint32_t>(std::strlen(object.Object_Name));
  TakeReadWouldBlock();  // a mark left by reads outside a file's scan is not this file's
  const int result = ProcessObject(&object);
  gTopLevelPathLength = 0;
  if (options.useMemoryFiles != savedMemoryFiles) {
    options.useMemoryFiles = savedMemoryFiles;
    SetPlatformFileOptions(options);
  }
  ClearMemoryFiles();
  return result;
}

int ScanBootSector(const char* drivePath, uint32_t driveType) {
  if (drivePath == nullptr || std::strlen(drivePath) < 2 || drivePath[1] != ':') return 0;
  if (driveType != DRIVE_FLOPPY && driveType != DRIVE_LOCAL && driveType != DRIVE_REMOVABLE) return 0;
  const uint8_t drive = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(drivePath[0])) - 'A');
  const uint8_t disk = driveType == DRIVE_LOCAL ? 0x80 : drive;
  std::string name = std::string(LocText(kMsgBootSectorOfDrive, "Boot sector of drive ")) + drivePath;
  return ProcessSectorObject(OBJECT_BOOT, disk, drive, name, BuildMode());
}

void ScanMasterBootRecords() {
  uint8_t sector[512];
  for (int n = 0; n < kMaxBiosDisks && gRun.ScanActive; ++n) {
    const uint8_t unit = static_cast<uint8_t>(0x80 + n);
    PathProblem problem = PathProblem::None;
    if (!DiskUnitNamed(unit, problem)) continue;
    char name[OBJECT_NAME_SIZE];
    std::snprintf(name, sizeof name, LocText(kMsgMasterBootRecord, "Master Boot Record of HDD%d"), n + 1);
    // A disk the program INI names and that cannot be read was asked for and not scanned.
    if (problem != PathProblem::None) {
      ReportUnscanned(name, problem);
    } else if (!ProbeBiosDisk(unit, sector)) {
      ReportUnscanned(name, LocText(kMsgIoError, "I/O error."));
    } else {
      ProcessSectorObject(OBJECT_MBR, unit, 2, name, BuildMode() | MODE_EACH_ENTRY);
    }
  }
}

void ScanAll() {
  // Preparation.
  gRun.ScanActive = 1;
  OpenReport();
  OpenJsonLines();
  gRun.ExitCode = 0;

  bool anySelected = false, kindMissing = false, redundant = false, deleteAll = false;
  for (const ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next) {
    if (!HasSelectedEntry(loc)) continue;
    anySelected = true;
    if (!loc->Memory && !loc->Sectors && !loc->Files) kindMissing = true;
    if (loc->RedundantScan) redundant = true;
    if (InfectedActionOf(*loc) == ACTION_DELETE) deleteAll = true;
  }
  if (redundant && (gSettings.MessageMask & RedundantMessage) &&
      !Confirm(kMsgConfirmRedundant,
               "Redundant scan option slow down scan process\n several times, increases false alarm "
               "probability.\nFor details see user Guide.\nStart scan process?")) {
    return;
  }
  if (deleteAll && (gSettings.MessageMask & DeleteAllMessage) &&
      !Confirm(kMsgConfirmDeleteAll, "Are you shure you want to delete all infected objects?")) {
    return;
  }
  if (gRun.options.ListFile.empty() && !anySelected) {
    if (gSettings.MessageMask & OtherMessages) {
      Notice(kMsgNothingToScanFolders, "Nothing to scan.\nYou should select at least one directory to scan.");
    }
    gRun.options.ShowHelp = 1;
    Verdict();
    return;
  }
  if (kindMissing) {
    if (gSettings.MessageMask & OtherMessages) {
      Notice(kMsgNothingToScanKinds, "Nothing to scan.\nYou should select Files and/or Sectors in *.prf file.");
    }
    gRun.options.ShowHelp = 1;
    Verdict();
    return;
  }
  gRun.ScanActive = 1;
  ResetActionAnswers();
  ClearVirusList();
  ResetTotals();
  ResetDriveValues(MillisecondTicks());

  // Memory, once per run.
  if (!memoryScanned) ScanMemory();
  if (!gRun.ScanActive) return Verdict();

  // Locations in chain order.
  for (ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next) {
    gSettings.CurrentLocation = loc;
    if (loc->Sectors) {
      if (!gRun.options.SkipBootTest) ScanLocalBootSectors(loc);
      if (!gRun.ScanActive) return Verdict();
      if (!gRun.options.SkipMbrTest || gSettings.ScanAllSectors) ScanMasterBootRecords();
      if (!gRun.ScanActive) return Verdict();
    }
    SetLocationExcludeMasks(loc);
    if (!gRun.options.ListFile.empty()) {
      if (loc == gSettings.Locations && !ScanListFile()) return Verdict();
      continue;  // with a list file no entry is walked
    }
    if (loc->EntryHead != nullptr && !ScanEntries()) return Verdict();
  }
  Verdict();
}
