// The exit code of a run and the extra bits that tell a batch file about the bases.
#pragma once
#include <cstdint>

// Codes the process ends with (the verdict codes 0, 2-6 and 8 come from the scan driver).
constexpr int EXIT_NOTHING_FOUND = 0;
constexpr int EXIT_NO_SCAN = 1;          // usage screen, daily stamp, no bases, virus list, cancelled
constexpr int EXIT_SELF_INFECTED = 7;    // the scanner's own executable is infected
// Bits ORed in with UseExtendedExitCode.
constexpr int EXIT_BIT_BASE_DAMAGED = 128;
constexpr int EXIT_BIT_BASES_MISSING = 64;

// code with 128 for BaseDamaged and 64 for BasesMissing in baseStatus when useExtended is 1;
// code unchanged otherwise.
int ExtendedExitCode(int code, uint32_t baseStatus, uint8_t useExtended);
