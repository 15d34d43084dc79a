#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qi {

// Channels of a rendered ARGB pixel.
inline int Red(std::uint32_t p) {
  return (p >> 16) & 0xFF;
}
inline int Green(std::uint32_t p) {
  return (p >> 8) & 0xFF;
}
inline int Blue(std::uint32_t p) {
  return p & 0xFF;
}
inline int Brightness(std::uint32_t p) {
  return Red(p) + Green(p) + Blue(p);
}

// Colour channels within tol of each other (a render's alpha is always opaque).
inline ::testing::AssertionResult ColoursNear(std::uint32_t actual, std::uint32_t expected, int tol) {
  if (std::abs(Red(actual) - Red(expected)) <= tol && std::abs(Green(actual) - Green(expected)) <= tol &&
      std::abs(Blue(actual) - Blue(expected)) <= tol)
    return ::testing::AssertionSuccess();
  char buf[64];
  std::snprintf(buf, sizeof buf, "got %08X, expected %08X", actual, expected);
  return ::testing::AssertionFailure() << buf;
}

}  // namespace qi
