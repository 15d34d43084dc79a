// The canvas's cache of textures made from pictures, and the modes they are drawn in.

#include "platform/CanvasImpl.h"
#include "platform/Log.h"

namespace qi {

namespace {

// See-through pictures up to this many texels keep their alpha to trim what they draw.
constexpr int kMaxTrimTexels = 512 * 512;

bool NearInteger(double v) {
  return v >= 0.999 && std::abs(v - std::round(v)) < 1e-3;
}

}  // namespace

SDL_Texture* TCanvas::TImpl::BitmapTexture(const TBitmap& bitmap, TBitmapTexture** entry) {
  return Texture(bitmap, TBitmapKey{bitmap.Data()}, entry);
}

// The texture for key, made on first use: the whole picture, or a part of it shrunk.
SDL_Texture* TCanvas::TImpl::Texture(const TBitmap& bitmap, const TBitmapKey& key, TBitmapTexture** entry) {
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
TTextureHandle TCanvas::TImpl::CopyTexture(const std::uint32_t* pixels, int w, int h, int stride) {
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

// An opaque picture drawn at full opacity is copied, not blended: the same pixels for less work.
void TCanvas::TImpl::ChooseBlendMode(TBitmapTexture& e, float alpha) {
  const SDL_BlendMode mode = e.Opaque && alpha >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  // Asked of the texture: replaying a recorded frame sets its modes too.
  SDL_BlendMode now;
  if (SDL_GetTextureBlendMode(e.Texture.get(), &now) == 0 && now == mode) return;
  SDL_RenderFlush(Renderer);
  SDL_SetTextureBlendMode(e.Texture.get(), mode);
}

// Whole-number magnifications stay crisp; everything else is smoothed.
void TCanvas::TImpl::ChooseScaleMode(TBitmapTexture& e, double texelsX, double texelsY, double destX,
                                     double destY) {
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

}  // namespace qi
