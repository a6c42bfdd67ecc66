// The integrity check of the scanner's own executable.
#include "scanner/self_check.h"

#include "platform/signature.h"

namespace {
IntegrityCheckFn gCheck = nullptr;
}

void SetIntegrityCheck(IntegrityCheckFn fn) { gCheck = fn; }

int CheckProgramIntegrity(const std::string& path) {
  if (gCheck) return gCheck(path);
  return VerifyFileSignature(path.c_str(), 1, nullptr, 0, 0);
}
