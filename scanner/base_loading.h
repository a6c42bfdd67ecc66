// The hand-over from the start-up to the loader of the antiviral bases.
#pragma once
#include <string>

// Results of LoadBasesForRun.
constexpr int BASES_NOT_LOADED = 0;
constexpr int BASES_LOADED = 1;
constexpr int BASES_GIVEN_UP = 7;   // the bases were not found and the user gave up

// Finds and checks the set file (basePath and setFile from the program INI), has the engine load
// every base it names and reports the outcome; the engine must exist. Sets BasesMissing in
// gRun.BaseStatus when the set file cannot be opened or the user gives up.
// Returns BASES_LOADED, BASES_NOT_LOADED or BASES_GIVEN_UP.
int LoadBasesForRun(const std::string& basePath, const std::string& setFile);
