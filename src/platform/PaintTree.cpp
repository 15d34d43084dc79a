/*
 * Paints a control tree through a canvas, either for the caller's own canvas or into a bitmap in
 * memory, and saves bitmaps as PNG. PaintTree wraps one frame around a recursive walk that hands
 * position and opacity down from parent to child. RenderToBitmap runs that same walk on a software
 * renderer and copies the pixels out.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Log.h"
#include "platform/SdlHandles.h"

namespace qi {

// ---------------------------------------------------------------- tree painting

namespace {

void PaintNode(TCanvas& canvas, const TControl& node, const TMatrix& parent, float parentOpacity,
               float blend) {
  // Returning here skips the children too, so hiding a control hides its whole subtree.
  if (!node.Visible()) return;
  // Opacity multiplies down the tree: 0.5 inside 0.5 paints at 0.25.
  const float opacity = parentOpacity * std::clamp(node.Opacity, 0.0f, 1.0f);
  // Fully transparent subtrees cannot show anything.
  if (opacity <= 0) return;
  // The control's own transform applies first, then its parent's.
  const TMatrix m = node.LocalMatrixAt(node.PaintPosition(blend)).Then(parent);
  canvas.SetMatrix(m);
  canvas.SetOpacity(opacity);
  node.Paint(canvas);
  // Children come after their parent and in list order, so later ones lie on top. Each node sets
  // its own matrix and opacity before painting, so nothing needs restoring.
  for (const TControl* child : node.Children()) PaintNode(canvas, *child, m, opacity, blend);
}

}  // namespace

void PaintTree(TCanvas& canvas, const TControl& root, float blend) {
  canvas.BeginFrame();
  PaintNode(canvas, root, TMatrix(), 1, blend);
  canvas.EndFrame();
}

TBitmap RenderToBitmap(const TControl& root, int width, int height, float scale, float blend) {
  if (!(scale > 0)) scale = 1;
  const int pw = static_cast<int>(std::lround(width * scale)),
            ph = static_cast<int>(std::lround(height * scale));
  if (pw <= 0 || ph <= 0) return {};
  const TSurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888)};
  if (!surface) return {};
  const TRendererHandle renderer{SDL_CreateSoftwareRenderer(surface.get())};
  if (!renderer) return {};
  {
    // The inner scope ends the canvas while its renderer still exists.
    TCanvas canvas(renderer.get(), scale);
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer.get());
    PaintTree(canvas, root, blend);
    // SDL may queue drawing commands; they must reach the surface before its pixels are read.
    SDL_RenderFlush(renderer.get());
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pw) * ph);
  const TSurfaceLock lock(surface.get());
  if (!lock.Locked()) return {};
  for (int y = 0; y < ph; ++y) {
    // The pitch is in bytes and may exceed pw * 4, so rows are copied one by one.
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
    std::copy(row, row + pw, pixels.begin() + static_cast<std::ptrdiff_t>(y) * pw);
  }
  return TBitmap::FromPixels(pw, ph, std::move(pixels), scale);
}

bool SavePng(const TBitmap& bitmap, const std::string& path) {
  if (bitmap.PixelWidth() <= 0 || bitmap.PixelHeight() <= 0 || !bitmap.Pixels()) return false;
  // The surface borrows the bitmap's pixels instead of copying them, so the bitmap must outlive
  // it. The const_cast is there because SDL takes a non-const pointer; saving just reads.
  const TSurfaceHandle s{SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(bitmap.Pixels()), bitmap.PixelWidth(), bitmap.PixelHeight(), 32,
      bitmap.PixelWidth() * 4, SDL_PIXELFORMAT_ARGB8888)};
  return s && IMG_SavePNG(s.get(), path.c_str()) == 0;
}

}  // namespace qi
