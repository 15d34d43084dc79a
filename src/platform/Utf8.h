#pragma once

// Code points in UTF-8 text: counting them and finding their bytes. Text here is always UTF-8.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qi {

inline bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The byte after the code point that starts at byte i.
inline std::size_t NextCodePoint(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
  return std::min(i, s.size());
}

// The first byte of code point `codePoint`, clamped to the text.
inline std::size_t ByteOfCodePoint(std::string_view s, int codePoint) {
  std::size_t i = 0;
  for (int n = 0; n < codePoint && i < s.size(); ++n) i = NextCodePoint(s, i);
  return i;
}

inline int CodePointCount(std::string_view s) {
  int n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

}  // namespace qi
