// The run: localisation, the usage screen or the banner and start-up messages, the self-check
// question, the break handler, the engine and the bases, the self-scan, the scan and its results.
#pragma once
#include <string>

// Performs the one run of the process on the settings the start-up prepared.
// Returns the exit code: 1 when no scan took place (usage screen, bases not loaded, virus list,
// the self-check question answered Yes or OtherMessages off with a failed check), 7 when the
// scanner's own executable is infected, else the verdict of the scan driver.
int PerformRun();

// The localisation file the run loads for a LocFile value: the value itself when that file exists,
// else the name part of it in programDir. Empty for "None".
std::string LocalisationPath(const std::string& locFile, const std::string& programDir);
