#pragma once

// The game keeps paths as UTF-8 text; std::filesystem takes a narrow string in the system's own
// code page, which is not UTF-8 everywhere (Windows). These two convert explicitly, so a folder
// named in any script survives the round trip on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace qi {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace qi
