// Pictures drawn stretched, tiled, shrunk once or turned once.

#include "platform/CanvasImpl.h"

namespace qi {

namespace {

// A tiny picture tiled over a huge area would flood the vertex buffer.
constexpr int kMaxTiles = 16384;
// Turned copies are kept for sprites; a larger picture turned is drawn as triangles.
constexpr int kMaxTurnedSide = 1024;

}  // namespace

// Source in logical pixels of the bitmap, clamped to it.
TRectF TCanvas::TImpl::SourceTexels(const TBitmap& b, const TRectF& source) {
  const float s = b.Scale();
  return {std::clamp(source.Left * s, 0.0f, static_cast<float>(b.PixelWidth())),
          std::clamp(source.Top * s, 0.0f, static_cast<float>(b.PixelHeight())),
          std::clamp(source.Right * s, 0.0f, static_cast<float>(b.PixelWidth())),
          std::clamp(source.Bottom * s, 0.0f, static_cast<float>(b.PixelHeight()))};
}

// A part of a picture drawn axis-aligned and smaller than its texels, if it is one: its key.
bool TCanvas::TImpl::ShrunkKey(const TBitmap& bitmap, const TRectF& t, const TRectF& dest,
                               TBitmapKey& key) const {
  if (!AxisAligned() || !(Matrix.M11 > 0) || !(Matrix.M22 > 0)) return false;
  const int x = static_cast<int>(std::lround(t.Left)), y = static_cast<int>(std::lround(t.Top));
  const int w = static_cast<int>(std::lround(t.Right)) - x, h = static_cast<int>(std::lround(t.Bottom)) - y;
  const int pw = static_cast<int>(std::lround(dest.Width() * Matrix.M11 * Scale));
  const int ph = static_cast<int>(std::lround(dest.Height() * Matrix.M22 * Scale));
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0 || pw > w || ph > h || (pw == w && ph == h)) return false;
  key = {bitmap.Data(), x, y, w, h, pw, ph};
  return true;
}

// Clockwise quarter turns of the matrix when it is one (1 to 3) with the same scale on both
// axes and no mirroring; 0 otherwise.
int TCanvas::TImpl::QuarterTurns() const {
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
bool TCanvas::TImpl::StretchTurned(const TBitmap& bitmap, const TRectF& t, const TRectF& dest,
                                   float opacity) {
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
void TCanvas::TImpl::DrawUpright(TBitmapTexture& e, SDL_Texture* tex, int tw, int th, const TRectF& upright,
                                 float opacity) {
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
bool TCanvas::TImpl::StretchTurnedCopy(const TBitmap& bitmap, const TRectF& t, const TRectF& dest,
                                       float opacity) {
  return StretchTurned(bitmap, t, dest, opacity) || StretchAnyTurn(bitmap, t, dest, opacity);
}

// A picture drawn turned by any other angle (or slanted or mirrored), where the canvas keeps
// turned copies: one copy turned once (from the part shrunk to about its size on screen) is
// drawn upright, centred where the turned picture lands, to the nearest whole pixel. The
// software renderer copies that instead of sampling triangles every frame.
bool TCanvas::TImpl::StretchAnyTurn(const TBitmap& bitmap, const TRectF& t, const TRectF& dest,
                                    float opacity) {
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

void TCanvas::TImpl::Stretch(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float rx,
                             float ry, float opacity) {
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
void TCanvas::TImpl::Tile(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity) {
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

void TCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity) {
  F->Stretch(bitmap, source, dest, 0, 0, opacity);
}

void TCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& dest, float opacity) {
  if (bitmap.IsEmpty()) return;
  const TRectF all{0, 0, static_cast<float>(bitmap.PixelWidth()) / bitmap.Scale(),
                   static_cast<float>(bitmap.PixelHeight()) / bitmap.Scale()};
  F->Stretch(bitmap, all, dest, 0, 0, opacity);
}

void TCanvas::SetTurnedCopies(bool on) {
  F->TurnedCopies = on;
}

}  // namespace qi
