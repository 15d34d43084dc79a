// The canvas: its frame, its clip, and every draw sent on to the renderer (or the recording).

#include "platform/CanvasImpl.h"

namespace qi {

namespace {

// Textures not drawn for this many frames are dropped (a few seconds at 60 fps).
constexpr std::uint64_t kEvictAfterFrames = 300;

}  // namespace

// A picture copied texel for pixel lands on whole pixels: its top-left corner is rounded to the
// nearest one and its size made exact. Renderers would otherwise place it each their own way
// (cutting a pixel off, or blurring it across two), and a sprite gliding less than a pixel a
// frame draws the same pixels as the frame before, so nothing there needs painting again.
void TCanvas::TImpl::SnapQuads() {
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

// A see-through picture copied texel for pixel as one quad (on whole pixels) is cut to the box
// of its pixels that show: the fully transparent rows and columns around a sprite would change
// nothing, and a smaller draw leaves less to repaint when it moves. False when nothing shows.
bool TCanvas::TImpl::TrimQuad(TBitmapTexture& e) {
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
void TCanvas::TImpl::Emit(SDL_Texture* texture, SDL_Texture* copy, TBitmapTexture* entry) {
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

void TCanvas::TImpl::ApplyClip() {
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

void TCanvas::SetRecorder(TDisplayList* list) {
  F->Recorder = list;
}

void TCanvas::ReleaseDropped() {
  F->Dropped.clear();
}

}  // namespace qi
