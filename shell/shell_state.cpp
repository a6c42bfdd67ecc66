// Shell-wide state and the command-line walk of the start-up.
#include "shell/shell_state.h"

#include <cctype>
#include <cstring>

// Walks the command line once, from left to right, and sorts each argument into gShell: a scan
// request with an optional profile name, a run of other options, or a list of objects. The walk
// starts by replacing gShell with a fresh state, so a caller must store fields such as StartDir
// after it, not before. An option or object that would pass its limit is dropped whole, while a
// long profile name is cut. Later arguments still get their chance, so a short one may fit after a
// long one was dropped.
ShellState gShell;

namespace {

constexpr size_t OPTIONS_LIMIT = 80;
constexpr size_t OBJECTS_LIMIT = 256;
constexpr size_t PROFILE_NAME_LIMIT = 259;  // the name buffer holds 260 bytes with its zero

// Just the first three characters decide, in either case, so "/ss" and "/SS=NAME" both match. The
// tests for a zero character come first and keep the reads inside a short argument such as "/".
bool IsScanOption(const char* arg) {
  return arg[0] == '/' && arg[1] && std::toupper(static_cast<unsigned char>(arg[1])) == 'S' && arg[2] &&
         std::toupper(static_cast<unsigned char>(arg[2])) == 'S';
}

void AppendObject(const std::string& object) {
  // The 2 covers the ';' and a closing zero: 253 characters of old and new text together still
  // fit, 254 do not.
  if (gShell.ShellObjects.size() + object.size() + 2 < OBJECTS_LIMIT) {
    gShell.ShellObjects += object;
    gShell.ShellObjects += ';';
  }
}

}  // namespace

void ParseShellArguments(int argc, const char* const* argv, HostPathArgument hostPath) {
  gShell = ShellState();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    std::string dosPath;
    if (optionsEnded) {
      // Even after "--" a host path is still turned into its DOS form; any other text is taken as
      // it stands, a leading "/" included.
      AppendObject(arg[0] == '/' && hostPath && hostPath(arg, dosPath) ? dosPath : std::string(arg));
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (arg[0] == '/' && hostPath && !IsScanOption(arg) && hostPath(arg, dosPath)) {
      AppendObject(dosPath);
    } else if (IsScanOption(arg)) {
      gShell.ScanRequested = 1;
      // The last scan option wins: "/SS=A" followed by a plain "/SS" leaves the name empty.
      gShell.ScanProfileName.clear();
      // IsScanOption has proved three nonzero characters, so index 3 is at worst the closing zero.
      // The name ends at the next slash: "/SS=WORK/Y" gives "WORK".
      if (arg[3] == '=') {
        const char* name = arg + 4;
        const char* end = std::strchr(name, '/');
        size_t length = end ? static_cast<size_t>(end - name) : std::strlen(name);
        if (length > PROFILE_NAME_LIMIT) length = PROFILE_NAME_LIMIT;
        gShell.ScanProfileName.assign(name, length);
      }
    } else if (arg[0] == '/') {
      // Options are joined without a separator, "/A" and "/B" becoming "/A/B"; the slash that
      // opens each one marks where it starts.
      if (gShell.ShellOptions.size() + std::strlen(arg) + 1 < OPTIONS_LIMIT) gShell.ShellOptions += arg;
    } else {
      AppendObject(arg);
    }
  }
}
