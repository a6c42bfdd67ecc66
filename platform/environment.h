// The process environment, as DOS programs read it.
#pragma once

// Value of an environment variable, or null when it is not set.
const char* GetEnvironment(const char* name);
// Sets (value non-null) or removes (value null) a variable. Returns false on failure.
bool SetEnvironment(const char* name, const char* value);
