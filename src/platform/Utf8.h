#pragma once

// Code points in UTF-8 text: writing them, counting them and finding their bytes. Text here is always
// UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qi {

// Appends code point c (at most U+10FFFF) as UTF-8.
inline void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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

// The code point that starts at byte i (U+FFFD where the bytes there are no UTF-8).
inline char32_t CodePointAt(std::string_view s, std::size_t i) {
  const std::size_t end = NextCodePoint(s, i);
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const std::size_t n = end - i;
  const unsigned char lead = b(i);
  if (n == 1 && lead < 0x80) return lead;
  if (n == 2 && (lead & 0xE0) == 0xC0) return ((lead & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
  if (n == 3 && (lead & 0xF0) == 0xE0)
    return ((lead & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
  if (n == 4 && (lead & 0xF8) == 0xF0)
    return ((lead & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
  return 0xFFFD;
}

inline int CodePointCount(std::string_view s) {
  int n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

}  // namespace qi
