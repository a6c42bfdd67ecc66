// The shell-wide state (one of each for the whole run) and the walk over the command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ShellState {
  std::string StartDir;         // current drive and folder when the shell started (DOS form)
  std::string ScanProfileName;  // the /SS= name, at most 259 characters; empty when none
  uint8_t ScanRequested = 0;    // /SS given until construction ends; then 1 after a scan request
  uint8_t SettingsModified = 0; // settings changed since the last load or write
  std::string ShellOptions;     // every other "/" argument, concatenated (below 80 characters)
  std::string ShellObjects;     // every other argument, each followed by ";" (below 256 characters)
  std::string DefaultProfilePath;  // where "Save profile as default" writes: the file the
                                   // DefaultProfile was read from (full DOS path)
};

extern ShellState gShell;

// Tells whether an argument that begins with "/" is a host path (Linux users type Linux paths) and
// gives its DOS form; null treats every such argument as an option.
using HostPathArgument = bool (*)(const char* arg, std::string& dosPath);

// Resets gShell and walks argv[1..argc-1]: /SS[=name], other options, objects. After "--" every
// argument is an object.
void ParseShellArguments(int argc, const char* const* argv, HostPathArgument hostPath = nullptr);

// Marks the settings modified (every press on a cluster, every change of the location list).
inline void MarkSettingsModified() { gShell.SettingsModified = 1; }
