// Text drawn from textures of laid-out lines, kept by content.

#include "platform/CanvasImpl.h"
#include "platform/Log.h"

namespace qi {

using namespace text;

namespace {

// Draws text as textured rectangles. FillText works out the pixel size and wrap width, asks
// TextTexture for a texture, aligns it in the box and emits two triangles. TextTexture looks in
// the Texts cache first, and only on a miss lays out, renders and uploads the text. Colour and
// opacity are applied through the vertices, so differently coloured uses of a text share one
// texture.
constexpr std::size_t kMaxTextTextures = 512;

}  // namespace

TCanvas::TImpl::TTextTexture* TCanvas::TImpl::TextTexture(const std::string& text, const TTextSettings& s,
                                                          int px, int wrapPx) {
  const TFace face = FaceOf(s);
  // Holds what changes the rendered pixels. Font size and canvas scale enter through px; vertical
  // alignment is left out because FillText applies it when placing the texture.
  const TTextKeyView key{text, px, wrapPx, static_cast<std::uint8_t>(face),
                         static_cast<std::uint8_t>(s.HorzAlign)};
  if (TTextTexture* t = Texts.Find(key, Frame)) return t;
  TTextTexture t;
  if (const TTextFont font = FontAt(face, px); font.Font) {
    const TTextLayout layout = LayoutText(font, text, wrapPx);
    if (const TSurfaceHandle surface{RenderLayout(font, layout, s.HorzAlign)}) {
      t.Texture.reset(SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                        surface->w, surface->h));
      if (!t.Texture) SDL_LogWarn(LogVideo, "A text is left out, no texture: %s", SDL_GetError());
      if (t.Texture) {
        SDL_UpdateTexture(t.Texture.get(), nullptr, surface->pixels, surface->pitch);
        SDL_SetTextureBlendMode(t.Texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.Texture.get(), SDL_ScaleModeLinear);
        TDisplayList::Identify(t.Texture.get());
        t.Width = surface->w;
        t.Height = surface->h;
        ++Created;
      }
    }
  }
  // Failures are kept too, so they are not retried every frame.
  return &Texts.Insert(key, std::move(t), Frame, kMaxTextTextures,
                       [this](TTextTexture& d) { Drop(d.Texture); });
}

void TCanvas::FillText(const TRectF& box, const std::string& text, const TTextSettings& s, float opacity) {
  if (text.empty() || !F->Renderer || ((s.Color >> 24) & 0xFF) == 0) return;
  const int px = PixelSize(s.FontSize, F->Scale);
  if (px <= 0) return;
  // Zero stands for no wrapping, so a wrapped box narrower than one pixel is raised to 1 rather
  // than turning wrapping off.
  const int wrapPx =
      s.WordWrap && box.Width() > 0 ? std::max(1, static_cast<int>(std::floor(box.Width() * F->Scale))) : 0;
  const TImpl::TTextTexture* t = F->TextTexture(text, s, px, wrapPx);
  if (!t || !t->Texture) return;
  // The texture is in physical pixels and the box in logical ones: 150 texels at Scale 1.5 are 100
  // wide.
  const float w = t->Width / F->Scale, h = t->Height / F->Scale;
  float x = box.Left, y = box.Top;
  if (s.HorzAlign == TTextAlign::Center) x += (box.Width() - w) / 2;
  if (s.HorzAlign == TTextAlign::Trailing) x = box.Right - w;
  if (s.VertAlign == TTextAlign::Center) y += (box.Height() - h) / 2;
  if (s.VertAlign == TTextAlign::Trailing) y = box.Bottom - h;
  const TMatrix& m = F->Matrix;
  // Rounding includes the matrix offset, which is then taken off again because the matrix still
  // applies to the vertices. With Dx = 0 and Scale 1.5, x = 10.2 falls on 15.3, rounds to 15 and
  // becomes 10.
  if (F->AxisAligned() && m.M11 == 1 && m.M22 == 1) {
    // On whole physical pixels the glyphs stay as sharp as they were rendered.
    x = static_cast<float>(std::round((m.Dx + x) * F->Scale) / F->Scale - m.Dx);
    y = static_cast<float>(std::round((m.Dy + y) * F->Scale) / F->Scale - m.Dy);
  }
  const SDL_Color c = TImpl::ToColor(s.Color, F->Opacity * opacity);
  F->Verts.clear();
  F->Indices.clear();
  F->Verts.push_back(F->Vertex({x, y}, c, 0, 0));
  F->Verts.push_back(F->Vertex({x + w, y}, c, 1, 0));
  F->Verts.push_back(F->Vertex({x + w, y + h}, c, 1, 1));
  F->Verts.push_back(F->Vertex({x, y + h}, c, 0, 1));
  F->Indices.insert(F->Indices.end(), {0, 1, 2, 0, 2, 3});
  F->Emit(t->Texture.get());
}

TSizeF TCanvas::MeasureText(const std::string& text, const TTextSettings& settings, float maxWidth) const {
  // Measured at the canvas's own scale, the one FillText renders with.
  return MeasureAt(text, settings, maxWidth, F->Scale);
}

float TCanvas::TextOffset(const std::string& text, int codePoint, const TTextSettings& settings) const {
  return TextOffsetAt(text, codePoint, settings, F->Scale);
}

}  // namespace qi
