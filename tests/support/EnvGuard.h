#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qi {

// Puts an environment variable back as it was: set to its old value, or unset.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : FName(name) {
    if (const char* v = std::getenv(name)) FOld = v;
  }
  ~EnvGuard() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace qi
