#include "platform/Canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/Repaint.h"
#include "platform/SdlHandles.h"
#include "platform/TextEngine.h"
namespace qi {

using namespace text;

namespace {

// Textures not drawn for this many frames are dropped (a few seconds at 60 fps).
constexpr std::uint64_t kEvictAfterFrames = 300;
constexpr std::size_t kMaxTextTextures = 512;
// A tiny picture tiled over a huge area would flood the vertex buffer.
constexpr int kMaxTiles = 16384;
// Turned copies are kept for sprites; a larger picture turned is drawn as triangles.
constexpr int kMaxTurnedSide = 1024;
// See-through pictures up to this many texels keep their alpha to trim what they draw; the parts
// of one whose visible boxes are remembered (a sprite sheet's frames).
constexpr int kMaxTrimTexels = 512 * 512;
constexpr std::size_t kMaxTrimParts = 64;

SDL_Color ToColor(std::uint32_t argb, float alpha) {
  const float a = static_cast<float>((argb >> 24) & 0xFF) * std::clamp(alpha, 0.0f, 1.0f);
  return {static_cast<Uint8>((argb >> 16) & 0xFF), static_cast<Uint8>((argb >> 8) & 0xFF),
          static_cast<Uint8>(argb & 0xFF), static_cast<Uint8>(std::lround(a))};
}

std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

bool NearInteger(double v) {
  return v >= 0.999 && std::abs(v - std::round(v)) < 1e-3;
}

}  // namespace

// ---------------------------------------------------------------- canvas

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

  SDL_Renderer* Renderer = nullptr;
  float Scale = 1;
  TMatrix Matrix;
  float Opacity = 1;
  std::uint64_t Frame = 1;
  std::uint64_t Created = 0;

  std::unordered_map<TBitmapKey, TBitmapTexture, TBitmapKeyHash> Bitmaps;
  TTextCache<TTextTexture> Texts;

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

  // A picture copied texel for pixel lands on whole pixels: its top-left corner is rounded to the
  // nearest one and its size made exact. Renderers would otherwise place it each their own way
  // (cutting a pixel off, or blurring it across two), and a sprite gliding less than a pixel a
  // frame draws the same pixels as the frame before, so nothing there needs painting again.
  void SnapQuads() {
    // One shift for the whole draw, so that quads sharing an edge (tiles) still share it.
    const SDL_FPoint first = Verts[static_cast<std::size_t>(Indices[0])].position;
    const float dx = std::floor(first.x + 0.5f) - first.x, dy = std::floor(first.y + 0.5f) - first.y;
    for (std::size_t g = 0; g + 5 < Indices.size(); g += 6) {
      SDL_Vertex* q = &Verts[static_cast<std::size_t>(Indices[g])];
      const float x0 = std::round(q[0].position.x + dx), y0 = std::round(q[0].position.y + dy);
      const float x1 = std::round(q[2].position.x + dx), y1 = std::round(q[2].position.y + dy);
      q[0].position = {x0, y0};
      q[1].position = {x1, y0};
      q[2].position = {x1, y1};
      q[3].position = {x0, y1};
    }
  }

  // The smallest box in part (texels of e) that holds every pixel of it not fully transparent;
  // empty when there is none. Worked out once per part.
  static SDL_Rect VisibleBox(TBitmapTexture& e, const SDL_Rect& part) {
    for (const auto& [p, box] : e.Visible)
      if (SDL_RectEquals(&p, &part)) return box;
    int x0 = part.x + part.w, y0 = part.y + part.h, x1 = part.x - 1, y1 = part.y - 1;
    for (int y = part.y; y < part.y + part.h; ++y) {
      const std::uint8_t* row = e.Alpha.data() + static_cast<std::size_t>(y) * e.AlphaW;
      for (int x = part.x; x < part.x + part.w; ++x)
        if (row[x]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = y;
        }
    }
    const SDL_Rect box = x1 >= x0 ? SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1} : SDL_Rect{0, 0, 0, 0};
    if (e.Visible.size() < kMaxTrimParts) e.Visible.emplace_back(part, box);
    return box;
  }

  // A see-through picture copied texel for pixel as one quad (on whole pixels) is cut to the box
  // of its pixels that show: the fully transparent rows and columns around a sprite would change
  // nothing, and a smaller draw leaves less to repaint when it moves. False when nothing shows.
  bool TrimQuad(TBitmapTexture& e) {
    if (e.Alpha.empty() || Indices.size() != 6) return true;
    SDL_Vertex* q = &Verts[static_cast<std::size_t>(Indices[0])];
    const int x = static_cast<int>(std::lround(q[0].tex_coord.x * static_cast<float>(e.AlphaW)));
    const int y = static_cast<int>(std::lround(q[0].tex_coord.y * static_cast<float>(e.AlphaH)));
    const int w = static_cast<int>(std::lround(q[2].position.x - q[0].position.x));
    const int h = static_cast<int>(std::lround(q[2].position.y - q[0].position.y));
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > e.AlphaW || y + h > e.AlphaH) return true;
    const SDL_Rect part{x, y, w, h};
    const SDL_Rect box = VisibleBox(e, part);
    if (box.w <= 0 || box.h <= 0) return false;
    if (SDL_RectEquals(&box, &part)) return true;
    const float px0 = q[0].position.x + static_cast<float>(box.x - x),
                py0 = q[0].position.y + static_cast<float>(box.y - y);
    const float px1 = px0 + static_cast<float>(box.w), py1 = py0 + static_cast<float>(box.h);
    // A 256th of a texel in: a renderer that truncates texture coordinates to texels still
    // lands on the box's first texel. Never past the texture's edge, which renderers refuse.
    auto at = [](int texel, int size) {
      return std::min(1.0f, (static_cast<float>(texel) + 1.0f / 256) / static_cast<float>(size));
    };
    const float u0 = at(box.x, e.AlphaW), v0 = at(box.y, e.AlphaH);
    const float u1 = at(box.x + box.w, e.AlphaW), v1 = at(box.y + box.h, e.AlphaH);
    const SDL_Color c = q[0].color;
    q[0] = {{px0, py0}, c, {u0, v0}};
    q[1] = {{px1, py0}, c, {u1, v0}};
    q[2] = {{px1, py1}, c, {u1, v1}};
    q[3] = {{px0, py1}, c, {u0, v1}};
    return true;
  }

  // copy: the same picture in the target's format, drawn instead where it is copied texel for
  // pixel; entry: the picture's cache entry, to trim such a draw to what shows of it.
  void Emit(SDL_Texture* texture, SDL_Texture* copy = nullptr, TBitmapTexture* entry = nullptr) {
    if (texture && !Indices.empty() &&
        OneToOneQuads(texture, Verts.data(), static_cast<int>(Verts.size()), Indices.data(),
                      static_cast<int>(Indices.size()))) {
      SnapQuads();
      if (copy) {
        texture = copy;
      } else if (entry && !TrimQuad(*entry)) {
        Verts.clear();
        Indices.clear();
        return;
      }
    }
    if (!Indices.empty() && Renderer && !ClippedAway) {
      if (Recorder)
        Recorder->Add(texture, Verts.data(), static_cast<int>(Verts.size()), Indices.data(),
                      static_cast<int>(Indices.size()),
                      !Clips.empty() && Clips.back().Active ? &Clips.back().Rect : nullptr);
      else
        SDL_RenderGeometry(Renderer, texture, Verts.data(), static_cast<int>(Verts.size()), Indices.data(),
                           static_cast<int>(Indices.size()));
    }
    Verts.clear();
    Indices.clear();
  }

  int Segments(float rx, float ry) const {
    const double r = std::max(rx, ry) * Scale;
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(r) * 1.6)), 2, 32);
  }

  // Clockwise on screen from the top-left corner; n + 1 points per corner.
  static void RoundRectPath(std::vector<TPointF>& out, const TRectF& r, float rx, float ry, int n) {
    out.clear();
    if (n == 0 && !(rx > 0) && !(ry > 0)) {
      // Square corners, as most pictures have: the corners themselves, without the arcs' cos and sin.
      out.resize(4);
      out[0] = {r.Left, r.Top};
      out[1] = {r.Right, r.Top};
      out[2] = {r.Right, r.Bottom};
      out[3] = {r.Left, r.Bottom};
      return;
    }
    rx = std::clamp(rx, 0.0f, r.Width() / 2);
    ry = std::clamp(ry, 0.0f, r.Height() / 2);
    const TPointF centres[4] = {{r.Left + rx, r.Top + ry},
                                {r.Right - rx, r.Top + ry},
                                {r.Right - rx, r.Bottom - ry},
                                {r.Left + rx, r.Bottom - ry}};
    const double starts[4] = {180, 270, 0, 90};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k <= n; ++k) {
        const double a = (starts[c] + (n ? 90.0 * k / n : 0)) * std::numbers::pi / 180.0;
        out.push_back({static_cast<float>(centres[c].X + rx * std::cos(a)),
                       static_cast<float>(centres[c].Y + ry * std::sin(a))});
      }
  }

  // A one-pixel fade around vertices [first, first + count) as a closed ring, outward for
  // direction 1 and inward for -1: cheap antialiasing for curved and rotated edges.
  void AddFeather(int first, int count, float direction) {
    if (count < 3) return;
    double area = 0;
    for (int i = 0; i < count; ++i) {
      const auto& a = Verts[first + i].position;
      const auto& b = Verts[first + (i + 1) % count].position;
      area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (std::abs(area) < 1e-3) return;
    const float sign = area > 0 ? 1.0f : -1.0f;
    constexpr float eps = 1e-3f;
    auto distinct = [&](int i, int step) {
      const SDL_FPoint p = Verts[first + i].position;
      for (int k = 1; k < count; ++k) {
        const int j = ((i + step * k) % count + count) % count;
        const SDL_FPoint q = Verts[first + j].position;
        if (std::abs(q.x - p.x) > eps || std::abs(q.y - p.y) > eps) return j;
      }
      return i;
    };
    auto normal = [&](SDL_FPoint a, SDL_FPoint b) {
      const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      return SDL_FPoint{sign * dy / len, -sign * dx / len};
    };
    const int base = static_cast<int>(Verts.size());
    for (int i = 0; i < count; ++i) {
      const int prev = distinct(i, -1), next = distinct(i, 1);
      SDL_Vertex v = Verts[first + i];
      if (prev != i && next != i) {
        const SDL_FPoint n1 = normal(Verts[first + prev].position, v.position);
        const SDL_FPoint n2 = normal(v.position, Verts[first + next].position);
        const float denom = std::max(0.25f, 1 + n1.x * n2.x + n1.y * n2.y);
        v.position.x += direction * (n1.x + n2.x) / denom;
        v.position.y += direction * (n1.y + n2.y) / denom;
      }
      v.color.a = 0;
      Verts.push_back(v);
    }
    for (int i = 0; i < count; ++i) {
      const int j = (i + 1) % count;
      const int a0 = first + i, a1 = first + j, b0 = base + i, b1 = base + j;
      Indices.insert(Indices.end(), {a0, a1, b1, a0, b1, b0});
    }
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

  void FillShape(const TRectF& r, std::uint32_t top, std::uint32_t bottom, float rx, float ry) {
    if (!(r.Width() > 0) || !(r.Height() > 0)) return;
    const bool round = rx > 0 && ry > 0;
    RoundRectPath(Path, r, round ? rx : 0, round ? ry : 0, round ? Segments(rx, ry) : 0);
    const float h = r.Height();
    auto at = [&](TPointF p) {
      return Vertex(p, ToColor(top == bottom ? top : Lerp(top, bottom, (p.Y - r.Top) / h), Opacity));
    };
    FillConvex(Path, CenterPoint(r), at, nullptr, round || !AxisAligned());
  }

  void Stroke(const TRectF& r, std::uint32_t color, float t, float rx, float ry) {
    if (!(t > 0) || !(r.Width() > 0) || !(r.Height() > 0)) return;
    if (2 * t >= r.Width() || 2 * t >= r.Height()) {
      FillShape(r, color, color, rx, ry);
      return;
    }
    const bool round = rx > 0 && ry > 0;
    const int n = round ? Segments(rx, ry) : 0;
    RoundRectPath(Path, r, round ? rx : 0, round ? ry : 0, n);
    const TRectF inner{r.Left + t, r.Top + t, r.Right - t, r.Bottom - t};
    RoundRectPath(Path2, inner, round ? std::max(0.0f, rx - t) : 0, round ? std::max(0.0f, ry - t) : 0, n);
    const SDL_Color c = ToColor(color, Opacity);
    Verts.clear();
    Indices.clear();
    const int count = static_cast<int>(Path.size());
    for (const TPointF& p : Path) Verts.push_back(Vertex(p, c));
    for (const TPointF& p : Path2) Verts.push_back(Vertex(p, c));
    for (int i = 0; i < count; ++i) {
      const int j = (i + 1) % count;
      Indices.insert(Indices.end(), {i, j, count + j, i, count + j, count + i});
    }
    if (round || !AxisAligned()) {
      AddFeather(0, count, 1);
      AddFeather(count, count, -1);
    }
    Emit(nullptr);
  }

  SDL_Texture* BitmapTexture(const TBitmap& bitmap, TBitmapTexture** entry) {
    return Texture(bitmap, TBitmapKey{bitmap.Data()}, entry);
  }

  // The texture for key, made on first use: the whole picture, or a part of it shrunk.
  SDL_Texture* Texture(const TBitmap& bitmap, const TBitmapKey& key, TBitmapTexture** entry) {
    if (!key.Data || bitmap.PixelWidth() <= 0 || bitmap.PixelHeight() <= 0 || !bitmap.Pixels() || !Renderer)
      return nullptr;
    auto it = Bitmaps.find(key);
    if (it != Bitmaps.end() && it->second.Owner.expired()) {
      // The pixels this texture was made from are gone; the address now belongs to a new picture.
      Drop(it->second.Texture);
      Drop(it->second.Copy);
      Bitmaps.erase(it);
      it = Bitmaps.end();
    }
    if (it == Bitmaps.end()) {
      TBitmapTexture e;
      e.Owner = bitmap.Shared();
      std::vector<std::uint32_t> shrunk;
      const std::uint32_t* pixels = bitmap.Pixels();
      int w = bitmap.PixelWidth(), h = bitmap.PixelHeight(), stride = w;
      if (key.PixelsW > 0) {
        shrunk = key.PixelsW == key.W && key.PixelsH == key.H ? Part(bitmap, key) : Shrink(bitmap, key);
        pixels = shrunk.data();
        w = stride = key.PixelsW;
        h = key.PixelsH;
      }
      if (key.Turns) {
        shrunk = Turn(pixels, w, h, stride, key.Turns);
        pixels = shrunk.data();
        if (key.Turns % 2) std::swap(w, h);
        stride = w;
      }
      if (key.Axes != std::array<int, 4>{}) {
        shrunk = TurnAny(pixels, w, h, stride, key.Axes);
        pixels = shrunk.data();
        const TTurnedSize size = TurnedSize(key.Axes, w, h);
        w = stride = size.W;
        h = size.H;
      }
      e.Texture.reset(SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h));
      if (!e.Texture) SDL_LogWarn(LogVideo, "A picture is left out, no texture: %s", SDL_GetError());
      if (e.Texture) {
        SDL_UpdateTexture(e.Texture.get(), nullptr, pixels, stride * 4);
        SDL_SetTextureBlendMode(e.Texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.Texture.get(), SDL_ScaleModeLinear);
        TDisplayList::Identify(e.Texture.get());
        e.Opaque = std::all_of(pixels, pixels + static_cast<std::size_t>(w) * h,
                               [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        ++Created;
        if (e.Opaque && TargetFormat) e.Copy = CopyTexture(pixels, w, h, stride);
        if (!e.Opaque && static_cast<std::int64_t>(w) * h <= kMaxTrimTexels) {
          e.AlphaW = w;
          e.AlphaH = h;
          e.Alpha.resize(static_cast<std::size_t>(w) * h);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              e.Alpha[static_cast<std::size_t>(y) * w + x] =
                  static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * stride + x] >> 24);
        }
      }
      it = Bitmaps.emplace(key, std::move(e)).first;
    }
    it->second.Frame = Frame;
    *entry = &it->second;
    return it->second.Texture.get();
  }

  // Opaque pixels (ARGB) converted once to the target's format, as a texture copied without blending.
  TTextureHandle CopyTexture(const std::uint32_t* pixels, int w, int h, int stride) {
    std::vector<std::uint32_t> converted(static_cast<std::size_t>(w) * h);
    TTextureHandle copy;
    if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, stride * 4, TargetFormat, converted.data(),
                          w * 4) != 0)
      return copy;
    copy.reset(SDL_CreateTexture(Renderer, TargetFormat, SDL_TEXTUREACCESS_STATIC, w, h));
    if (!copy) return copy;
    SDL_UpdateTexture(copy.get(), nullptr, converted.data(), w * 4);
    SDL_SetTextureBlendMode(copy.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(copy.get(), SDL_ScaleModeNearest);
    TDisplayList::Identify(copy.get());
    ++Created;
    return copy;
  }

  // The copy in the target's format, where e is drawn opaque and alpha leaves it so.
  static SDL_Texture* CopyFor(const TBitmapTexture& e, float alpha) {
    return e.Copy && e.Opaque && alpha >= 1.0f ? e.Copy.get() : nullptr;
  }

  // The key's part of the picture, as it is.
  static std::vector<std::uint32_t> Part(const TBitmap& bitmap, const TBitmapKey& key) {
    std::vector<std::uint32_t> part(static_cast<std::size_t>(key.W) * key.H);
    for (int y = 0; y < key.H; ++y)
      std::copy_n(bitmap.Pixels() + static_cast<std::size_t>(key.Y + y) * bitmap.PixelWidth() + key.X, key.W,
                  part.begin() + static_cast<std::ptrdiff_t>(y) * key.W);
    return part;
  }

  // w x h pixels turned clockwise by quarter turns (the result is h x w for an odd number).
  static std::vector<std::uint32_t> Turn(const std::uint32_t* pixels, int w, int h, int stride, int turns) {
    const int ow = turns % 2 ? h : w, oh = turns % 2 ? w : h;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(ow) * oh);
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        int sx = x, sy = y;
        if (turns == 1) sx = y, sy = h - 1 - x;
        else if (turns == 2) sx = w - 1 - x, sy = h - 1 - y;
        else sx = w - 1 - y, sy = x;
        out[static_cast<std::size_t>(y) * ow + x] = pixels[static_cast<std::size_t>(sy) * stride + sx];
      }
    return out;
  }

  // Clockwise quarter turns of the matrix when it is one (1 to 3) with the same scale on both
  // axes and no mirroring; 0 otherwise.
  int QuarterTurns() const {
    const double k = std::hypot(Matrix.M11, Matrix.M12);
    if (!(k > 0)) return 0;
    auto near = [k](double a, double b) { return std::abs(a - b) <= 1e-9 * k; };
    if (near(Matrix.M11, 0) && near(Matrix.M22, 0)) {
      if (near(Matrix.M12, k) && near(Matrix.M21, -k)) return 1;
      if (near(Matrix.M12, -k) && near(Matrix.M21, k)) return 3;
    } else if (near(Matrix.M12, 0) && near(Matrix.M21, 0) && near(Matrix.M11, -k) && near(Matrix.M22, -k)) {
      return 2;
    }
    return 0;
  }

  // A picture drawn turned by quarter turns: a copy turned once (and shrunk once where it is drawn
  // smaller) is drawn upright in its place, which the renderer copies instead of sampling triangles.
  bool StretchTurned(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity) {
    const int turns = QuarterTurns();
    if (!turns) return false;
    const double k = std::hypot(Matrix.M11, Matrix.M12);
    const int x = static_cast<int>(std::lround(t.Left)), y = static_cast<int>(std::lround(t.Top));
    const int w = static_cast<int>(std::lround(t.Right)) - x, h = static_cast<int>(std::lround(t.Bottom)) - y;
    if (w <= 0 || h <= 0) return false;
    int pw = static_cast<int>(std::lround(dest.Width() * k * Scale));
    int ph = static_cast<int>(std::lround(dest.Height() * k * Scale));
    if (pw <= 0 || ph <= 0) return false;
    if (pw > w || ph > h) pw = w, ph = h;  // magnified: the renderer scales the turned part
    TBitmapTexture* e = nullptr;
    SDL_Texture* tex = Texture(bitmap, TBitmapKey{bitmap.Data(), x, y, w, h, pw, ph, turns}, &e);
    if (!tex) return false;
    // Where the turned rectangle lands, drawn upright there.
    const TPointF corners[4] = {Matrix.Map({dest.Left, dest.Top}), Matrix.Map({dest.Right, dest.Top}),
                                Matrix.Map({dest.Right, dest.Bottom}), Matrix.Map({dest.Left, dest.Bottom})};
    TRectF upright{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
    for (const TPointF& c : corners) {
      upright.Left = std::min(upright.Left, c.X);
      upright.Top = std::min(upright.Top, c.Y);
      upright.Right = std::max(upright.Right, c.X);
      upright.Bottom = std::max(upright.Bottom, c.Y);
    }
    DrawUpright(*e, tex, turns % 2 ? ph : pw, turns % 2 ? pw : ph, upright, opacity);
    return true;
  }

  // A copy made already turned (tw x th texels) drawn upright over `upright`, in logical pixels
  // whatever the matrix: the renderer copies it instead of sampling triangles.
  void DrawUpright(TBitmapTexture& e, SDL_Texture* tex, int tw, int th, const TRectF& upright, float opacity) {
    const TMatrix turned = Matrix;
    Matrix = TMatrix();
    ChooseScaleMode(e, tw, th, upright.Width(), upright.Height());
    ChooseBlendMode(e, Opacity * opacity);
    RoundRectPath(Path, upright, 0, 0, 0);
    const SDL_Color c = ToColor(0xFFFFFFFF, Opacity * opacity);
    auto at = [&](TPointF p) {
      return Vertex(p, c, (p.X - upright.Left) / upright.Width(), (p.Y - upright.Top) / upright.Height());
    };
    FillConvex(Path, CenterPoint(upright), at, tex, false, CopyFor(e, Opacity * opacity), &e);
    Matrix = turned;
  }

  // A picture drawn turned, from a turned copy where there is one for the turn.
  bool StretchTurnedCopy(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity) {
    return StretchTurned(bitmap, t, dest, opacity) || StretchAnyTurn(bitmap, t, dest, opacity);
  }

  struct TTurnedSize {
    int W = 0, H = 0;
  };
  // The pixels a copy of w x h texels turned along axes (as in TBitmapKey::Axes) takes: the box
  // around the turned part with its softened edge (half a texel beyond each side), and a pixel
  // more on each side.
  static TTurnedSize TurnedSize(const std::array<int, 4>& axes, int w, int h) {
    const double ux = axes[0] / 256.0, uy = axes[1] / 256.0, vx = axes[2] / 256.0, vy = axes[3] / 256.0;
    const double a = (w + 1.0) / w, b = (h + 1.0) / h;
    return {static_cast<int>(std::ceil(std::abs(ux) * a + std::abs(vx) * b)) + 2,
            static_cast<int>(std::ceil(std::abs(uy) * a + std::abs(vy) * b)) + 2};
  }

  // w x h pixels drawn along axes once, centred in TurnedSize(axes, w, h): each pixel is sampled
  // between the four texels nearest to where it falls in the part (weighted by their alpha), and
  // beyond the part's edge there is nothing, so the edge fades over a pixel.
  static std::vector<std::uint32_t> TurnAny(const std::uint32_t* pixels, int w, int h, int stride,
                                            const std::array<int, 4>& axes) {
    const TTurnedSize size = TurnedSize(axes, w, h);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size.W) * size.H, 0);
    const double ux = axes[0] / 256.0, uy = axes[1] / 256.0, vx = axes[2] / 256.0, vy = axes[3] / 256.0;
    const double det = ux * vy - vx * uy;
    if (!(std::abs(det) > 1e-9)) return out;
    for (int j = 0; j < size.H; ++j)
      for (int i = 0; i < size.W; ++i) {
        // From the copy's centre to this pixel's, as fractions a, b of the part's two axes.
        const double dx = i + 0.5 - size.W / 2.0, dy = j + 0.5 - size.H / 2.0;
        const double a = (vy * dx - vx * dy) / det, b = (ux * dy - uy * dx) / det;
        const double sx = (a + 0.5) * w - 0.5, sy = (b + 0.5) * h - 0.5;
        if (!(sx > -1 && sy > -1 && sx < w && sy < h)) continue;
        const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
        const double fx = sx - x0, fy = sy - y0;
        double sum[4] = {0, 0, 0, 0};  // alpha, then red, green and blue times alpha
        for (int k = 0; k < 4; ++k) {
          const int x = x0 + (k & 1), y = y0 + (k >> 1);
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const std::uint32_t p = pixels[static_cast<std::size_t>(y) * stride + x];
          const double weight =
              ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy) * static_cast<double>(p >> 24);
          sum[0] += weight;
          sum[1] += weight * static_cast<double>((p >> 16) & 0xFF);
          sum[2] += weight * static_cast<double>((p >> 8) & 0xFF);
          sum[3] += weight * static_cast<double>(p & 0xFF);
        }
        const long alpha = std::lround(sum[0]);
        if (alpha <= 0) continue;
        auto channel = [&](int c) {
          return static_cast<std::uint32_t>(std::clamp(std::lround(sum[c] / sum[0]), 0L, 255L));
        };
        const auto a8 = static_cast<std::uint32_t>(std::min(alpha, 255L));
        out[static_cast<std::size_t>(j) * size.W + i] = a8 << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
      }
    return out;
  }

  // A picture drawn turned by any other angle (or slanted or mirrored), where the canvas keeps
  // turned copies: one copy turned once (from the part shrunk to about its size on screen) is
  // drawn upright, centred where the turned picture lands, to the nearest whole pixel. The
  // software renderer copies that instead of sampling triangles every frame.
  bool StretchAnyTurn(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, float opacity) {
    if (!TurnedCopies || (AxisAligned() && Matrix.M11 > 0 && Matrix.M22 > 0)) return false;
    const int x = static_cast<int>(std::lround(t.Left)), y = static_cast<int>(std::lround(t.Top));
    const int w = static_cast<int>(std::lround(t.Right)) - x, h = static_cast<int>(std::lround(t.Bottom)) - y;
    if (w <= 0 || h <= 0) return false;
    const SDL_FPoint p0 = Phys({dest.Left, dest.Top}), p1 = Phys({dest.Right, dest.Top}),
                     p3 = Phys({dest.Left, dest.Bottom});
    const float u[2] = {p1.x - p0.x, p1.y - p0.y}, v[2] = {p3.x - p0.x, p3.y - p0.y};
    std::array<int, 4> axes{};
    const float along[4] = {u[0], u[1], v[0], v[1]};
    for (int k = 0; k < 4; ++k) {
      if (!(std::abs(along[k]) < kMaxTurnedSide)) return false;
      axes[static_cast<std::size_t>(k)] = static_cast<int>(std::lround(along[k] * 256));
    }
    if (axes == std::array<int, 4>{}) return false;
    const int pw = std::clamp(static_cast<int>(std::lround(std::hypot(u[0], u[1]))), 1, w);
    const int ph = std::clamp(static_cast<int>(std::lround(std::hypot(v[0], v[1]))), 1, h);
    const TTurnedSize size = TurnedSize(axes, pw, ph);
    if (size.W > kMaxTurnedSide || size.H > kMaxTurnedSide) return false;
    TBitmapTexture* e = nullptr;
    SDL_Texture* tex = Texture(bitmap, TBitmapKey{bitmap.Data(), x, y, w, h, pw, ph, 0, axes}, &e);
    if (!tex) return false;
    const float cx = p0.x + (u[0] + v[0]) / 2, cy = p0.y + (u[1] + v[1]) / 2;
    const TRectF upright{(cx - size.W / 2.0f) / Scale, (cy - size.H / 2.0f) / Scale,
                         (cx + size.W / 2.0f) / Scale, (cy + size.H / 2.0f) / Scale};
    DrawUpright(*e, tex, size.W, size.H, upright, opacity);
    return true;
  }

  // Area-averaged reduction of the key's part to its size, weighting colour by coverage so that
  // transparent pixels do not darken the edges. Done once per size; drawing the result texel for
  // pixel is far cheaper every frame than sampling the large picture.
  static std::vector<std::uint32_t> Shrink(const TBitmap& bitmap, const TBitmapKey& key) {
    const int sw = key.W, sh = key.H, dw = key.PixelsW, dh = key.PixelsH;
    const std::uint32_t* src = bitmap.Pixels();
    const int stride = bitmap.PixelWidth();
    const double fx = static_cast<double>(sw) / dw, fy = static_cast<double>(sh) / dh;
    // One source row reduced across (premultiplied), and the output row it adds to: the work
    // needs two rows of memory, not a copy of the picture.
    std::vector<float> across(static_cast<std::size_t>(dw) * 4), acc(static_cast<std::size_t>(dw) * 4);
    std::vector<std::uint32_t> result(static_cast<std::size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const double b0 = y * fy, b1 = (y + 1) * fy;
      for (int j = static_cast<int>(b0); j < sh && j < b1; ++j) {
        const float wy = static_cast<float>(std::min<double>(j + 1, b1) - std::max<double>(j, b0));
        const std::uint32_t* line = src + static_cast<std::size_t>(key.Y + j) * stride + key.X;
        std::fill(across.begin(), across.end(), 0.0f);
        for (int x = 0; x < dw; ++x) {
          const double a0 = x * fx, a1 = (x + 1) * fx;
          for (int i = static_cast<int>(a0); i < sw && i < a1; ++i) {
            const float wgt = static_cast<float>(std::min<double>(i + 1, a1) - std::max<double>(i, a0));
            const std::uint32_t p = line[i];
            const float alpha = static_cast<float>(p >> 24) * wgt;
            across[x * 4 + 0] += alpha;
            across[x * 4 + 1] += static_cast<float>((p >> 16) & 0xFF) * alpha;
            across[x * 4 + 2] += static_cast<float>((p >> 8) & 0xFF) * alpha;
            across[x * 4 + 3] += static_cast<float>(p & 0xFF) * alpha;
          }
        }
        for (std::size_t k = 0; k < acc.size(); ++k) acc[k] += across[k] * wy;
      }
      const float area = static_cast<float>(fx * fy);
      for (int x = 0; x < dw; ++x) {
        const float* a = &acc[static_cast<std::size_t>(x) * 4];
        std::uint32_t p = 0;
        if (a[0] > 0.0f) {
          auto channel = [&](int c) {
            return static_cast<std::uint32_t>(std::clamp(std::lround(a[c] / a[0]), 0L, 255L));
          };
          p = static_cast<std::uint32_t>(std::clamp(std::lround(a[0] / area), 0L, 255L)) << 24 |
              channel(1) << 16 | channel(2) << 8 | channel(3);
        }
        result[static_cast<std::size_t>(y) * dw + x] = p;
      }
    }
    return result;
  }

  // An opaque picture drawn at full opacity is copied, not blended: the same pixels for less work.
  void ChooseBlendMode(TBitmapTexture& e, float alpha) {
    const SDL_BlendMode mode = e.Opaque && alpha >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    // Asked of the texture: replaying a recorded frame sets its modes too.
    SDL_BlendMode now;
    if (SDL_GetTextureBlendMode(e.Texture.get(), &now) == 0 && now == mode) return;
    SDL_RenderFlush(Renderer);
    SDL_SetTextureBlendMode(e.Texture.get(), mode);
  }

  // A part of a picture drawn axis-aligned and smaller than its texels, if it is one: its key.
  bool ShrunkKey(const TBitmap& bitmap, const TRectF& t, const TRectF& dest, TBitmapKey& key) const {
    if (!AxisAligned() || !(Matrix.M11 > 0) || !(Matrix.M22 > 0)) return false;
    const int x = static_cast<int>(std::lround(t.Left)), y = static_cast<int>(std::lround(t.Top));
    const int w = static_cast<int>(std::lround(t.Right)) - x, h = static_cast<int>(std::lround(t.Bottom)) - y;
    const int pw = static_cast<int>(std::lround(dest.Width() * Matrix.M11 * Scale));
    const int ph = static_cast<int>(std::lround(dest.Height() * Matrix.M22 * Scale));
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0 || pw > w || ph > h || (pw == w && ph == h)) return false;
    key = {bitmap.Data(), x, y, w, h, pw, ph};
    return true;
  }

  // Whole-number magnifications stay crisp; everything else is smoothed.
  void ChooseScaleMode(TBitmapTexture& e, double texelsX, double texelsY, double destX, double destY) {
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    if (AxisAligned() && texelsX > 0 && texelsY > 0) {
      const double sx = std::hypot(Matrix.M11, Matrix.M12) * Scale * destX / texelsX;
      const double sy = std::hypot(Matrix.M21, Matrix.M22) * Scale * destY / texelsY;
      if (NearInteger(sx) && NearInteger(sy)) mode = SDL_ScaleModeNearest;
    }
    SDL_ScaleMode now;
    if (SDL_GetTextureScaleMode(e.Texture.get(), &now) == 0 && now == mode) return;
    // Some renderers apply the mode at once, which would change draws already queued this frame.
    SDL_RenderFlush(Renderer);
    SDL_SetTextureScaleMode(e.Texture.get(), mode);
  }

  // Source in logical pixels of the bitmap, clamped to it.
  static TRectF SourceTexels(const TBitmap& b, const TRectF& source) {
    const float s = b.Scale();
    return {std::clamp(source.Left * s, 0.0f, static_cast<float>(b.PixelWidth())),
            std::clamp(source.Top * s, 0.0f, static_cast<float>(b.PixelHeight())),
            std::clamp(source.Right * s, 0.0f, static_cast<float>(b.PixelWidth())),
            std::clamp(source.Bottom * s, 0.0f, static_cast<float>(b.PixelHeight()))};
  }

  void Stretch(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float rx, float ry,
               float opacity) {
    if (!(dest.Width() > 0) || !(dest.Height() > 0)) return;
    const TRectF t = SourceTexels(bitmap, source);
    if (!(t.Width() > 0) || !(t.Height() > 0)) return;
    if (!(rx > 0 && ry > 0) && StretchTurnedCopy(bitmap, t, dest, opacity)) return;
    TBitmapTexture* e = nullptr;
    SDL_Texture* tex = nullptr;
    TRectF uv;
    TBitmapKey shrunk;
    if (ShrunkKey(bitmap, t, dest, shrunk) && (tex = Texture(bitmap, shrunk, &e))) {
      uv = {0, 0, 1, 1};
      ChooseScaleMode(*e, shrunk.PixelsW, shrunk.PixelsH, dest.Width(), dest.Height());
    } else {
      tex = BitmapTexture(bitmap, &e);
      if (!tex) return;
      ChooseScaleMode(*e, t.Width(), t.Height(), dest.Width(), dest.Height());
      const float pw = static_cast<float>(bitmap.PixelWidth()), ph = static_cast<float>(bitmap.PixelHeight());
      uv = {t.Left / pw, t.Top / ph, t.Right / pw, t.Bottom / ph};
    }
    ChooseBlendMode(*e, Opacity * opacity);
    const bool round = rx > 0 && ry > 0;
    RoundRectPath(Path, dest, round ? rx : 0, round ? ry : 0, round ? Segments(rx, ry) : 0);
    const SDL_Color c = ToColor(0xFFFFFFFF, Opacity * opacity);
    auto at = [&](TPointF p) {
      const float fx = (p.X - dest.Left) / dest.Width(), fy = (p.Y - dest.Top) / dest.Height();
      return Vertex(p, c, uv.Left + fx * uv.Width(), uv.Top + fy * uv.Height());
    };
    FillConvex(Path, CenterPoint(dest), at, tex, false, CopyFor(*e, Opacity * opacity), e);
  }

  // Unscaled copies from the rectangle's top-left, the last row and column cut to it.
  void Tile(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity) {
    if (!(dest.Width() > 0) || !(dest.Height() > 0)) return;
    const TRectF t = SourceTexels(bitmap, source);
    const float tw = t.Width() / bitmap.Scale(), th = t.Height() / bitmap.Scale();  // logical tile size
    if (!(tw > 0) || !(th > 0)) return;
    // One whole tile on a turned sprite (a sprite sheet's frame) is its part stretched over dest,
    // drawn from a turned copy where there is one.
    const bool upright = AxisAligned() && Matrix.M11 > 0 && Matrix.M22 > 0;
    if (!upright && std::abs(dest.Width() - tw) <= 1e-3f * tw && std::abs(dest.Height() - th) <= 1e-3f * th &&
        StretchTurnedCopy(bitmap, t, dest, opacity))
      return;
    TBitmapTexture* e = nullptr;
    SDL_Texture* tex = nullptr;
    // A tile drawn smaller than its texels (a sprite sheet's frame made for a sharper screen) is
    // shrunk once, as Stretch does, rather than sampled every frame.
    TBitmapKey shrunk;
    const bool small = ShrunkKey(bitmap, t, {0, 0, tw, th}, shrunk) && (tex = Texture(bitmap, shrunk, &e));
    if (small) {
      ChooseScaleMode(*e, shrunk.PixelsW, shrunk.PixelsH, tw, th);
    } else {
      tex = BitmapTexture(bitmap, &e);
      if (!tex) return;
      ChooseScaleMode(*e, t.Width(), t.Height(), tw, th);
    }
    ChooseBlendMode(*e, Opacity * opacity);
    const int cols = static_cast<int>(std::ceil(dest.Width() / tw - 1e-4f));
    const int rows = std::min(static_cast<int>(std::ceil(dest.Height() / th - 1e-4f)),
                              std::max(1, kMaxTiles / std::max(1, cols)));
    const float pw = static_cast<float>(bitmap.PixelWidth()), ph = static_cast<float>(bitmap.PixelHeight());
    const SDL_Color c = ToColor(0xFFFFFFFF, Opacity * opacity);
    Verts.clear();
    Indices.clear();
    for (int row = 0; row < rows; ++row) {
      const float y0 = dest.Top + row * th, y1 = std::min(y0 + th, dest.Bottom);
      const float v0 = small ? 0 : t.Top / ph;
      const float v1 = small ? (y1 - y0) / th : (t.Top + (y1 - y0) / th * t.Height()) / ph;
      for (int col = 0; col < cols && col < kMaxTiles; ++col) {
        const float x0 = dest.Left + col * tw, x1 = std::min(x0 + tw, dest.Right);
        const float u0 = small ? 0 : t.Left / pw;
        const float u1 = small ? (x1 - x0) / tw : (t.Left + (x1 - x0) / tw * t.Width()) / pw;
        const int b = static_cast<int>(Verts.size());
        Verts.push_back(Vertex({x0, y0}, c, u0, v0));
        Verts.push_back(Vertex({x1, y0}, c, u1, v0));
        Verts.push_back(Vertex({x1, y1}, c, u1, v1));
        Verts.push_back(Vertex({x0, y1}, c, u0, v1));
        Indices.insert(Indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
      }
    }
    Emit(tex, CopyFor(*e, Opacity * opacity), e);
  }

  TTextTexture* TextTexture(const std::string& text, const TTextSettings& s, int px, int wrapPx) {
    const TFace face = FaceOf(s);
    const TTextKeyView key{text, px, wrapPx, static_cast<std::uint8_t>(face),
                           static_cast<std::uint8_t>(s.HorzAlign)};
    if (TTextTexture* t = Texts.Find(key, Frame)) return t;
    TTextTexture t;
    if (const TTextFont font = FontAt(face, px); font.Font) {
      const TTextLayout layout = LayoutText(font, text, wrapPx);
      if (const TSurfaceHandle surface{RenderLayout(font, layout, s.HorzAlign)}) {
        t.Texture.reset(SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                          surface->w, surface->h));
        if (!t.Texture) SDL_LogWarn(LogVideo, "A text is left out, no texture: %s", SDL_GetError());
        if (t.Texture) {
          SDL_UpdateTexture(t.Texture.get(), nullptr, surface->pixels, surface->pitch);
          SDL_SetTextureBlendMode(t.Texture.get(), SDL_BLENDMODE_BLEND);
          SDL_SetTextureScaleMode(t.Texture.get(), SDL_ScaleModeLinear);
          TDisplayList::Identify(t.Texture.get());
          t.Width = surface->w;
          t.Height = surface->h;
          ++Created;
        }
      }
    }
    // Failures are kept too, so they are not retried every frame.
    return &Texts.Insert(key, std::move(t), Frame, kMaxTextTextures, [this](TTextTexture& d) { Drop(d.Texture); });
  }

  void ApplyClip() {
    ClippedAway = false;
    if (!Renderer) return;
    if (Clips.empty() || !Clips.back().Active) {
      SDL_RenderSetClipRect(Renderer, nullptr);
      return;
    }
    const SDL_Rect& r = Clips.back().Rect;
    // An empty clip rectangle would switch clipping off in SDL: skip drawing instead.
    if (r.w <= 0 || r.h <= 0) {
      ClippedAway = true;
      return;
    }
    SDL_RenderSetClipRect(Renderer, &r);
  }
};

TCanvas::TCanvas(SDL_Renderer* renderer, float scale) : F(std::make_unique<TImpl>()) {
  F->Renderer = renderer;
  F->Scale = scale > 0 ? scale : 1;
  F->Verts.reserve(1024);
  F->Indices.reserve(2048);
  if (renderer) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

TCanvas::~TCanvas() = default;

SDL_Renderer* TCanvas::Renderer() const {
  return F->Renderer;
}
float TCanvas::Scale() const {
  return F->Scale;
}
void TCanvas::SetScale(float scale) {
  if (scale > 0) F->Scale = scale;
}
const TMatrix& TCanvas::Matrix() const {
  return F->Matrix;
}
void TCanvas::SetMatrix(const TMatrix& m) {
  F->Matrix = m;
}
float TCanvas::Opacity() const {
  return F->Opacity;
}
void TCanvas::SetOpacity(float opacity) {
  F->Opacity = std::clamp(opacity, 0.0f, 1.0f);
}

void TCanvas::BeginFrame() {
  F->Matrix = TMatrix();
  F->Opacity = 1;
  F->Clips.clear();
  F->ApplyClip();
  if (F->Renderer) SDL_SetRenderDrawBlendMode(F->Renderer, SDL_BLENDMODE_BLEND);
}

void TCanvas::EndFrame() {
  F->Clips.clear();
  F->ApplyClip();
  const std::uint64_t keepSince = F->Frame > kEvictAfterFrames ? F->Frame - kEvictAfterFrames : 0;
  for (auto it = F->Bitmaps.begin(); it != F->Bitmaps.end();) {
    if (it->second.Frame < keepSince || it->second.Owner.expired()) {
      F->Drop(it->second.Texture);
      F->Drop(it->second.Copy);
      it = F->Bitmaps.erase(it);
    } else {
      ++it;
    }
  }
  F->Texts.DropUnusedSince(keepSince, [this](TImpl::TTextTexture& d) { F->Drop(d.Texture); });
  ++F->Frame;
}

void TCanvas::FillRect(const TRectF& r, const TBrush& brush, float xRadius, float yRadius) {
  switch (brush.Kind) {
    case TBrushKind::None:
      return;
    case TBrushKind::Solid:
      F->FillShape(r, brush.Color, brush.Color, xRadius, yRadius);
      return;
    case TBrushKind::Bitmap: {
      const TBrushBitmap& b = brush.Bitmap;
      if (b.Bitmap.IsEmpty()) return;
      const TRectF source = b.HasSource
                                ? b.Source
                                : TRectF{0, 0, static_cast<float>(b.Bitmap.PixelWidth()) / b.Bitmap.Scale(),
                                         static_cast<float>(b.Bitmap.PixelHeight()) / b.Bitmap.Scale()};
      if (b.WrapMode == TWrapMode::Tile)
        F->Tile(b.Bitmap, source, r, 1);
      else
        F->Stretch(b.Bitmap, source, r, xRadius, yRadius, 1);
      return;
    }
  }
}

void TCanvas::FillRect(const TRectF& r, std::uint32_t color, float xRadius, float yRadius) {
  F->FillShape(r, color, color, xRadius, yRadius);
}

void TCanvas::FillGradientRect(const TRectF& r, std::uint32_t top, std::uint32_t bottom, float xRadius,
                               float yRadius) {
  F->FillShape(r, top, bottom, xRadius, yRadius);
}

void TCanvas::FillEllipse(const TRectF& r, std::uint32_t color) {
  F->FillShape(r, color, color, r.Width() / 2, r.Height() / 2);
}

void TCanvas::StrokeRect(const TRectF& r, std::uint32_t color, float thickness, float xRadius,
                         float yRadius) {
  F->Stroke(r, color, thickness, xRadius, yRadius);
}

void TCanvas::DrawLine(TPointF a, TPointF b, std::uint32_t color, float thickness) {
  const float dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
  if (!(len > 0) || !(thickness > 0)) return;
  const float nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
  auto& path = F->Path;
  path.clear();
  path.push_back({a.X + nx, a.Y + ny});
  path.push_back({b.X + nx, b.Y + ny});
  path.push_back({b.X - nx, b.Y - ny});
  path.push_back({a.X - nx, a.Y - ny});
  const SDL_Color c = ToColor(color, F->Opacity);
  const bool slanted = std::abs(dx) > 1e-4f && std::abs(dy) > 1e-4f;
  F->FillConvex(
      path, {(a.X + b.X) / 2, (a.Y + b.Y) / 2}, [&](TPointF p) { return F->Vertex(p, c); }, nullptr,
      slanted || !F->AxisAligned());
}

void TCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity) {
  F->Stretch(bitmap, source, dest, 0, 0, opacity);
}

void TCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& dest, float opacity) {
  if (bitmap.IsEmpty()) return;
  const TRectF all{0, 0, static_cast<float>(bitmap.PixelWidth()) / bitmap.Scale(),
                   static_cast<float>(bitmap.PixelHeight()) / bitmap.Scale()};
  F->Stretch(bitmap, all, dest, 0, 0, opacity);
}

void TCanvas::FillText(const TRectF& box, const std::string& text, const TTextSettings& s, float opacity) {
  if (text.empty() || !F->Renderer || ((s.Color >> 24) & 0xFF) == 0) return;
  const int px = PixelSize(s.FontSize, F->Scale);
  if (px <= 0) return;
  const int wrapPx =
      s.WordWrap && box.Width() > 0 ? std::max(1, static_cast<int>(std::floor(box.Width() * F->Scale))) : 0;
  const TImpl::TTextTexture* t = F->TextTexture(text, s, px, wrapPx);
  if (!t || !t->Texture) return;
  const float w = t->Width / F->Scale, h = t->Height / F->Scale;
  float x = box.Left, y = box.Top;
  if (s.HorzAlign == TTextAlign::Center) x += (box.Width() - w) / 2;
  if (s.HorzAlign == TTextAlign::Trailing) x = box.Right - w;
  if (s.VertAlign == TTextAlign::Center) y += (box.Height() - h) / 2;
  if (s.VertAlign == TTextAlign::Trailing) y = box.Bottom - h;
  const TMatrix& m = F->Matrix;
  if (F->AxisAligned() && m.M11 == 1 && m.M22 == 1) {
    // On whole physical pixels the glyphs stay as sharp as they were rendered.
    x = static_cast<float>(std::round((m.Dx + x) * F->Scale) / F->Scale - m.Dx);
    y = static_cast<float>(std::round((m.Dy + y) * F->Scale) / F->Scale - m.Dy);
  }
  const SDL_Color c = ToColor(s.Color, F->Opacity * opacity);
  F->Verts.clear();
  F->Indices.clear();
  F->Verts.push_back(F->Vertex({x, y}, c, 0, 0));
  F->Verts.push_back(F->Vertex({x + w, y}, c, 1, 0));
  F->Verts.push_back(F->Vertex({x + w, y + h}, c, 1, 1));
  F->Verts.push_back(F->Vertex({x, y + h}, c, 0, 1));
  F->Indices.insert(F->Indices.end(), {0, 1, 2, 0, 2, 3});
  F->Emit(t->Texture.get());
}

TSizeF TCanvas::MeasureText(const std::string& text, const TTextSettings& settings, float maxWidth) const {
  return MeasureAt(text, settings, maxWidth, F->Scale);
}

float TCanvas::TextOffset(const std::string& text, int codePoint, const TTextSettings& settings) const {
  return TextOffsetAt(text, codePoint, settings, F->Scale);
}

bool TCanvas::PushClip(const TRectF& r) {
  TImpl::TClip clip = F->Clips.empty() ? TImpl::TClip{} : F->Clips.back();
  const bool aligned = F->AxisAligned();
  if (aligned) {
    const SDL_FPoint a = F->Phys({r.Left, r.Top}), b = F->Phys({r.Right, r.Bottom});
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x))),
              x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y))),
              y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    if (clip.Active) {
      SDL_Rect both{};
      if (!SDL_IntersectRect(&clip.Rect, &rect, &both)) both = {x0, y0, 0, 0};
      rect = both;
    }
    clip = {true, rect};
  }
  F->Clips.push_back(clip);
  F->ApplyClip();
  return aligned;
}

void TCanvas::PopClip() {
  if (!F->Clips.empty()) F->Clips.pop_back();
  F->ApplyClip();
}

std::size_t TCanvas::BitmapTextureCount() const {
  return F->Bitmaps.size();
}
std::size_t TCanvas::TextTextureCount() const {
  return F->Texts.Size();
}
std::uint64_t TCanvas::TexturesCreated() const {
  return F->Created;
}

void TCanvas::SetTargetFormat(std::uint32_t format) {
  // Only where the target has no alpha of its own: an opaque pixel then converts the same
  // whether on upload or on every copy.
  const bool plain = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_BGR888;
  F->TargetFormat = plain ? format : 0;
}

void TCanvas::SetTurnedCopies(bool on) {
  F->TurnedCopies = on;
}

void TCanvas::SetRecorder(TDisplayList* list) {
  F->Recorder = list;
}

void TCanvas::ReleaseDropped() {
  F->Dropped.clear();
}

}  // namespace qi
