/*
 * Decodes PNG, other image and SVG data into ARGB pixel buffers, and makes the few edits a picture
 * needs. The three loaders meet in FromSurface, which turns whatever SDL_image returned into one
 * pixel layout. Each loader builds its result aside and moves it into FData as the last step, so a
 * failed load leaves the old picture in place. Loading from a path checks size limits first and
 * throws on failure, while the in-memory loaders return false.
 */
#include "platform/Bitmap.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/Exception.h"
#include "platform/SdlHandles.h"
#include "platform/Paths.h"

namespace qi {

namespace {

// Only reads the surface, which stays the caller's to free. The scale is recorded beside the
// pixels and resamples nothing; null means there was nothing to convert or SDL refused.
std::shared_ptr<TPixelData> FromSurface(SDL_Surface* loaded, float scale) {
  if (!loaded || loaded->w <= 0 || loaded->h <= 0) return nullptr;
  auto data = std::make_shared<TPixelData>();
  data->PixelWidth = loaded->w;
  data->PixelHeight = loaded->h;
  data->Scale = scale;
  data->Pixels.resize(static_cast<size_t>(loaded->w) * loaded->h);
  // Converted straight into our own buffer, so a large picture is not held a third time
  // meanwhile; pictures with a palette take the long way through a converted surface.
  TSurfaceHandle converted;
  // SDL_ConvertPixels is given a format number and no palette, so it could not look up the colours
  // of indexed pixels.
  if (!loaded->format || SDL_ISPIXELFORMAT_INDEXED(loaded->format->format)) {
    converted.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return nullptr;
  }
  SDL_Surface* source = converted ? converted.get() : loaded;
  const TSurfaceLock lock(source);
  // The target pitch is exactly four bytes a pixel: rows are packed without padding, which the y *
  // PixelWidth + x indexing elsewhere relies on.
  const bool ok = lock.Locked() && SDL_ConvertPixels(source->w, source->h, source->format->format,
                                                     source->pixels, source->pitch, SDL_PIXELFORMAT_ARGB8888,
                                                     data->Pixels.data(), source->w * 4) == 0;
  return ok ? data : nullptr;
}

// PNG stores its numbers high byte first: bytes 0, 0, 1, 0 give 256. Widening each byte before the
// shift keeps a high byte of 128 or more out of the sign bit of an int.
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The whole file, if it is a regular file no bigger than maxBytes; else an error in words.
std::string ReadLimited(const std::string& path, std::uintmax_t maxBytes, std::vector<unsigned char>& out) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  // With an error code passed in, a missing path gives false here instead of an exception.
  if (!std::filesystem::is_regular_file(file, ec)) return "it is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  if (size > maxBytes) return "it is larger than " + std::to_string(maxBytes >> 20) + " MB";
  std::ifstream in(file, std::ios::binary);
  if (!in) return "it cannot be opened";
  out.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Keeps only the bytes that really arrived, in case the file shrank after its size was taken.
  out.resize(static_cast<size_t>(in.gcount()));
  return {};
}

}  // namespace

TBitmap::TBitmap(int width, int height) {
  SetSize(width, height);
}

// Rounds to the nearest logical pixel, halves upwards: 5 physical pixels at scale 2 are 3 wide,
// and 1 pixel at scale 3 is 0.
int TBitmap::Width() const {
  return FData ? static_cast<int>(std::lround(FData->PixelWidth / FData->Scale)) : 0;
}

int TBitmap::Height() const {
  return FData ? static_cast<int>(std::lround(FData->PixelHeight / FData->Scale)) : 0;
}

// Starts over with a new buffer at scale 1, even when the size is the same; other bitmaps sharing
// the old one keep it. Negative sizes count as 0.
void TBitmap::SetSize(int width, int height) {
  auto data = std::make_shared<TPixelData>();
  data->PixelWidth = std::max(0, width);
  data->PixelHeight = std::max(0, height);
  data->Pixels.assign(static_cast<size_t>(data->PixelWidth) * data->PixelHeight, 0);
  FData = std::move(data);
}

void TBitmap::LoadFromFile(const std::string& path) {
  auto fail = [&](const std::string& why) {
    throw Exception("Cannot read the picture \"" + path + "\": " + why);
  };
  std::vector<unsigned char> bytes;
  if (std::string error = ReadLimited(path, MaxFileBytes, bytes); !error.empty()) fail(error);
  // The size from the header, checked before the decoder sees the file: the signature, then the
  // IHDR chunk with width and height.
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 24 bytes are the signature (8), the chunk's length (4) and type (4), then width at 16 and
  // height at 20. The length test comes first so that the comparisons stay inside the buffer.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    fail("it is not a PNG picture");
  const std::uint32_t width = BigEndian32(bytes.data() + 16), height = BigEndian32(bytes.data() + 20);
  // Compared unsigned, so a claim above the int range is refused here and the casts to int further
  // down are exact.
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(MaxFileSide) ||
      height > static_cast<std::uint32_t>(MaxFileSide))
    fail("it claims " + std::to_string(width) + " by " + std::to_string(height) + " pixels, more than " +
         std::to_string(MaxFileSide) + " a side");
  // The stream reads from bytes without copying them, so bytes must live until decoding is over.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  const TSurfaceHandle loaded{rw ? IMG_LoadPNG_RW(rw) : nullptr};
  if (rw) SDL_RWclose(rw);
  if (!loaded) fail(IMG_GetError());
  // The decoder's own idea of the size must match what the header promised.
  if (loaded->w != static_cast<int>(width) || loaded->h != static_cast<int>(height)) fail("it is damaged");
  auto data = FromSurface(loaded.get(), 1);
  if (!data || data->PixelWidth == 0 || data->PixelHeight == 0) fail("it is empty or damaged");
  FData = std::move(data);
}

bool TBitmap::LoadFromMemory(std::span<const unsigned char> data, float scale) {
  if (data.empty()) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) return false;
  // The 1 hands the stream over to be closed, on failure too, so there is no SDL_RWclose here as
  // in the other loaders.
  const TSurfaceHandle loaded{IMG_Load_RW(rw, 1)};
  if (!loaded) return false;
  auto decoded = FromSurface(loaded.get(), scale);
  if (!decoded || decoded->PixelWidth == 0) return false;
  FData = std::move(decoded);
  return true;
}

bool TBitmap::LoadFromSvg(std::span<const unsigned char> svg, int width, int height, float scale) {
  if (svg.empty()) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!rw) return false;
  // 100 logical pixels at scale 1.5 are drawn as 150. The size stored in the end is the returned
  // surface's own.
  const int pw = static_cast<int>(std::lround(width * scale));
  const int ph = static_cast<int>(std::lround(height * scale));
  const TSurfaceHandle loaded{IMG_LoadSizedSVG_RW(rw, pw, ph)};
  SDL_RWclose(rw);
  if (!loaded) return false;
  auto data = FromSurface(loaded.get(), scale);
  if (!data) return false;
  FData = std::move(data);
  return true;
}

void TBitmap::FlipHorizontal() {
  if (!FData) return;
  auto copy = std::make_shared<TPixelData>(*FData);
  for (int y = 0; y < copy->PixelHeight; ++y) {
    auto row = copy->Pixels.begin() + static_cast<size_t>(y) * copy->PixelWidth;
    std::reverse(row, row + copy->PixelWidth);
  }
  FData = std::move(copy);
}

void TBitmap::SetScale(float scale) {
  // Written as !(scale > 0) so that NaN is turned away along with zero and negatives.
  if (!FData || !(scale > 0) || FData->Scale == scale) return;
  // A shared buffer is copied first, so the other holders keep their scale; a sole owner is
  // changed in place.
  if (FData.use_count() > 1) FData = std::make_shared<TPixelData>(*FData);
  FData->Scale = scale;
}

// Coordinates outside the picture read as transparent, so a caller may probe past the edges.
std::uint32_t TBitmap::PixelAt(int px, int py) const {
  if (!FData || px < 0 || py < 0 || px >= FData->PixelWidth || py >= FData->PixelHeight) return 0;
  return FData->Pixels[static_cast<size_t>(py) * FData->PixelWidth + px];
}

// Each call copies the whole picture, so fetch the pointer once for a round of edits. It belongs
// to the buffer of that moment and must not be used after the bitmap is given another.
std::uint32_t* TBitmap::MutablePixels() {
  if (!FData) return nullptr;
  // Always a fresh buffer: caches know a picture by its buffer, so an edit must change it.
  FData = std::make_shared<TPixelData>(*FData);
  return FData->Pixels.data();
}

TBitmap TBitmap::FromPixels(int pixelWidth, int pixelHeight, std::vector<std::uint32_t> pixels, float scale) {
  TBitmap b;
  auto data = std::make_shared<TPixelData>();
  data->PixelWidth = pixelWidth;
  data->PixelHeight = pixelHeight;
  data->Scale = scale;
  data->Pixels = std::move(pixels);
  // Makes the count fit the size: missing pixels become transparent and surplus ones are dropped.
  data->Pixels.resize(static_cast<size_t>(pixelWidth) * pixelHeight, 0);
  b.FData = std::move(data);
  return b;
}

}  // namespace qi
