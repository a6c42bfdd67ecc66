// The process environment read and changed through the C library.
#include "platform/environment.h"

#include <cstdlib>

const char* GetEnvironment(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  return std::getenv(name);
}

bool SetEnvironment(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  if (value == nullptr) return ::unsetenv(name) == 0;
  return ::setenv(name, value, 1) == 0;
}
