// Start of the platform: drive map from the INI beside the executable, current drive and folder from the
// host, and the program's own path in DOS form (as DOS hands argv[0] to a program).
#pragma once
#include <cstdint>
#include <string>

// Name of the program INI that sits beside the executable.
constexpr const char* PROGRAM_INI_NAME = "qebdos32.ini";

// Reads [Drives], [Disks] and [Memory] from the program INI beside the running executable (/proc/self/exe; argv0 is used
// only when that link cannot be read), then sets the current drive and folder from the host's current
// folder (when that lies on no drive: the first mapped drive, at its root). Safe to call again.
void PlatformStartup(const char* argv0);
// True when the host's current folder at start lies on a mapped drive (and so "." names it).
bool HostFolderOnDrive();
// The host's current folder at start, as the host spells it.
const std::string& HostStartFolder();
// Full DOS path of the running executable ("C:\opt\zor\ZorDos32"); empty before PlatformStartup.
const std::string& ProgramPathDos();
// Host path of the running executable; empty before PlatformStartup.
const std::string& ProgramPathHost();
// Modification time of the running executable as local DOS date and time (it is reached by its host
// path, on a drive or not). False when it cannot be read.
bool GetProgramDateStamp(uint16_t& date, uint16_t& time);
// Sets it. False when the file refuses (a read-only install).
bool SetProgramDateStamp(uint16_t date, uint16_t time);
