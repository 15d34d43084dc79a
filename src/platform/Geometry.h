#pragma once

#include <cmath>

namespace qi {

struct TPointF {
  float X = 0;
  float Y = 0;
};

struct TSizeF {
  float Width = 0;
  float Height = 0;
};

// Edges are kept as given: a rotated rectangle may have Left > Right or Top > Bottom.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool Contains(TPointF p) const { return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom; }
};

// Strict on all four sides, and the argument order matters for unnormalised rectangles.
inline bool RectsOverlap(const TRectF& R1, const TRectF& R2) {
  return R2.Right > R1.Left && R2.Left < R1.Right && R2.Bottom > R1.Top && R2.Top < R1.Bottom;
}

inline TPointF CenterPoint(const TRectF& r) {
  return {r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2};
}

// 2D affine transform: x' = x*M11 + y*M21 + Dx, y' = x*M12 + y*M22 + Dy.
struct TMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

  static TMatrix Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // Clockwise on screen (Y grows downward) for a positive angle.
  static TMatrix Rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
  }
  static TMatrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

  // Applies *this first, then other.
  TMatrix Then(const TMatrix& o) const {
    return {M11 * o.M11 + M12 * o.M21, M11 * o.M12 + M12 * o.M22,      M21 * o.M11 + M22 * o.M21,
            M21 * o.M12 + M22 * o.M22, Dx * o.M11 + Dy * o.M21 + o.Dx, Dx * o.M12 + Dy * o.M22 + o.Dy};
  }

  void Apply(double x, double y, double& ox, double& oy) const {
    ox = x * M11 + y * M21 + Dx;
    oy = x * M12 + y * M22 + Dy;
  }
  TPointF Map(TPointF p) const {
    double x, y;
    Apply(p.X, p.Y, x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
  }

  bool Invert(TMatrix& out) const {
    const double det = M11 * M22 - M12 * M21;
    if (det == 0) return false;
    const double inv = 1.0 / det;
    out.M11 = M22 * inv;
    out.M12 = -M12 * inv;
    out.M21 = -M21 * inv;
    out.M22 = M11 * inv;
    out.Dx = (M21 * Dy - M22 * Dx) * inv;
    out.Dy = (M12 * Dx - M11 * Dy) * inv;
    return true;
  }
};

}  // namespace qi
