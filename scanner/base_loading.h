// The front end's base loader: finds and checks the set file, prompts when it is missing, reads the
// vendor key file, has the engine load the bases, prints the outcome and warns about old bases.
#pragma once
#include <cstdint>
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

// Day number of a calendar date as the out-of-date test counts days (full year, month 1..12).
int32_t BaseDayNumber(int year, int month, int day);

// Name of the vendor key file, looked for in the set file's folder.
constexpr const char* kVendorKeyFile = "QEB.VND";

// Reads the signed vendor key file into the vendor key list and hands the keys to the file check;
// a missing, unsigned or malformed file leaves the list empty. Returns the number of keys taken.
int LoadVendorKeys(const std::string& path);
int VendorKeyCount();
