// The run of the scanner, from localisation to the final results.
#include "scanner/scan_run.h"

#include <string>

#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "scanner/base_loading.h"
#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "scanner/exit_code.h"
#include "scanner/localisation_loading.h"
#include "scanner/report_file.h"
#include "scanner/run_state.h"
#include "scanner/sector_probe.h"
#include "scanner/scan_driver.h"
#include "scanner/self_check.h"
#include "scanner/start_banner.h"
#include "scanner/statistics.h"
#include "scanner/usage_screen.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/program_ini.h"
#include "settings/settings.h"

namespace {


// Ctrl-Break while the scan runs stops it; outside a scan it only clears the break state. A scan
// stopped this way ends with exit code 1 like one cancelled with Esc, so a batch file never takes
// an interrupted scan for a clean one.
void OnBreak() {
  if (gRun.ScanActive == 1) {
    gRun.ScanActive = 0;
    gRun.ExitCode = 1;
    SetStopFlag(1);
    gRun.AbortPending = 1;
  }
}

void WritePendingAbort() {
  if (!gRun.AbortPending) return;
  gRun.AbortPending = 0;
  ConsoleText("\nAbort\n");
}

// The localised messages; an unusable file leaves the built-in texts in force.
void LoadLocalisation() {
  const std::string locFile = gProgramIni.LocFile;
  const std::string path = LocalisationPath(locFile, ProgramDir);
  if (path.empty()) return;
  if (LoadLocalisationFile(path.c_str())) return;
  const std::string error = "Error loading localization file: " + locFile;
  PrintOut("\n%s\n", error.c_str());
}

// What the start-up could not find.
void ShowStartupMessages() {
  if (!(gSettings.MessageMask & OtherMessages)) return;
  if (gRun.StartupStatus & IniNotFound) PrintOut("\n%s\n", LocText(kMsgIniNotFound, "Ini-file isn't found."));
  if (gRun.StartupStatus & ProfileNotFound) PrintOut("\n%s\n", LocText(kMsgProfileNotFound, "Profile isn't found."));
}

// With a failed self-check the user decides. Returns true when the run goes on.
bool ConfirmDamagedProgram() {
  if (gRun.StartupStatus & SelfCheckPassed) return true;
  if (!(gSettings.MessageMask & OtherMessages)) return false;
  const char* damaged = LocText(kMsgSelfDamaged, "ZorDos32.exe has been damaged or infected by unknown virus!");
  const std::string question = std::string(LocText(kMsgCancelScan, "Cancel scan process?")) +
                               LocText(kMsgYesNoSuffix, " (Yes/No)");
  PrintOut("\n%s\n", damaged);
  PrintOut("\n%s", question.c_str());
  ShowQuestionOnTerminal(std::string(damaged) + "\n\n" + question);
  ShowCursor(1);
  const int key = ReadKey();
  // Nobody to answer (no input left, a cron job): a damaged scanner must not scan on its own.
  const bool unanswered = NoteUnanswered(LocText(kMsgNoAnswerYes, "Yes")) != 0;
  ConsoleChar('\r');
  ConsoleChar('\n');
  ShowCursor(0);
  if (unanswered) {
    gRun.ExitCode = 7;
    return false;
  }
  return !IsYesKey(key);
}

// The virus list: the names go to the list file, or to the console when none is named.
void ListVirusNames() {
  FileHandle* file = INVALID_FILE_HANDLE;
  if (!gRun.options.VirusListFile.empty())
    file = FileCreate(gRun.options.VirusListFile.c_str(), ACCESS_WRITE, SHARE_READ, nullptr, CREATE_ALWAYS_FILE, 0,
                      nullptr);
  SetVirusListFile(file);
  SetListNames(1);
  LoadBasesForRun(gProgramIni.BasePath, gProgramIni.SetFile);
  SetListNames(0);
  SetVirusListFile(nullptr);
  if (file != INVALID_FILE_HANDLE) FileClose(file);
}

// Where the self-scan finds the executable: in the program folder, then in the start folder.
bool FindOwnExecutable(std::string& path, uint32_t& size) {
  for (const std::string& folder : {ProgramDir, gRun.StartDir}) {
    if (folder.empty()) continue;
    const char last = folder.back();
    std::string candidate = folder + ((last == '\\' || last == ':') ? "" : "\\") + gRun.ProgramFileName;
    FindData found;
    if (FindFirst(candidate.c_str(), ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM, found)) {
      size = found.size;
      FindClose(found);
      path = candidate;
      return true;
    }
  }
  return false;
}

// The self-scan: the executable is scanned quietly with the first location's settings; an
// infection sets exit code 7 (the event handler does that) and stops the run before the scan.
// Returns: false when the run must stop here: the executable is infected, or the user cancelled
// (Esc and Yes, Ctrl-Break) while it was scanned, which the scan that follows must not undo.
bool ScanOwnExecutable() {
  std::string path;
  uint32_t size = 0;
  if (gRun.ProgramFileName.empty() || !FindOwnExecutable(path, size)) return true;
  const uint8_t savedReport = gSettings.Report;
  const int savedSelfScan = gRun.SelfScan;
  ScanLocation* savedLocation = gSettings.CurrentLocation;
  gSettings.Report = 0;
  gRun.SelfScan = 1;
  gRun.ScanActive = 1;
  gSettings.CurrentLocation = gSettings.Locations;
  ScanFile(path.c_str(), size, BuildMode());
  const bool stopped = gRun.ScanActive == 0;
  gSettings.CurrentLocation = savedLocation;
  gRun.SelfScan = savedSelfScan;
  gSettings.Report = savedReport;
  gRun.ScanActive = 0;
  return !stopped;
}

int SelectedEntryCount() {
  int count = 0;
  for (const ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next)
    for (const LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next)
      if (e->Kind & ENTRY_SELECTED) ++count;
  return count;
}

// The scan and its results.
void ScanAndReport() {
  gRun.ScanIncomplete = 1;
  if (gSettings.RepForEachDisk == 1 && SelectedEntryCount() < 2) gSettings.RepForEachDisk = 0;
  ScanAll();
  EngineRelease();
  WritePendingAbort();
  if (gRun.options.ShowHelp) return;
  if (!ConsolePlainLines()) ConsoleText(("\r" + std::string(ResultNameColumns(), ' ') + "\r").c_str());
  ConsoleText(gRun.ScanIncomplete ? LocText(kMsgScanIncomplete, "Scan process incompleted.\n")
                                  : LocText(kMsgScanCompleted, "Scan process completed.\n"));
  PrintOut("%s", FormatStatistics("\n", 0, ScanElapsed(MillisecondTicks())).c_str());
  if (ReportFailed()) ReportFailureLine();  // said at once, and again where the results are read
}

// Steps 8 and 9: engine, bases, self-scan and scan.
void EngineBasesAndScan() {
  SetEngineEventFunction(EngineEvent);
  if (!EngineCreate()) return;
  InstallSectorLayer();
  if (gRun.options.VirusList) {
    ListVirusNames();
    EngineRelease();
    return;
  }
  if (LoadBasesForRun(gProgramIni.BasePath, gProgramIni.SetFile) != BASES_LOADED) {
    EngineRelease();
    return;
  }
  gRun.StartupStatus |= BasesLoaded;
  if (!ScanOwnExecutable()) {
    EngineRelease();
    return;
  }
  ScanAndReport();
}

}  // namespace

std::string LocalisationPath(const std::string& locFile, const std::string& programDir) {
  if (locFile == "None" || locFile.empty()) return std::string();
  if (FileExists(locFile.c_str())) return locFile;
  // The name part: after the last folder separator, or after the drive's colon.
  const size_t slash = locFile.find_last_of("\\/:");
  return programDir + (slash == std::string::npos ? locFile : locFile.substr(slash + 1));
}

int PerformRun() {
  LoadLocalisation();
  if (gRun.options.ShowHelp) {
    ShowUsageScreen();
    gRun.options.ShowHelp = 0;
    FreeLocalisation();
    return EXIT_NO_SCAN;
  }
  RecordNormalAttribute();
  ShowStartBanner();
  ShowStartupMessages();
  if (!ConfirmDamagedProgram()) {
    FreeLocalisation();
    return gRun.ExitCode;
  }
  SetBreakHandler(OnBreak);
  ShowCursor(0);
  SetStatisticsLabels();
  ClearVirusList();
  EngineBasesAndScan();
  ShowCursor(1);
  SetBreakHandler(nullptr);
  WritePendingAbort();
  FreeLocalisation();
  return gRun.ExitCode;
}
