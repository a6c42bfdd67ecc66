// The scanner's run state: the switches only the command line sets, the start-up and base-loading
// status bits, and the values that live for the one run a process performs.
#pragma once
#include <cstdint>
#include <string>

// Command-line-only switches; no profile stores them. All start at 0 or empty.
struct RunOptions {
  uint8_t SkipMbrTest = 0;          // /P: do not scan master boot records
  uint8_t SkipBootTest = 0;         // /B: do not scan DOS boot sectors
  uint8_t SkipDialogs = 0;          // /Y: every prompt answers itself
  uint8_t NoAbort = 0;              // /Z: Esc does not offer to cancel
  uint8_t DeleteListAfterScan = 0;  // /@!: delete the list file after the scan
  std::string ListFile;             // /@=: file listing the paths to scan (at most 268 characters)
  uint8_t ShowHelp = 0;             // /?, or nothing to scan: show the usage screen
  uint8_t VirusList = 0;            // /VL: list the virus names instead of scanning
  std::string VirusListFile;        // /VL=: where the list goes; console when empty
  uint8_t AllLocalDisks = 0;        // path argument "*": all local disks selected
  uint8_t StartedToday = 0;         // /D: the daily stamp shows a run today already
};

// StartupStatus bits.
constexpr uint32_t IniLoaded = 0x01, ProfileLoaded = 0x04, BasesLoaded = 0x10, SelfCheckPassed = 0x20,
                   IniNotFound = 0x40, ProfileNotFound = 0x80;
// BaseStatus bits.
constexpr uint32_t BasesMissing = 0x20, BaseDamaged = 0x40;

struct RunState {
  RunOptions options;
  int ExitCode = 1;                 // starts at 1; the scan driver sets 0 and then the verdict
  volatile int ScanActive = 0;      // 1 while a scan runs and nobody cancelled it (Ctrl-Break clears it)
  int SelfScan = 0;                 // 1 while the scanner scans its own executable
  int ScanIncomplete = 0;           // 1 from the start of the scan until the driver ends uncancelled
  uint32_t StartupStatus = 0;
  uint32_t BaseStatus = 0;
  std::string CommandLineText;      // reproduced by the report header, at most 511 characters
  std::string StartDir;             // current drive and folder at start; restored at exit
  std::string ProgramPath;          // the executable checked by the self-check
  std::string ProgramFileName;      // argv[0] after its last "\" (or ":")
  // Set by Ctrl-Break during a scan; "Abort" is written once the scan has stopped, because text
  // written from inside the signal could tear the console output it interrupted.
  volatile int AbortPending = 0;
};

// The one run of this process.
extern RunState gRun;
