// The program INI file ("qebdos32.ini"): default profile, localisation file, set file, base folder.
//
// Start-up use: copy a /F= profile name (at most 79 characters) into gProgramIni.ProfileName, or
// leave it empty, then call ReadProgramIni("qebdos32.ini"). ProgramDir (settings/settings.h) must
// be set first, so the file is found in the program's folder when started from elsewhere.
#pragma once
#include <cstdint>
#include <string>

struct ProgramIni {
  char ProfileName[80] = {0};   // profile to load; "None" disables loading; DefaultProfile fills it
  char LocFile[80] = {0};       // localisation file; "None" disables localisation
  char SetFile[80] = {0};       // set file of the bases
  std::string BasePath;         // folder of the set file and bases; made absolute against the INI folder
  uint8_t SearchInSubDir = 0;   // stored only
  // [Configuration] BaseCallSeconds: how long one call into base code may run before it is stopped and
  // its module switched off (0: no limit). Default 5.
  int32_t BaseCallSeconds = 5;
};

extern ProgramIni gProgramIni;

// Sets the defaults ("defdos32.prf" when ProfileName is empty, "QEB_LOC.DLL", "QEB.SET", ".") and
// reads the file over them. Returns 0 loaded, 1 out of memory, 2 not found, 3 read or close error;
// the defaults are in force whatever the result.
int ReadProgramIni(const char* fileName);

// Folder in which a relative path given in a file at iniFolder lands: "\X" is taken on the INI's
// drive, anything else below iniFolder; "." and ".." components are folded. Exposed for tests.
std::string ResolveBelowFolder(const std::string& iniFolder, const std::string& relative);
