#include "platform/TextEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Log.h"
#include "platform/Utf8.h"

namespace qi {
namespace text {

namespace {

constexpr std::size_t kMaxMeasures = 1024;
constexpr std::size_t kMaxFonts = 24;

struct TFontData {
  std::span<const unsigned char> Bytes;
  std::string Name;
};

std::array<TFontData, 3>& FontFiles() {
  static std::array<TFontData, 3> files;
  return files;
}

const TFontData& FileOf(TFace face) {
  return FontFiles()[static_cast<std::size_t>(face)];
}

// FontSize is the em in logical pixels; SDL_ttf's point size at its 72 dpi is the em in pixels.

// ---------------------------------------------------------------- fonts

class TFonts {
 public:
  ~TFonts() { Release(); }

  // Null when SDL_ttf or the font is unavailable.
  TTF_Font* Font(TFace face, int px) {
    if (px <= 0 || !Ready()) return nullptr;
    ++FClock;
    for (auto& e : FFonts)
      if (e.Face == face && e.Px == px) {
        e.Used = FClock;
        return e.Font.get();
      }
    auto bytes = FileOf(face).Bytes;
    if (bytes.empty() && face != TFace::Regular)
      SDL_LogWarn(LogVideo, "No font for face %d, the regular face stands in", static_cast<int>(face));
    if (bytes.empty()) bytes = FileOf(TFace::Regular).Bytes;
    TFontHandle font;
    if (!bytes.empty()) {
      if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())))
        font.reset(TTF_OpenFontRW(rw, 1, px));
    }
    if (!font)
      SDL_LogWarn(LogVideo, "Font %s at %d px unavailable: %s", FileOf(face).Name.c_str(), px,
                  TTF_GetError());
    if (FFonts.size() >= kMaxFonts) {
      auto oldest =
          std::min_element(FFonts.begin(), FFonts.end(), [](auto& a, auto& b) { return a.Used < b.Used; });
      FFonts.erase(oldest);
    }
    // A failed open is remembered too, so it is not retried every frame.
    FFonts.push_back({face, px, std::move(font), FClock});
    return FFonts.back().Font.get();
  }

  void Release() {
    // After the application has shut SDL_ttf down, closing would touch freed state: leak instead.
    const bool alive = FInitialised && TTF_WasInit() > 0;
    if (!alive)
      for (auto& e : FFonts) static_cast<void>(e.Font.release());
    FFonts.clear();
    if (alive) TTF_Quit();
    FInitialised = false;
    FFailed = false;
  }

 private:
  bool Ready() {
    if (FInitialised) return true;
    if (FFailed) return false;
    // Our own reference keeps SDL_ttf alive for as long as fonts are cached.
    if (TTF_Init() != 0) {
      SDL_LogWarn(LogVideo, "No text can be drawn, SDL_ttf failed to start: %s", TTF_GetError());
      FFailed = true;
      return false;
    }
    FInitialised = true;
    return true;
  }

  struct TEntry {
    TFace Face;
    int Px;
    TFontHandle Font;
    std::uint64_t Used;
  };
  std::vector<TEntry> FFonts;
  std::uint64_t FClock = 0;
  bool FInitialised = false;
  bool FFailed = false;
};

TFonts& Fonts() {
  static TFonts fonts;
  return fonts;
}

// ---------------------------------------------------------------- text layout

std::string& Scratch() {
  static std::string s;
  return s;
}

int LineWidth(TTF_Font* font, std::string_view s) {
  if (s.empty()) return 0;
  std::string& buf = Scratch();
  buf.assign(s);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, buf.c_str(), &w, &h) != 0) return 0;
  return w;
}

void WrapParagraph(TTF_Font* font, std::string_view para, int wrapPx, std::vector<std::string>& out) {
  if (wrapPx <= 0) {
    out.emplace_back(para);
    return;
  }
  std::string line;
  std::size_t i = 0;
  while (i < para.size()) {
    std::size_t j = para.find(' ', i);
    if (j == std::string_view::npos) j = para.size();
    const std::string_view word = para.substr(i, j - i);
    i = j + 1;
    if (word.empty()) continue;
    std::string candidate = line;
    if (!candidate.empty()) candidate += ' ';
    candidate += word;
    if (LineWidth(font, candidate) <= wrapPx) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) out.push_back(std::move(line));
    line.clear();
    if (LineWidth(font, word) <= wrapPx) {
      line.assign(word);
      continue;
    }
    // A word wider than the box is cut between code points; its last piece starts the next line.
    std::size_t start = 0;
    while (start < word.size()) {
      std::size_t end = NextCodePoint(word, start);
      while (end < word.size()) {
        const std::size_t next = NextCodePoint(word, end);
        if (LineWidth(font, word.substr(start, next - start)) > wrapPx) break;
        end = next;
      }
      if (end >= word.size()) {
        line.assign(word.substr(start));
        break;
      }
      out.emplace_back(word.substr(start, end - start));
      start = end;
    }
  }
  out.push_back(std::move(line));
}

struct TMeasure {
  int Width = 0;
  int Height = 0;
};

TTextCache<TMeasure>& Measures() {
  static TTextCache<TMeasure> cache;
  return cache;
}

std::uint64_t NextMeasureStamp() {
  static std::uint64_t stamp = 0;
  return ++stamp;
}

TSizeF EstimateText(std::string_view text, float fontSize) {
  int lines = 1, widest = 0, current = 0;
  for (std::size_t i = 0; i < text.size(); i = NextCodePoint(text, i)) {
    if (text[i] == '\n') {
      ++lines;
      current = 0;
    } else {
      widest = std::max(widest, ++current);
    }
  }
  return {widest * fontSize * 0.55f, lines * fontSize * 1.2f};
}

}  // namespace

TFace FaceOf(const TTextSettings& s) {
  return s.Display ? TFace::Display : s.Bold ? TFace::Bold : TFace::Regular;
}

int PixelSize(float fontSize, float scale) {
  if (!(fontSize > 0) || !(scale > 0)) return 0;
  return std::max(1, static_cast<int>(std::lround(fontSize * scale)));
}

TTF_Font* Font(TFace face, int px) {
  return Fonts().Font(face, px);
}

TTextLayout LayoutText(TTF_Font* font, std::string_view text, int wrapPx) {
  TTextLayout l;
  std::size_t i = 0;
  while (true) {
    std::size_t j = text.find('\n', i);
    std::string_view para = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    WrapParagraph(font, para, wrapPx, l.Lines);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  for (const auto& line : l.Lines) {
    l.Widths.push_back(LineWidth(font, line));
    l.Width = std::max(l.Width, l.Widths.back());
  }
  l.LineSkip = TTF_FontLineSkip(font);
  l.Height = TTF_FontHeight(font) + static_cast<int>(l.Lines.size() - 1) * l.LineSkip;
  return l;
}

// White text with coverage in alpha; the colour comes from the vertices, so one texture
// serves every colour and fade of the same text.
TSurfaceHandle RenderLayout(TTF_Font* font, const TTextLayout& l, TTextAlign align) {
  if (l.Width <= 0 || l.Height <= 0) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  TSurfaceHandle target{SDL_CreateRGBSurfaceWithFormat(0, l.Width, l.Height, 32, SDL_PIXELFORMAT_ARGB8888)};
  if (!target) return nullptr;
  // Transparent white underneath keeps the blended edges white instead of darkening them.
  SDL_FillRect(target.get(), nullptr, 0x00FFFFFF);
  for (std::size_t k = 0; k < l.Lines.size(); ++k) {
    if (l.Lines[k].empty()) continue;
    const TSurfaceHandle line{TTF_RenderUTF8_Blended(font, l.Lines[k].c_str(), white)};
    if (!line) continue;
    SDL_Rect at{0, static_cast<int>(k) * l.LineSkip, line->w, line->h};
    if (align == TTextAlign::Center) at.x = (l.Width - l.Widths[k]) / 2;
    if (align == TTextAlign::Trailing) at.x = l.Width - l.Widths[k];
    SDL_SetSurfaceBlendMode(line.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(line.get(), nullptr, target.get(), &at);
  }
  return target;
}

TSizeF MeasureAt(const std::string& text, const TTextSettings& s, float maxWidth, float scale) {
  const int px = PixelSize(s.FontSize, scale);
  if (px <= 0) return {};
  const int wrapPx =
      s.WordWrap && maxWidth > 0 ? std::max(1, static_cast<int>(std::floor(maxWidth * scale))) : 0;
  const TFace face = FaceOf(s);
  const TTextKeyView key{text, px, wrapPx, static_cast<std::uint8_t>(face), 0};
  const std::uint64_t stamp = NextMeasureStamp();
  if (const TMeasure* m = Measures().Find(key, stamp)) return {m->Width / scale, m->Height / scale};
  TTF_Font* font = Fonts().Font(face, px);
  if (!font) return EstimateText(text, s.FontSize);
  TMeasure m;
  if (text.empty()) {
    m.Height = TTF_FontHeight(font);
  } else {
    const TTextLayout l = LayoutText(font, text, wrapPx);
    m = {l.Width, l.Height};
  }
  Measures().Insert(key, m, stamp, kMaxMeasures, [](TMeasure&) {});
  return {m.Width / scale, m.Height / scale};
}

float TextOffsetAt(const std::string& text, int codePoint, const TTextSettings& s, float scale) {
  if (codePoint <= 0 || text.empty()) return 0;
  const std::size_t bytes = ByteOfCodePoint(text, codePoint);
  TTF_Font* font = Fonts().Font(FaceOf(s), PixelSize(s.FontSize, scale));
  if (!font) return std::min(codePoint, CodePointCount(text)) * s.FontSize * 0.55f;
  return LineWidth(font, std::string_view(text).substr(0, bytes)) / scale;
}

}  // namespace text

using namespace text;

// ---------------------------------------------------------------- free text functions

TSizeF MeasureText(const std::string& text, const TTextSettings& settings, float maxWidth) {
  return MeasureAt(text, settings, maxWidth, 1);
}

float TextOffset(const std::string& text, int codePoint, const TTextSettings& settings) {
  return TextOffsetAt(text, codePoint, settings, 1);
}

int TextHitTest(const std::string& text, float x, const TTextSettings& settings) {
  const int count = CodePointCount(text);
  int best = 0;
  float bestDistance = std::abs(x);
  for (int i = 1; i <= count; ++i) {
    const float d = std::abs(TextOffset(text, i, settings) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void ReleaseFonts() {
  Fonts().Release();
  Measures().Clear([](TMeasure&) {});
}

void SetFontData(TFace face, std::span<const unsigned char> bytes, std::string name) {
  FontFiles()[static_cast<std::size_t>(face)] = {bytes, std::move(name)};
  ReleaseFonts();  // sizes opened from the old file must not linger
}

}  // namespace qi
