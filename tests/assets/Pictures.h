// Loading generated pictures for the asset tests.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qi::test {

// Decodes an image file into a flat list of RGBA pixels that tests can index without touching SDL.
// loadPicture loads the file, notes whether it could carry transparency, then converts it to one
// fixed layout and copies it row by row. A failed load or conversion leaves size 0 and no pixels,
// so callers check the size before calling at().
struct Rgba {
  std::uint8_t r, g, b, a;
  double luminance() const { return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0; }
};

// A picture as plain RGBA pixels; empty when it did not load.
struct Picture {
  int width = 0;
  int height = 0;
  // Taken from the file's own format, not from the converted pixels.
  bool hasAlphaChannel = false;
  std::vector<Rgba> pixels;

  // Row by row, without bounds checks; x and y have to lie inside the picture.
  const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline Picture loadPicture(const std::string& path) {
  Picture pic;
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> raw(IMG_Load(path.c_str()), SDL_FreeSurface);
  if (!raw) return pic;
  // Has to be read before the conversion, since the converted surface always has alpha. A palette
  // counts because its entries can be transparent.
  pic.hasAlphaChannel = raw->format->Amask != 0 || raw->format->palette != nullptr;
  // RGBA32 means the byte order R, G, B, A on any machine, which the copy below relies on.
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> rgba(
      SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
  if (!rgba) return pic;
  pic.width = rgba->w;
  pic.height = rgba->h;
  pic.pixels.resize(static_cast<std::size_t>(pic.width) * pic.height);
  SDL_LockSurface(rgba.get());
  for (int y = 0; y < pic.height; ++y) {
    // Rows are pitch bytes apart, which can be more than 4 * width because of padding.
    auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
    for (int x = 0; x < pic.width; ++x) {
      pic.pixels[static_cast<std::size_t>(y) * pic.width + x] = {row[4 * x], row[4 * x + 1], row[4 * x + 2],
                                                                 row[4 * x + 3]};
    }
  }
  SDL_UnlockSurface(rgba.get());
  return pic;
}

}  // namespace qi::test
