// The extended exit code bits.
#include "scanner/exit_code.h"

#include "scanner/run_state.h"

// ORs flags into the code without disturbing its other bits: 4 with both conditions becomes
// 4+128+64 = 196.
int ExtendedExitCode(int code, uint32_t baseStatus, uint8_t useExtended) {
  if (useExtended != 1) return code;
  if (baseStatus & BaseDamaged) code |= EXIT_BIT_BASE_DAMAGED;
  if (baseStatus & BasesMissing) code |= EXIT_BIT_BASES_MISSING;
  return code;
}
