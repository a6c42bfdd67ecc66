// The start-up sequence of the scanner.
#include "scanner/startup.h"

#include <cstring>

#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/file_options.h"
#include "platform/guarded_call.h"
#include "platform/startup.h"
#include "scanner/command_line.h"
#include "scanner/console_output.h"
#include "scanner/daily_check.h"
#include "scanner/exit_code.h"
#include "scanner/option_table.h"
#include "scanner/path_arguments.h"
#include "scanner/run_state.h"
#include "scanner/scan_run.h"
#include "scanner/self_check.h"
#include "scanner/transfer_buffer.h"
#include "scanner/usage_screen.h"
#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings/program_ini.h"
#include "settings/settings.h"

namespace {

// The executable's DOS path for the daily check, which runs while the arguments are collected.
std::string gDailyCheckPath;

void DailyCheckOfProgram() { RunDailyCheck(gDailyCheckPath.c_str()); }

std::string CurrentDriveAndFolder() {
  std::string folder;
  if (!GetCurrentFolder(GetCurrentDrive(), folder)) return std::string();
  return folder;
}

void RestoreStartFolder(const std::string& startDir) {
  if (startDir.size() < 2 || startDir[1] != ':') return;
  SetCurrentDrive(startDir[0]);
  ChangeFolder(startDir.c_str());
}

// The profile the run reads: the one named on the command line (a path as long as any), else the
// INI's choice.
std::string gProfileName;
std::string gProfilePath;  // where it is read: the default one only from the program's folder

bool IsFullOrRooted(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

// The program INI, with the profile named on the command line (if any) in force.
void ReadIni(const std::string& profileName) {
  std::memset(gProgramIni.ProfileName, 0, sizeof gProgramIni.ProfileName);
  std::strncpy(gProgramIni.ProfileName, profileName.c_str(), sizeof gProgramIni.ProfileName - 1);
  // The program INI is the package's own: only the program's folder is looked in, never the folder
  // the scan starts from, where anybody could plant one.
  const int result = ReadProgramIni((ProgramDir + PROGRAM_INI_NAME).c_str());
  // A budget beyond a day is no budget a person waits for; it also keeps the milliseconds in range.
  const int32_t seconds = gProgramIni.BaseCallSeconds > 86400 ? 86400 : gProgramIni.BaseCallSeconds;
  SetGuardBudget(static_cast<uint32_t>(seconds) * 1000u);
  if (result == READ_OK) gRun.StartupStatus |= IniLoaded;
  if (result == READ_NOT_FOUND) gRun.StartupStatus |= IniNotFound;
  gProfileName = profileName.empty() ? std::string(gProgramIni.ProfileName) : profileName;
  // The default profile (and the INI's DefaultProfile, when relative) come from the program's folder
  // as well; only a profile named on the command line is looked for relative to the current folder.
  gProfilePath = gProfileName;
  if (profileName.empty() && !IsFullOrRooted(gProfileName)) gProfilePath = ProgramDir + gProfileName;
}

// The executable itself when it can be reached, else ZorDos32.exe where configuration
// files are looked for.
std::string FindProgramPath(const std::string& argv0Dos) {
  if (!argv0Dos.empty() && FileExists(argv0Dos.c_str())) return argv0Dos;
  return ResolveConfigPath(PROGRAM_EXE_NAME, nullptr);
}

// The verdict of the integrity check goes into the command-line text the report shows.
void VerifyProgram() {
  if (CheckProgramIntegrity(gRun.ProgramPath) == 0) {
    gRun.StartupStatus |= SelfCheckPassed;
    return;
  }
  char text[128];
  std::snprintf(text, sizeof text, SELF_CHECK_FAILED_TEXT, PROGRAM_EXE_NAME);
  AppendCommandLineText(gRun.CommandLineText, text);
}

// The profile, unless its name is "None".
void ReadProfileOfRun() {
  const std::string name = gProfileName;
  std::string line = "Profile " + name;
  if (name == "None") {
    line += " (procedure disabled)";
    gRun.StartupStatus |= ProfileLoaded;
  } else {
    const uint8_t result = ReadProfile(gProfilePath, &line);
    if (result == READ_OK) {
      gRun.StartupStatus |= ProfileLoaded;
    } else {
      line += " (profile is not loaded)";
      if (result == READ_NOT_FOUND) gRun.StartupStatus |= ProfileNotFound;
    }
  }
  AppendCommandLineText(gRun.CommandLineText, line + "\r\n");
}

// The file layer learns the settings it works with (memory files and the temporary folder).
void ShareFileOptions() {
  PlatformFileOptions options = GetPlatformFileOptions();
  options.useMemoryFiles = gSettings.UseMemoryFiles != 0;
  options.memFilesMaxSize = gSettings.MemFilesMaxSize;
  options.tempPath = gSettings.TempPath;
  SetPlatformFileOptions(options);
}

// The two marker files are only opened; nothing in the scanner depends on them.
void TouchMarker(const char* path) {
  FileHandle* h = FileCreate(path, ACCESS_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (h != INVALID_FILE_HANDLE) FileClose(h);
}

}  // namespace

std::string ProgramFolderOf(const std::string& programPath) {
  const size_t end = programPath.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : programPath.substr(0, end + 1);
}

std::string ProgramFileNameOf(const std::string& programPath) {
  size_t end = programPath.rfind('\\');
  if (end == std::string::npos) end = programPath.rfind(':');
  return end == std::string::npos ? programPath : programPath.substr(end + 1);
}

bool PrepareSettings(int argc, const char* const* argv, const std::string& argv0Dos) {
  CollectedArguments collected;
  gRun.CommandLineText = COMMAND_LINE_TEXT_START;
  gDailyCheckPath = argv0Dos;
  CollectArguments(argc, argv, collected, gRun.CommandLineText, DailyCheckOfProgram);
  if (!collected.refusal.empty()) {
    PrintStream("\n%s\n", collected.refusal.c_str());
    return false;
  }
  gRun.StartDir = CurrentDriveAndFolder();
  StartFolder = gRun.StartDir;
  ProgramDir = ProgramFolderOf(argv0Dos);
  ReadIni(collected.profileName);
  gRun.ProgramPath = FindProgramPath(argv0Dos);
  gRun.ProgramFileName = ProgramFileNameOf(argv0Dos);
  VerifyProgram();
  SetProgramKind(ProgramKind::Scanner);
  SetDefaults();
  ReadProfileOfRun();
  ApplyOptionText(collected.optionText);
  if (collected.jsonGiven) gSettings.JsonFileName = collected.jsonFile;
  ApplyPathText(collected.pathText, gRun.StartDir);
  ShareFileOptions();
  return true;
}

int ScannerMain(int argc, const char* const* argv) {
  PlatformStartup(argc > 0 ? argv[0] : nullptr);
  // The transfer buffer is reserved before anything is read or written: without it the run ends
  // at once, silently.
  if (!ReserveTransferBuffer()) return EXIT_NO_SCAN;
  if (!PrepareSettings(argc, argv, ProgramPathDos())) {
    ReleaseTransferBuffer();
    return EXIT_NO_SCAN;
  }
  if (gRun.options.StartedToday) {
    ConsoleText("ZorDos32 has been already started today.\n");
  } else {
    TouchMarker("C:\\PLWQ_000.NUL");
    gRun.ExitCode = PerformRun();
    TouchMarker("C:\\PLWQ_001.NUL");
  }
  if (gRun.options.ShowHelp) ShowUsageScreen();
  FreeLocations();
  gRun.ExitCode = ExtendedExitCode(gRun.ExitCode, gRun.BaseStatus, gSettings.UseExtendedExitCode);
  gSettings.TempPath.clear();
  if (!IsNtSystem()) ReleaseTransferBuffer();
  RestoreStartFolder(gRun.StartDir);
  return gRun.ExitCode;
}
