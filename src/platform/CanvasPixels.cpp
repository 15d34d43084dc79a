// Work on a picture's pixels, done once and kept as a texture: parts, turns, shrinking, and
// the box of what shows.

#include "platform/CanvasImpl.h"

namespace qi {

namespace {

// The parts of a see-through picture whose visible boxes are remembered (a sprite sheet's frames).
constexpr std::size_t kMaxTrimParts = 64;

}  // namespace

// The smallest box in part (texels of e) that holds every pixel of it not fully transparent;
// empty when there is none. Worked out once per part.
SDL_Rect TCanvas::TImpl::VisibleBox(TBitmapTexture& e, const SDL_Rect& part) {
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

// The key's part of the picture, as it is.
std::vector<std::uint32_t> TCanvas::TImpl::Part(const TBitmap& bitmap, const TBitmapKey& key) {
  std::vector<std::uint32_t> part(static_cast<std::size_t>(key.W) * key.H);
  for (int y = 0; y < key.H; ++y)
    std::copy_n(bitmap.Pixels() + static_cast<std::size_t>(key.Y + y) * bitmap.PixelWidth() + key.X, key.W,
                part.begin() + static_cast<std::ptrdiff_t>(y) * key.W);
  return part;
}

// w x h pixels turned clockwise by quarter turns (the result is h x w for an odd number).
std::vector<std::uint32_t> TCanvas::TImpl::Turn(const std::uint32_t* pixels, int w, int h, int stride,
                                                int turns) {
  const int ow = turns % 2 ? h : w, oh = turns % 2 ? w : h;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow) * oh);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      if (turns == 1)
        sx = y, sy = h - 1 - x;
      else if (turns == 2)
        sx = w - 1 - x, sy = h - 1 - y;
      else
        sx = w - 1 - y, sy = x;
      out[static_cast<std::size_t>(y) * ow + x] = pixels[static_cast<std::size_t>(sy) * stride + sx];
    }
  return out;
}

// The pixels a copy of w x h texels turned along axes (as in TBitmapKey::Axes) takes: the box
// around the turned part with its softened edge (half a texel beyond each side), and a pixel
// more on each side.
TCanvas::TImpl::TTurnedSize TCanvas::TImpl::TurnedSize(const std::array<int, 4>& axes, int w, int h) {
  const double ux = axes[0] / 256.0, uy = axes[1] / 256.0, vx = axes[2] / 256.0, vy = axes[3] / 256.0;
  const double a = (w + 1.0) / w, b = (h + 1.0) / h;
  return {static_cast<int>(std::ceil(std::abs(ux) * a + std::abs(vx) * b)) + 2,
          static_cast<int>(std::ceil(std::abs(uy) * a + std::abs(vy) * b)) + 2};
}

// w x h pixels drawn along axes once, centred in TurnedSize(axes, w, h): each pixel is sampled
// between the four texels nearest to where it falls in the part (weighted by their alpha), and
// beyond the part's edge there is nothing, so the edge fades over a pixel.
std::vector<std::uint32_t> TCanvas::TImpl::TurnAny(const std::uint32_t* pixels, int w, int h, int stride,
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
      out[static_cast<std::size_t>(j) * size.W + i] =
          a8 << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
    }
  return out;
}

// Area-averaged reduction of the key's part to its size, weighting colour by coverage so that
// transparent pixels do not darken the edges. Done once per size; drawing the result texel for
// pixel is far cheaper every frame than sampling the large picture.
std::vector<std::uint32_t> TCanvas::TImpl::Shrink(const TBitmap& bitmap, const TBitmapKey& key) {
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

}  // namespace qi
