#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Control.h"
#include "platform/Geometry.h"

struct SDL_Renderer;

namespace qi {

class TDisplayList;

// Text metrics without a renderer, in logical pixels (scale 1), for layout and for placing the
// edit box's caret. They fall back to a rough estimate when no font can be opened.
// maxWidth > 0 wraps at word boundaries when settings.WordWrap is set.
TSizeF MeasureText(const std::string& text, const TTextSettings& settings, float maxWidth = 0);
// x of the caret placed before code point codePoint (clamped to the text).
float TextOffset(const std::string& text, int codePoint, const TTextSettings& settings);
// Code point whose caret position is nearest to x.
int TextHitTest(const std::string& text, float x, const TTextSettings& settings);

// The three faces text is drawn in: TTextSettings picks Display, else Bold, else Regular.
enum class TFace : std::uint8_t { Regular, Bold, Display };
// Gives the canvas a face's font file (TrueType or OpenType). The bytes must outlive every
// canvas; `name` is what diagnostics call the font. A face without a file uses Regular's.
void SetFontData(TFace face, std::span<const unsigned char> bytes, std::string name);

// Closes the cached fonts. Fonts hold a reference on SDL_ttf, so an application that shuts
// SDL_ttf down itself calls this first; the cache reopens fonts on the next use.
void ReleaseFonts();

// Draws on an SDL renderer in logical coordinates. The current matrix maps local coordinates to
// logical window coordinates; Scale (physical pixels per logical pixel) is applied last, so text
// and pictures are drawn at the screen's full resolution. Opacity multiplies every colour.
// Textures for bitmaps and text are cached across frames; the canvas must be destroyed before
// its renderer. The renderer must not have a render scale or logical size of its own.
class TCanvas {
 public:
  TCanvas(SDL_Renderer* renderer, float scale);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  SDL_Renderer* Renderer() const;
  float Scale() const;
  void SetScale(float scale);

  const TMatrix& Matrix() const;
  void SetMatrix(const TMatrix& m);
  float Opacity() const;
  void SetOpacity(float opacity);

  // One frame: BeginFrame resets the matrix, opacity and clip; EndFrame drops textures that
  // have not been drawn for a while. PaintTree calls both.
  void BeginFrame();
  void EndFrame();

  // --- shapes, in local coordinates; radii round the corners (clamped to half the size) ---
  void FillRect(const TRectF& r, const TBrush& brush, float xRadius = 0, float yRadius = 0);
  void FillRect(const TRectF& r, std::uint32_t color, float xRadius = 0, float yRadius = 0);
  // Colour blends from top to bottom.
  void FillGradientRect(const TRectF& r, std::uint32_t top, std::uint32_t bottom, float xRadius = 0,
                        float yRadius = 0);
  void FillEllipse(const TRectF& r, std::uint32_t color);
  // The outline lies inside r.
  void StrokeRect(const TRectF& r, std::uint32_t color, float thickness, float xRadius = 0,
                  float yRadius = 0);
  void DrawLine(TPointF a, TPointF b, std::uint32_t color, float thickness);

  // --- pictures; source is in the bitmap's logical pixels ---
  void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity = 1);
  void DrawBitmap(const TBitmap& bitmap, const TRectF& dest, float opacity = 1);

  // --- text, UTF-8 ---
  // Aligned in box by the settings; wraps at the box's width when WordWrap is set.
  void FillText(const TRectF& box, const std::string& text, const TTextSettings& settings, float opacity = 1);
  // As the free functions, but measured at this canvas's scale.
  TSizeF MeasureText(const std::string& text, const TTextSettings& settings, float maxWidth = 0) const;
  float TextOffset(const std::string& text, int codePoint, const TTextSettings& settings) const;

  // Clips to a local rectangle while the matrix keeps it axis-aligned (returns false otherwise,
  // and nothing is clipped). Every PushClip needs a PopClip.
  bool PushClip(const TRectF& r);
  void PopClip();

  // The pixel format of what the canvas draws into. Where it is a 32-bit format without alpha,
  // opaque pictures made from then on are kept in it too and copied as they are wherever they are
  // drawn texel for pixel at full opacity; the same pixels, for a plain copy instead of a
  // conversion of each. 0 (or any other format) keeps every picture in ARGB only.
  void SetTargetFormat(std::uint32_t format);

  // Whether a picture drawn turned by an angle other than quarter turns (or slanted, or
  // mirrored) is drawn from a copy turned once and kept, placed upright to the nearest whole
  // pixel: far cheaper for a software renderer than sampling triangles every frame, and smoothed
  // between texels. Off by default: the picture is drawn as triangles, exactly where it lands.
  void SetTurnedCopies(bool on);

  // While a list is set, draws are recorded into it (TDisplayList) instead of painted; textures
  // the canvas drops meanwhile live on until ReleaseDropped, so the list can be replayed.
  void SetRecorder(TDisplayList* list);
  void ReleaseDropped();

  // Cache statistics, for tests and diagnostics.
  std::size_t BitmapTextureCount() const;
  std::size_t TextTextureCount() const;
  std::uint64_t TexturesCreated() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Paints root and its visible descendants in painting order, each in its own frame, as one
// frame of the canvas. Clears nothing and presents nothing. Below 1, blend places moving
// controls that far between their last two ticks (TControl::PaintPosition).
void PaintTree(TCanvas& canvas, const TControl& root, float blend = 1);

// Paints root offscreen over opaque black, without a window, at width x height logical pixels
// times scale. The result's Scale() is scale.
TBitmap RenderToBitmap(const TControl& root, int width, int height, float scale = 1, float blend = 1);

bool SavePng(const TBitmap& bitmap, const std::string& path);

}  // namespace qi
