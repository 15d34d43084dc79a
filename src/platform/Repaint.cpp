#include "platform/Repaint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/Canvas.h"

namespace qi {

namespace {

// Eight bytes at a step: a draw's vertices are hashed every frame.
std::uint64_t HashBytes(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

template <class T>
std::uint64_t HashValue(std::uint64_t h, const T& v) {
  return HashBytes(h, &v, sizeof v);
}

bool Near(float a, float b) {
  return std::abs(a - b) < 1e-3f;
}

}  // namespace

bool OneToOneQuads(SDL_Texture* texture, const SDL_Vertex* v, int count, const int* idx, int indexCount) {
  int tw = 0, th = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || indexCount % 6 != 0) return false;
  for (int g = 0; g < indexCount; g += 6) {
    const int b = idx[g];
    if (b < 0 || b + 3 >= count || idx[g + 1] != b + 1 || idx[g + 2] != b + 2 || idx[g + 3] != b ||
        idx[g + 4] != b + 2 || idx[g + 5] != b + 3)
      return false;
    const SDL_Vertex &a = v[b], &r = v[b + 1], &c = v[b + 2], &d = v[b + 3];
    const bool upright = Near(a.position.y, r.position.y) && Near(r.position.x, c.position.x) &&
                         Near(c.position.y, d.position.y) && Near(d.position.x, a.position.x) &&
                         Near(a.tex_coord.y, r.tex_coord.y) && Near(r.tex_coord.x, c.tex_coord.x) &&
                         Near(c.tex_coord.y, d.tex_coord.y) && Near(d.tex_coord.x, a.tex_coord.x);
    if (!upright) return false;
    const float w = r.position.x - a.position.x, h = d.position.y - a.position.y;
    const float texelsW = (r.tex_coord.x - a.tex_coord.x) * static_cast<float>(tw);
    const float texelsH = (d.tex_coord.y - a.tex_coord.y) * static_cast<float>(th);
    if (!(w > 0) || !(h > 0) || !Near(w, texelsW) || !Near(h, texelsH)) return false;
  }
  return true;
}

namespace {

// Every corner of a rectangle exactly on [x0, x1] x [y0, y1], all four whole numbers within
// reach of an int.
bool OnWholePixels(const SDL_Vertex* v, int count, float x0, float y0, float x1, float y1) {
  const float limit = 1e8f;
  for (float e : {x0, y0, x1, y1})
    if (!(std::abs(e) < limit) || e != std::floor(e)) return false;
  if (!(x1 > x0) || !(y1 > y0)) return false;
  for (int i = 0; i < count; ++i)
    if ((v[i].position.x != x0 && v[i].position.x != x1) || (v[i].position.y != y0 && v[i].position.y != y1))
      return false;
  return true;
}

bool Empty(const SDL_Rect& r) {
  return r.w <= 0 || r.h <= 0;
}

bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

std::int64_t Area(const SDL_Rect& r) {
  return static_cast<std::int64_t>(r.w) * r.h;
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

// Two rectangles cost more to paint one after the other than their union does, once the union
// wastes less than this many pixels: each pass walks the list and draws its background again.
// Rows of a formation a few pixels apart stay apart: their gaps would cost more in background
// copied than the extra passes do.
constexpr std::int64_t kMergeSlack = 1024;
// How far ahead in the last frame's list a draw is looked for before it counts as new.
constexpr std::size_t kLookAhead = 48;
// Damage over this share of the picture is painted whole: one pass is cheaper than many.
constexpr double kWholeShare = 0.6;

std::atomic<std::uint64_t> gNextTextureId{1};

}  // namespace

// ---------------------------------------------------------------- display list

void TDisplayList::Identify(SDL_Texture* texture) {
  if (texture) SDL_SetTextureUserData(texture, reinterpret_cast<void*>(static_cast<std::uintptr_t>(gNextTextureId++)));
}

void TDisplayList::Clear() {
  FCommands.clear();
  FVertices.clear();
  FIndices.clear();
}

void TDisplayList::Add(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                       int indexCount, const SDL_Rect* clip) {
  if (vertexCount <= 0 || indexCount <= 0) return;
  TCommand c;
  c.Texture = texture;
  if (texture) {
    c.TextureId = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(texture)));
    SDL_GetTextureBlendMode(texture, &c.Blend);
    SDL_GetTextureScaleMode(texture, &c.ScaleMode);
    c.ExactWhenClipped = OneToOneQuads(texture, vertices, vertexCount, indices, indexCount);
  }
  c.Clipped = clip != nullptr;
  if (clip) c.Clip = *clip;
  c.FirstVertex = static_cast<int>(FVertices.size());
  c.VertexCount = vertexCount;
  c.FirstIndex = static_cast<int>(FIndices.size());
  c.IndexCount = indexCount;
  FVertices.insert(FVertices.end(), vertices, vertices + vertexCount);
  FIndices.insert(FIndices.end(), indices, indices + indexCount);

  float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
  for (int i = 1; i < vertexCount; ++i) {
    x0 = std::min(x0, vertices[i].position.x);
    x1 = std::max(x1, vertices[i].position.x);
    y0 = std::min(y0, vertices[i].position.y);
    y1 = std::max(y1, vertices[i].position.y);
  }
  // A picture copied texel for pixel onto whole pixels touches exactly its rectangle; anything
  // else gets a pixel of margin, as the renderer rounds corners either way.
  const float limit = 1e8f;
  const bool exact =
      texture && c.ExactWhenClipped && indexCount == 6 && OnWholePixels(vertices, vertexCount, x0, y0, x1, y1);
  if (exact) {
    c.Bounds = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  } else {
    const int l = static_cast<int>(std::floor(std::clamp(x0, -limit, limit))) - 1;
    const int t = static_cast<int>(std::floor(std::clamp(y0, -limit, limit))) - 1;
    const int r = static_cast<int>(std::ceil(std::clamp(x1, -limit, limit))) + 1;
    const int b = static_cast<int>(std::ceil(std::clamp(y1, -limit, limit))) + 1;
    c.Bounds = {l, t, r - l, b - t};
  }
  if (clip && !SDL_IntersectRect(&c.Bounds, clip, &c.Bounds)) c.Bounds = {0, 0, 0, 0};
  if (texture && c.Blend == SDL_BLENDMODE_NONE && c.ExactWhenClipped && indexCount == 6) {
    if (exact) {
      // Corners on whole pixels: the renderer copies to exactly that rectangle.
      c.Covers = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    } else {
      // A pixel of margin inside too, for the same rounding.
      const int il = static_cast<int>(std::ceil(std::clamp(x0, -limit, limit))) + 1;
      const int it = static_cast<int>(std::ceil(std::clamp(y0, -limit, limit))) + 1;
      const int ir = static_cast<int>(std::floor(std::clamp(x1, -limit, limit))) - 1;
      const int ib = static_cast<int>(std::floor(std::clamp(y1, -limit, limit))) - 1;
      if (ir > il && ib > it) c.Covers = {il, it, ir - il, ib - it};
    }
    if (clip && !SDL_IntersectRect(&c.Covers, clip, &c.Covers)) c.Covers = {0, 0, 0, 0};
  }

  std::uint64_t h = 1469598103934665603ull;
  h = HashValue(h, c.TextureId);
  h = HashValue(h, static_cast<int>(c.Blend));
  h = HashValue(h, static_cast<int>(c.ScaleMode));
  if (clip) h = HashValue(h, *clip);
  h = HashBytes(h, vertices, sizeof(SDL_Vertex) * static_cast<std::size_t>(vertexCount));
  h = HashBytes(h, indices, sizeof(int) * static_cast<std::size_t>(indexCount));
  c.Hash = h;
  FCommands.push_back(c);
}

bool TDisplayList::Same(const TDisplayList& a, std::size_t i, const TDisplayList& b, std::size_t k) {
  const TCommand &x = a.FCommands[i], &y = b.FCommands[k];
  if (x.Hash != y.Hash || x.TextureId != y.TextureId || x.Blend != y.Blend || x.ScaleMode != y.ScaleMode ||
      x.Clipped != y.Clipped || x.VertexCount != y.VertexCount || x.IndexCount != y.IndexCount)
    return false;
  if (x.Clipped && !SDL_RectEquals(&x.Clip, &y.Clip)) return false;
  return std::memcmp(&a.FVertices[x.FirstVertex], &b.FVertices[y.FirstVertex],
                     sizeof(SDL_Vertex) * static_cast<std::size_t>(x.VertexCount)) == 0 &&
         std::memcmp(&a.FIndices[x.FirstIndex], &b.FIndices[y.FirstIndex],
                     sizeof(int) * static_cast<std::size_t>(x.IndexCount)) == 0;
}

bool TDisplayList::FirstCovers(const SDL_Rect& r) const {
  return !FCommands.empty() && !Empty(FCommands.front().Covers) && Contains(FCommands.front().Covers, r);
}

void TDisplayList::Replay(SDL_Renderer* renderer, const SDL_Rect* area) const {
  for (const TCommand& c : FCommands) {
    SDL_Rect clip{};
    const SDL_Rect* use = c.Clipped ? &c.Clip : nullptr;
    if (area) {
      if (!SDL_HasIntersection(&c.Bounds, area)) continue;
      if (c.Clipped ? !SDL_IntersectRect(&c.Clip, area, &clip) : (clip = *area, false)) continue;
      use = &clip;
    }
    if (use && Empty(*use)) continue;
    if (c.Texture) {
      // The canvas sets a texture's modes as it draws; a later draw of the same frame may have
      // changed them since.
      SDL_BlendMode blend;
      SDL_ScaleMode scale;
      if (SDL_GetTextureBlendMode(c.Texture, &blend) == 0 && blend != c.Blend) {
        SDL_RenderFlush(renderer);
        SDL_SetTextureBlendMode(c.Texture, c.Blend);
      }
      if (SDL_GetTextureScaleMode(c.Texture, &scale) == 0 && scale != c.ScaleMode) {
        SDL_RenderFlush(renderer);
        SDL_SetTextureScaleMode(c.Texture, c.ScaleMode);
      }
    }
    SDL_RenderSetClipRect(renderer, use);
    SDL_RenderGeometry(renderer, c.Texture, &FVertices[c.FirstVertex], c.VertexCount, &FIndices[c.FirstIndex],
                       c.IndexCount);
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

std::vector<SDL_Rect> Damage(const TDisplayList& before, const TDisplayList& after, const SDL_Rect& bounds) {
  std::vector<SDL_Rect> rects;
  auto add = [&](const SDL_Rect& r) {
    SDL_Rect in;
    if (!Empty(r) && SDL_IntersectRect(&r, &bounds, &in)) rects.push_back(in);
  };
  // Matched in order: a pixel outside every rectangle is covered by the same draws in the same
  // order in both frames, so it keeps its colour.
  std::size_t i = 0;
  for (std::size_t k = 0; k < after.Size(); ++k) {
    std::size_t found = before.Size();
    for (std::size_t j = i; j < before.Size() && j < i + kLookAhead; ++j)
      if (TDisplayList::Same(before, j, after, k)) {
        found = j;
        break;
      }
    if (found == before.Size()) {
      add(after[k].Bounds);
      continue;
    }
    for (; i < found; ++i) add(before[i].Bounds);
    i = found + 1;
  }
  for (; i < before.Size(); ++i) add(before[i].Bounds);

  for (bool changed = true; changed && !rects.empty();) {
    changed = false;
    // A draw that a clip would change is repainted whole, inside one rectangle.
    for (std::size_t k = 0; k < after.Size(); ++k) {
      if (after[k].ExactWhenClipped) continue;
      SDL_Rect whole;
      if (!SDL_IntersectRect(&after[k].Bounds, &bounds, &whole)) continue;
      for (SDL_Rect& r : rects)
        if (SDL_HasIntersection(&r, &whole) && !Contains(r, whole)) {
          r = Union(r, whole);
          changed = true;
        }
    }
    for (std::size_t a = 0; a < rects.size(); ++a)
      for (std::size_t b = a + 1; b < rects.size();) {
        const SDL_Rect u = Union(rects[a], rects[b]);
        if (SDL_HasIntersection(&rects[a], &rects[b]) || Area(u) <= Area(rects[a]) + Area(rects[b]) + kMergeSlack) {
          rects[a] = u;
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(b));
          changed = true;
        } else {
          ++b;
        }
      }
  }
  return rects;
}

// ---------------------------------------------------------------- repainter

bool TRepainter::KeepsPicture(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return false;
  return (info.flags & SDL_RENDERER_SOFTWARE) && SDL_GetRenderTarget(renderer) == nullptr &&
         SDL_RenderGetWindow(renderer) != nullptr;
}

void TRepainter::SetEnabled(bool on) {
  FEnabled = on;
  FValid = false;
  FLists[0].Clear();
  FLists[1].Clear();
}

void TRepainter::Paint(SDL_Renderer* renderer, TCanvas& canvas, const TControl& root, float blend,
                       const SDL_Rect* viewport) {
  FDamage.clear();
  if (!FEnabled) {
    FFull = true;
    ++FFullFrames;
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderSetViewport(renderer, viewport);
    PaintTree(canvas, root, blend);
    return;
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const SDL_Rect view = viewport ? *viewport : SDL_Rect{0, 0, w, h};
  TDisplayList& last = FLists[FLast];
  TDisplayList& next = FLists[1 - FLast];
  next.Clear();
  // The canvas draws in the viewport's pixels whether it records or paints.
  SDL_RenderSetViewport(renderer, viewport);
  canvas.SetRecorder(&next);
  PaintTree(canvas, root, blend);
  canvas.SetRecorder(nullptr);

  FFull = !FValid || w != FOutputW || h != FOutputH || !SDL_RectEquals(&view, &FViewport);
  if (!FFull) {
    FDamage = qi::Damage(last, next, {0, 0, view.w, view.h});
    std::int64_t area = 0;
    for (const SDL_Rect& r : FDamage) area += Area(r);
    FFull = static_cast<double>(area) > kWholeShare * static_cast<double>(view.w) * view.h;
  }
  if (FFull) {
    FDamage.clear();
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderSetViewport(renderer, viewport);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    next.Replay(renderer, nullptr);
    ++FFullFrames;
  } else {
    for (SDL_Rect& r : FDamage) {
      // What the clear leaves, without the clear's whole picture; nothing where an opaque
      // background is copied over all of it anyway.
      if (!next.FirstCovers(r)) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer, &r);
      }
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      next.Replay(renderer, &r);
      r.x += view.x;
      r.y += view.y;
    }
    ++FPartialFrames;
  }
  canvas.ReleaseDropped();
  FLast = 1 - FLast;
  FValid = true;
  FOutputW = w;
  FOutputH = h;
  FViewport = view;
}

void TRepainter::Present(SDL_Renderer* renderer, SDL_Window* window) const {
  if (FFull || !FEnabled || !window) {
    SDL_RenderPresent(renderer);
    return;
  }
  SDL_RenderFlush(renderer);
  if (FDamage.empty()) return;
  if (SDL_UpdateWindowSurfaceRects(window, FDamage.data(), static_cast<int>(FDamage.size())) != 0)
    SDL_RenderPresent(renderer);
}

}  // namespace qi
