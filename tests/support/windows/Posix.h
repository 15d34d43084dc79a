#pragma once

// The few C library calls of the POSIX tests that the Windows C runtime names otherwise; forced
// into every test unit of the Windows build.
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
