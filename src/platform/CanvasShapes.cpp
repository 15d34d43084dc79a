// Rectangles, rounded and outlined, ellipses and lines, with their feathered edges.

#include <numbers>

#include "platform/CanvasImpl.h"

namespace qi {

namespace {

// Builds rectangles, rounded shapes, ellipses and lines as triangles for the renderer. Fills,
// gradients and ellipses all go through FillShape and outlines through Stroke, while DrawLine lays
// out its own four-point path and bitmap brushes are passed on to Tile or Stretch. Path, Path2,
// Verts and Indices are scratch buffers shared by the shapes, so one shape must be finished before
// the next is begun. Curved or turned edges get a ring of fading triangles, and gradients mix
// their ARGB colours byte by byte at the vertices.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

}  // namespace

int TCanvas::TImpl::Segments(float rx, float ry) const {
  // Grows with the root of the larger radius in scaled pixels: 25 gives 8 segments a corner and
  // 100 gives 16. The limit of 32 is reached at 400.
  const double r = std::max(rx, ry) * Scale;
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(r) * 1.6)), 2, 32);
}

// Clockwise on screen from the top-left corner; n + 1 points per corner.
void TCanvas::TImpl::RoundRectPath(std::vector<TPointF>& out, const TRectF& r, float rx, float ry, int n) {
  out.clear();
  // Only n == 0 takes this shortcut. Stroke may pass inner radii that have shrunk to 0 with n > 0,
  // and still needs 4 * (n + 1) points, coincident at each corner, to pair with the outer path.
  if (n == 0 && !(rx > 0) && !(ry > 0)) {
    // Square corners, as most pictures have: the corners themselves, without the arcs' cos and sin.
    out.resize(4);
    out[0] = {r.Left, r.Top};
    out[1] = {r.Right, r.Top};
    out[2] = {r.Right, r.Bottom};
    out[3] = {r.Left, r.Bottom};
    return;
  }
  // Opposite corners may meet but not overlap: in a 100 x 20 rectangle, radii of 30 become 30 and
  // 10.
  rx = std::clamp(rx, 0.0f, r.Width() / 2);
  ry = std::clamp(ry, 0.0f, r.Height() / 2);
  const TPointF centres[4] = {{r.Left + rx, r.Top + ry},
                              {r.Right - rx, r.Top + ry},
                              {r.Right - rx, r.Bottom - ry},
                              {r.Left + rx, r.Bottom - ry}};
  const double starts[4] = {180, 270, 0, 90};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= n; ++k) {
      // With y pointing down, growing angles run clockwise, so each corner starts where the
      // previous side ends. The test on n avoids dividing by zero.
      const double a = (starts[c] + (n ? 90.0 * k / n : 0)) * std::numbers::pi / 180.0;
      out.push_back({static_cast<float>(centres[c].X + rx * std::cos(a)),
                     static_cast<float>(centres[c].Y + ry * std::sin(a))});
    }
}

// A one-pixel fade around vertices [first, first + count) as a closed ring, outward for
// direction 1 and inward for -1: cheap antialiasing for curved and rotated edges.
void TCanvas::TImpl::AddFeather(int first, int count, float direction) {
  if (count < 3) return;
  double area = 0;
  for (int i = 0; i < count; ++i) {
    const auto& a = Verts[first + i].position;
    const auto& b = Verts[first + (i + 1) % count].position;
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  if (std::abs(area) < 1e-3) return;
  // The sum is twice the signed area, positive for a clockwise ring on screen. Its sign makes the
  // normals point outward whichever way the ring runs.
  const float sign = area > 0 ? 1.0f : -1.0f;
  constexpr float eps = 1e-3f;
  // Walks past vertices lying on the same spot, which collapsed corners produce; an edge of zero
  // length would make normal divide by zero. Returns i itself when there is no other spot.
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
      // Dividing by 1 + n1.n2 moves both neighbouring edges out by one pixel, so a right angle
      // shifts by 1 in x and 1 in y. The floor of 0.25 keeps very sharp corners from shooting out
      // further than about 2.8 pixels.
      const float denom = std::max(0.25f, 1 + n1.x * n2.x + n1.y * n2.y);
      v.position.x += direction * (n1.x + n2.x) / denom;
      v.position.y += direction * (n1.y + n2.y) / denom;
    }
    // The original ring keeps its alpha and this copy has none, so interpolation across the strip
    // makes the fade.
    v.color.a = 0;
    Verts.push_back(v);
  }
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const int a0 = first + i, a1 = first + j, b0 = base + i, b1 = base + j;
    Indices.insert(Indices.end(), {a0, a1, b1, a0, b1, b0});
  }
}

void TCanvas::TImpl::FillShape(const TRectF& r, std::uint32_t top, std::uint32_t bottom, float rx, float ry) {
  if (!(r.Width() > 0) || !(r.Height() > 0)) return;
  const bool round = rx > 0 && ry > 0;
  RoundRectPath(Path, r, round ? rx : 0, round ? ry : 0, round ? Segments(rx, ry) : 0);
  const float h = r.Height();
  // The mix runs from 0 at r.Top to 1 at r.Bottom; the size check above keeps h from being zero.
  auto at = [&](TPointF p) {
    return Vertex(p, ToColor(top == bottom ? top : Lerp(top, bottom, (p.Y - r.Top) / h), Opacity));
  };
  FillConvex(Path, CenterPoint(r), at, nullptr, round || !AxisAligned());
}

void TCanvas::TImpl::Stroke(const TRectF& r, std::uint32_t color, float t, float rx, float ry) {
  if (!(t > 0) || !(r.Width() > 0) || !(r.Height() > 0)) return;
  // The sides would meet or cross, leaving no hole: a width of 10 with t = 5 is simply filled.
  if (2 * t >= r.Width() || 2 * t >= r.Height()) {
    FillShape(r, color, color, rx, ry);
    return;
  }
  const bool round = rx > 0 && ry > 0;
  const int n = round ? Segments(rx, ry) : 0;
  RoundRectPath(Path, r, round ? rx : 0, round ? ry : 0, n);
  const TRectF inner{r.Left + t, r.Top + t, r.Right - t, r.Bottom - t};
  // Taking t off the radii keeps the band even round the corners: 8 with t = 3 leaves 5. Passing
  // the same n gives both paths equal point counts, which the index loop relies on.
  RoundRectPath(Path2, inner, round ? std::max(0.0f, rx - t) : 0, round ? std::max(0.0f, ry - t) : 0, n);
  const SDL_Color c = ToColor(color, Opacity);
  Verts.clear();
  Indices.clear();
  const int count = static_cast<int>(Path.size());
  for (const TPointF& p : Path) Verts.push_back(Vertex(p, c));
  for (const TPointF& p : Path2) Verts.push_back(Vertex(p, c));
  // Outer points are 0 to count - 1 and inner ones follow from count, so each step joins two
  // matching pairs into a quad; j wraps round to close the band.
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    Indices.insert(Indices.end(), {i, j, count + j, i, count + j, count + i});
  }
  if (round || !AxisAligned()) {
    // The outer ring fades outward and the inner one into the hole, so the band itself keeps its
    // full colour.
    AddFeather(0, count, 1);
    AddFeather(count, count, -1);
  }
  Emit(nullptr);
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
      // Without a source of its own the brush uses the whole picture in logical pixels: 200 texels
      // at Scale 2 are 100 wide.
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
  // Half the thickness along the line's normal: from (0, 0) to (10, 0) with thickness 2 the
  // corners lie at y = 1 and y = -1. The ends stay flat, exactly at a and b.
  const float nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
  auto& path = F->Path;
  path.clear();
  path.push_back({a.X + nx, a.Y + ny});
  path.push_back({b.X + nx, b.Y + ny});
  path.push_back({b.X - nx, b.Y - ny});
  path.push_back({a.X - nx, a.Y - ny});
  const SDL_Color c = TImpl::ToColor(color, F->Opacity);
  const bool slanted = std::abs(dx) > 1e-4f && std::abs(dy) > 1e-4f;
  F->FillConvex(
      path, {(a.X + b.X) / 2, (a.Y + b.Y) / 2}, [&](TPointF p) { return F->Vertex(p, c); }, nullptr,
      slanted || !F->AxisAligned());
}

}  // namespace qi
