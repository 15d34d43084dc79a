#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qi {

// Pixels are 32-bit ARGB, not premultiplied.
struct TPixelData {
  int PixelWidth = 0;
  int PixelHeight = 0;
  // Physical pixels per logical pixel: built-in art is rasterised above 1 to stay sharp on HiDPI.
  float Scale = 1;
  std::vector<std::uint32_t> Pixels;
};

// A picture shared copy-on-write: copying a bitmap is cheap, changing one makes its own pixels.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);

  // Logical size (what the game measures frames and sprites in).
  int Width() const;
  int Height() const;
  // Width() or Height() is 0 (under half a logical pixel), asked on every picture painted.
  bool IsEmpty() const {
    return !FData || 2.0f * static_cast<float>(FData->PixelWidth) < FData->Scale ||
           2.0f * static_cast<float>(FData->PixelHeight) < FData->Scale;
  }
  float Scale() const { return FData ? FData->Scale : 1.0f; }
  int PixelWidth() const { return FData ? FData->PixelWidth : 0; }
  int PixelHeight() const { return FData ? FData->PixelHeight : 0; }

  void Assign(const TBitmap& other) { FData = other.FData; }
  void SetSize(int width, int height);  // transparent
  void Clear() { FData.reset(); }

  // Pictures from files are PNG, at most this many pixels a side and this many bytes: a 4K
  // background fits with room to spare, and a picture that claims more is refused from its header
  // before anything is decoded.
  static constexpr int MaxFileSide = 4096;
  static constexpr std::uintmax_t MaxFileBytes = 32u << 20;
  // Throws qi::Exception when the file cannot be read as a picture or is beyond those limits; the
  // bitmap is unchanged then.
  void LoadFromFile(const std::string& path);
  // Decodes a picture file held in memory (PNG and the like); scale as for TPixelData.
  bool LoadFromMemory(std::span<const unsigned char> data, float scale = 1);
  // Rasterises an SVG document at width x height logical pixels times scale.
  bool LoadFromSvg(std::span<const unsigned char> svg, int width, int height, float scale = 1);
  void FlipHorizontal();
  // Says how many physical pixels make a logical one, keeping the pixels.
  void SetScale(float scale);

  std::uint32_t PixelAt(int px, int py) const;  // physical coordinates
  const std::uint32_t* Pixels() const { return FData ? FData->Pixels.data() : nullptr; }
  std::uint32_t* MutablePixels();

  // Identity of the shared pixels, for texture caches; changes whenever the picture does.
  const TPixelData* Data() const { return FData.get(); }
  std::shared_ptr<const TPixelData> Shared() const { return FData; }

  static TBitmap FromPixels(int pixelWidth, int pixelHeight, std::vector<std::uint32_t> pixels,
                            float scale = 1);

 private:
  std::shared_ptr<TPixelData> FData;
};

}  // namespace qi
