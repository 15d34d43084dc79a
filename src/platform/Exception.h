/*
 * Gives the namespace its own runtime_error, which callers can catch separately.
 */
#pragma once

#include <stdexcept>

namespace qi {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qi
