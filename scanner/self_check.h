// The integrity check of the scanner's own executable, before anything is scanned.
#pragma once
#include <string>

// Checks the signature of the file at path (a DOS path) against the built-in key.
// Returns 0 when the file is intact, otherwise the negative code of the signature check
// (-1001 .. -1015; for example -1006 when the program carries no key to check with).
int CheckProgramIntegrity(const std::string& path);

// Replaces the check (tests); null puts the signature check back.
using IntegrityCheckFn = int (*)(const std::string& path);
void SetIntegrityCheck(IntegrityCheckFn fn);

// The text the check writes into the command-line text when it fails, and the question that
// follows at the start of the run.
constexpr const char* SELF_CHECK_FAILED_TEXT = "\r\n%s has been damaged or infected by unknown virus!\r\n\r\n";
constexpr const char* PROGRAM_EXE_NAME = "ZorDos32.exe";
