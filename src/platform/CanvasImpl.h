#pragma once

// The canvas's own state and the helpers its files share; only the canvas's sources include it.

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Repaint.h"
#include "platform/SdlHandles.h"
#include "platform/TextEngine.h"

namespace qi {

struct TCanvas::TImpl {
  struct TBitmapTexture {
    std::weak_ptr<const TPixelData> Owner;
    TTextureHandle Texture;
    std::uint64_t Frame = 0;
    bool Opaque = false;  // every pixel fully opaque: drawn at full opacity it needs no blending
    // An opaque picture's pixels again in the target's own format: copied texel for pixel, the
    // renderer copies them row by row as they are instead of converting each pixel.
    TTextureHandle Copy;
    // A see-through picture's alpha (AlphaW x AlphaH), kept where it is small, and the visible box
    // found in each part of it drawn so far (see TrimQuad).
    std::vector<std::uint8_t> Alpha;
    int AlphaW = 0, AlphaH = 0;
    std::vector<std::pair<SDL_Rect, SDL_Rect>> Visible;
  };
  // A picture's whole texture has an empty Part; a copy of a part shrunk to a size on screen has
  // that part in texels and the size in physical pixels.
  struct TBitmapKey {
    const TPixelData* Data = nullptr;
    int X = 0, Y = 0, W = 0, H = 0;
    int PixelsW = 0, PixelsH = 0;
    // Quarter turns clockwise of the part (at PixelsW x PixelsH before the turn).
    int Turns = 0;
    // Any other turn (or slant, or mirroring): where the part's top edge and left edge run on
    // screen, in 1/256 physical pixels. All zero for none.
    std::array<int, 4> Axes{};
    bool operator==(const TBitmapKey&) const = default;
  };
  struct TBitmapKeyHash {
    std::size_t operator()(const TBitmapKey& k) const {
      std::size_t h = std::hash<const void*>{}(k.Data);
      for (int v :
           {k.X, k.Y, k.W, k.H, k.PixelsW, k.PixelsH, k.Turns, k.Axes[0], k.Axes[1], k.Axes[2], k.Axes[3]})
        h = h * 1000003u ^ static_cast<std::size_t>(v);
      return h;
    }
  };
  struct TTextTexture {
    TTextureHandle Texture;
    int Width = 0;
    int Height = 0;
  };
  struct TClip {
    bool Active = false;
    SDL_Rect Rect{};
  };
  struct TTurnedSize {
    int W = 0, H = 0;
  };

  SDL_Renderer* Renderer = nullptr;
  float Scale = 1;
  TMatrix Matrix;
  float Opacity = 1;
  std::uint64_t Frame = 1;
  std::uint64_t Created = 0;

  std::unordered_map<TBitmapKey, TBitmapTexture, TBitmapKeyHash> Bitmaps;
  text::TTextCache<TTextTexture> Texts;

  // Reused every draw so painting a steady scene allocates nothing.
  std::vector<SDL_Vertex> Verts;
  std::vector<int> Indices;
  std::vector<TPointF> Path;
  std::vector<TPointF> Path2;
  std::vector<TClip> Clips;
  bool ClippedAway = false;

  // The pixel format drawn into, when the canvas keeps opaque pictures in it too (0: it does not).
  std::uint32_t TargetFormat = 0;
  // Pictures drawn turned by any angle come from a copy turned once (see SetTurnedCopies).
  bool TurnedCopies = false;

  // While set, draws are recorded here instead of painted.
  TDisplayList* Recorder = nullptr;
  // Textures dropped while recording: the recorded draws may still name them until replayed.
  std::vector<TTextureHandle> Dropped;

  static SDL_Color ToColor(std::uint32_t argb, float alpha) {
    const float a = static_cast<float>((argb >> 24) & 0xFF) * std::clamp(alpha, 0.0f, 1.0f);
    return {static_cast<Uint8>((argb >> 16) & 0xFF), static_cast<Uint8>((argb >> 8) & 0xFF),
            static_cast<Uint8>(argb & 0xFF), static_cast<Uint8>(std::lround(a))};
  }

  // The handles free the textures; the caches only need to forget them, unless a recording
  // still names them.
  void Drop(TTextureHandle& texture) {
    if (Recorder && texture) Dropped.push_back(std::move(texture));
  }

  bool AxisAligned() const { return std::abs(Matrix.M12) < 1e-9 && std::abs(Matrix.M21) < 1e-9; }

  SDL_FPoint Phys(TPointF p) const {
    double x, y;
    Matrix.Apply(p.X, p.Y, x, y);
    return {static_cast<float>(x * Scale), static_cast<float>(y * Scale)};
  }

  SDL_Vertex Vertex(TPointF p, SDL_Color c, float u = 0, float v = 0) const { return {Phys(p), c, {u, v}}; }

  // The copy in the target's format, where e is drawn opaque and alpha leaves it so.
  static SDL_Texture* CopyFor(const TBitmapTexture& e, float alpha) {
    return e.Copy && e.Opaque && alpha >= 1.0f ? e.Copy.get() : nullptr;
  }

  // Every path here is convex. A plain quad is split along one diagonal, which is also the
  // layout the software renderer draws exactly as a rectangle; anything rounder is fanned
  // from the centre.
  template <class VertexAt>
  void FillConvex(const std::vector<TPointF>& path, TPointF centre, VertexAt at, SDL_Texture* texture,
                  bool feather, SDL_Texture* copy = nullptr, TBitmapTexture* entry = nullptr) {
    Verts.clear();
    Indices.clear();
    auto same = [](const SDL_Vertex& a, const SDL_Vertex& b) {
      return std::abs(a.position.x - b.position.x) < 1e-3f && std::abs(a.position.y - b.position.y) < 1e-3f;
    };
    for (const TPointF& p : path) {
      const SDL_Vertex v = at(p);
      if (Verts.empty() || !same(v, Verts.back())) Verts.push_back(v);
    }
    while (Verts.size() > 1 && same(Verts.front(), Verts.back())) Verts.pop_back();
    const int n = static_cast<int>(Verts.size());
    if (n < 3) {
      Verts.clear();
      return;
    }
    if (n == 4) {
      Indices.insert(Indices.end(), {0, 1, 2, 0, 2, 3});
    } else {
      Verts.push_back(at(centre));
      for (int i = 0; i < n; ++i) Indices.insert(Indices.end(), {n, i, (i + 1) % n});
    }
    if (feather) AddFeather(0, n, 1);
    Emit(texture, feather ? nullptr : copy, feather ? nullptr : entry);
  }

  // --- the draw itself: snapped, trimmed and sent to the renderer or the recording (Canvas.cpp) ---
  void SnapQuads();
  bool TrimQuad(TBitmapTexture& e);
  void Emit(SDL_Texture* texture, SDL_Texture* copy = nullptr, TBitmapTexture* entry = nullptr);
  void ApplyClip();

  // --- the texture cache (CanvasTextures.cpp) ---
  SDL_Texture* BitmapTexture(const TBitmap& bitmap, TBitmapTexture** entry);
  SDL_Texture* Texture(const TBitmap& bitmap, const TBitmapKey& key, TBitmapTexture** entry);
  TTextureHandle CopyTexture(const std::uint32_t* pixels, int w, int h, int stride);
  void ChooseBlendMode(TBitmapTexture& e, float alpha);
  void ChooseScaleMode(TBitmapTexture& e, double texelsX, double texelsY, double destX, double destY);

  // --- shapes (CanvasShapes.cpp) ---
  int Segments(float rx, float ry) const;
  static void RoundRectPath(std::vector<TPointF>& out, const TRectF& r, float rx, float ry, int n);
  void AddFeather(int first, int count, float direction);
  void FillShape(const TRectF& r, std::uint32_t top, std::uint32_t bottom, float rx, float ry);
  void Stroke(const TRectF& r, std::uint32_t color, float t, float rx, float ry);

  // --- operations on pixels: parts, turns and shrinking (CanvasPixels.cpp) ---
  static SDL_Rect VisibleBox(TBitmapTexture& e, const SDL_Rect& part);
  static std::vector<std::uint32_t> Part(const TBitmap& bitmap, const TBitmapKey& key);
  static std::vector<std::uint32_t> Turn(const std::uint32_t* pixels, int w, int h, int stride, int turns);
  static TTurnedSize TurnedSize(const std::array<int, 4>& axes, int w, int h);
  static std::vector<std::uint32_t> TurnAny(const std::uint32_t* pixels, int w, int h, int stride,
                                            const std::array<int, 4>& axes);
  static std::vector<std::uint32_t> Shrink(const TBitmap& bitmap, const TBitmapKey& key);

  // --- pictures stretched, tiled and turned (CanvasTiles.cpp) ---
  static TRectF SourceTexels(const TBitmap& b, const TRectF& source);
  bool ShrunkKey(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, TBitmapKey& key) const;
  int QuarterTurns() const;
  bool StretchTurned(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity);
  void DrawUpright(TBitmapTexture& e, SDL_Texture* tex, int tw, int th, const TRectF& upright, float opacity);
  bool StretchTurnedCopy(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity);
  bool StretchAnyTurn(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity);
  void Stretch(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float rx, float ry,
               float opacity);
  void Tile(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity);

  // --- text (CanvasText.cpp) ---
  TTextTexture* TextTexture(const std::string& text, const TTextSettings& s, int px, int wrapPx);
};

}  // namespace qi
