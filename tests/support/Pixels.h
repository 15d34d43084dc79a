#pragma once

#include <cstdint>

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

}  // namespace qi
