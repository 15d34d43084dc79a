/*
 * Writes small files for tests, either a one-colour PNG or given bytes, creating the parent
 * folders first.
 */
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace qi::test {

// Writes a solid PNG of the given size, for level folders in tests.
inline bool WritePng(const std::filesystem::path& path, int w, int h, std::uint32_t argb = 0xFF3366CC) {
  std::filesystem::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  // The colour goes in as a raw pixel value, which is right only while the surface format is
  // ARGB8888.
  SDL_FillRect(s, nullptr, argb);
  const bool ok = IMG_SavePNG(s, path.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace qi::test
