// The command-line options: applies the collected option text on top of the settings read from the
// program INI and the profile, and sets the switches only the command line knows.
#pragma once
#include <string>

// Longest list file name kept from /@=.
constexpr size_t LIST_FILE_LIMIT = 268;

// Applies every option of text ("/M/P/B/WA+=C:\SCAN.REP ...") left to right to gSettings and
// gRun.options; a later option overrides an earlier one. Option letters are case-insensitive; the
// digit after /I and the "S" or "D" after /I2 are taken only as written. Letters without a meaning
// are ignored. gSettings must hold a location chain (SetDefaults).
void ApplyOptionText(const std::string& text);
