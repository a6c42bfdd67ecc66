// The start-up sequence of ZorDos32: from the arguments to the exit code of the one run.
#pragma once
#include <string>

// Everything the scanner does between being started and ending: collects the command line, reads
// the program INI and the profile, verifies the executable, applies options and paths, performs
// the run (unless the daily stamp says it ran today), and puts the start folder back.
// argv[0] is taken as the host gives it; the executable's own DOS path comes from the platform.
// Returns the exit code: 0-8, with 64 and 128 added under UseExtendedExitCode.
int ScannerMain(int argc, const char* const* argv);

// The folder part of a program path: up to and including its last "\", "/" or ":"; empty without.
std::string ProgramFolderOf(const std::string& programPath);
// The file name of a program path: after its last "\", or after its ":" when it has no "\".
std::string ProgramFileNameOf(const std::string& programPath);

// The start-up steps from the collected arguments to the applied paths, for tests and for
// ScannerMain: reads the INI and the profile, checks the executable and applies options and paths
// on top. argv0Dos is the executable's DOS path. The outcome is in gRun and gSettings. Returns false
// when the command line is refused (an argument too long, a path on no drive); the reason has been
// written to standard output and nothing was read.
bool PrepareSettings(int argc, const char* const* argv, const std::string& argv0Dos);
