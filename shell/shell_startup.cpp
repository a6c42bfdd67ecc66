// Start-up of the shell: arguments, folders, the program INI, the screen check, then the
// application object's run, with the start folder current again at the end.
#include "shell/shell_startup.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "platform/terminal_size.h"
#include "settings/localised_text.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "shell/command_dispatch.h"
#include "shell/shell_app.h"
#include "shell/shell_state.h"

namespace {

// Console text before and after the user interface; "\n" becomes CR LF.
void ShellConsoleText(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') FastConsoleChar('\r');
    FastConsoleChar(*p);
  }
  ConsoleFlush();
}

std::string CurrentDriveAndFolder() {
  std::string folder;
  if (!GetCurrentFolder(GetCurrentDrive(), folder)) return std::string();
  return folder;
}

// An argument that begins with "/" and names an existing host object is a path.
bool HostPathOf(const char* arg, std::string& dosPath) {
  if (!HostToDos(arg, dosPath)) return false;
  return FileExists(dosPath.c_str()) || FolderExists(dosPath.c_str());
}

std::string ProgramFolderOf(const std::string& programPath) {
  if (programPath.size() < 2) return std::string();
  for (size_t i = programPath.size() - 1; i >= 1; --i)
    if (programPath[i] == '\\' || programPath[i] == '/' || programPath[i] == ':') return programPath.substr(0, i + 1);
  return std::string();
}

// The pages are laid out for 80 x 25: a smaller terminal is refused with a message.
bool ScreenIsLargeEnough() {
  int columns = 0, rows = 0;
  if (!TerminalScreenSize(&columns, &rows)) {
    ShellConsoleText("ZorShell needs a terminal: start it in a terminal window of at least 80 x 25.\n");
    return false;
  }
  if (columns >= SHELL_MIN_COLUMNS && rows >= SHELL_MIN_ROWS) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "ZorShell needs a terminal of at least %d columns and %d rows; this one has %d x %d.\n"
                "Make the window larger and start ZorShell again.\n",
                SHELL_MIN_COLUMNS, SHELL_MIN_ROWS, columns, rows);
  ShellConsoleText(text);
  return false;
}

// The localised messages, before any window is built: LocFile as given when that file exists, else
// in the program's folder. "None" loads nothing, as in the scanner (the error line would report a
// failure nobody asked about). A file that loads in neither format leaves the built-in texts.
void LoadShellMessages() {
  const std::string locFile = gProgramIni.LocFile;
  if (locFile.empty() || locFile == "None") return;
  const std::string path = FileExists(locFile.c_str()) ? locFile : ProgramDir + locFile;
  if (LoadMessages(path.c_str(), ProgramKind::Shell)) return;
  ShellConsoleText("\nError loading NLS(*.dlk file with localization message)\n\n");
}

}  // namespace

int ShellMain(int argc, char** argv) {
  PlatformStartup(argc > 0 ? argv[0] : nullptr);
  ParseShellArguments(argc, argv, HostPathOf);
  gShell.StartDir = CurrentDriveAndFolder();
  StartFolder = gShell.StartDir;
  ProgramDir = ProgramFolderOf(ProgramPathDos());
  SetProgramKind(ProgramKind::Shell);
  if (ReadProgramIni("qebdos32.ini") != 0) ShellConsoleText("INI-file is not loaded.\n");
  LoadShellMessages();
  // A scan request without a user interface would hand its caller a profile never written.
  if (!ScreenIsLargeEnough()) return 0;

  if (!ProgramDir.empty()) {
    SetCurrentDrive(ProgramDir[0]);
    ChangeFolder(ProgramDir.c_str());
  }
  {
    TShellApp app(argc, argv, gShell.ShellOptions, gShell.ShellObjects);
    app.exec();
  }
  EnterStartDir();
  FreeLocations();
  return gShell.ScanRequested;
}
