/*
 * Loads an SVG from memory, rasterises it, checks the result and saves it as a PNG. Each check
 * throws with the source path in its message, and the output is touched only after all of them
 * pass. Surfaces are owned by a smart pointer, so they are freed on the throwing paths too.
 */
#include "Picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Recipe.h"

namespace qi::levelgen {

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

bool anyVisible(SDL_Surface* s) {
  // RGBA32 means the byte order R, G, B, A on any platform, so alpha is byte 3 of each pixel.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
  if (!rgba) return false;
  SDL_LockSurface(rgba.get());
  bool visible = false;
  for (int y = 0; y < rgba->h && !visible; ++y) {
    // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond width times
    // 4.
    auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      if (row[x * 4 + 3] != 0) {
        visible = true;
        break;
      }
    }
  }
  SDL_UnlockSurface(rgba.get());
  return visible;
}

}  // namespace

void rasterise(const std::string& svgPath, const std::string& pngPath, const PictureTarget& target) {
  std::string svg = readText(svgPath);
  // SDL reads straight from the string without copying it, so svg must outlive rw.
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!rw) throw std::runtime_error(svgPath + ": " + SDL_GetError());
  SurfacePtr surface(IMG_LoadSizedSVG_RW(rw, target.width, target.height), SDL_FreeSurface);
  SDL_RWclose(rw);
  if (!surface) throw std::runtime_error(svgPath + ": not a picture SDL_image can read: " + IMG_GetError());
  // The loader keeps the proportions of the drawing: a square one asked for at 150x100 comes out
  // 100x100 and is refused here.
  if (surface->w != target.width || surface->h != target.height) {
    throw std::runtime_error(svgPath + ": came out " + std::to_string(surface->w) + "x" +
                             std::to_string(surface->h) + ", wanted " + std::to_string(target.width) + "x" +
                             std::to_string(target.height) + " (check the width, height and viewBox)");
  }
  // Must run before the opaque conversion, which discards the alpha it looks at.
  if (!anyVisible(surface.get())) throw std::runtime_error(svgPath + ": nothing visible");
  if (target.opaque) {
    // Stretched behind everything, so any stray alpha would only show the clear colour through.
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!surface) throw std::runtime_error(svgPath + ": " + SDL_GetError());
  }
  std::filesystem::path file(pngPath);
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::path temp = file;
  temp += ".part";
  if (IMG_SavePNG(surface.get(), temp.string().c_str()) != 0) {
    throw std::runtime_error(pngPath + ": " + IMG_GetError());
  }
  std::filesystem::rename(temp, file);
}

}  // namespace qi::levelgen
