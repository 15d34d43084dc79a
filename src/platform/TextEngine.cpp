#include "platform/TextEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/Bidi.h"
#include "platform/Log.h"
#include "platform/Utf8.h"

namespace qi {
namespace text {

namespace {

constexpr std::size_t kMaxMeasures = 1024;
constexpr std::size_t kMaxFonts = 24;
// Code points whose fallback font is remembered; past this the memory starts afresh.
constexpr std::size_t kMaxCoverage = 4096;
// The size fallback fonts are opened at only to learn which letters they have.
constexpr int kProbePx = 16;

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

  // The first font of the fallback chain that has c, or -1 when none has it. The chain is asked
  // of the lookup the first time this is called.
  int FallbackFor(char32_t c) {
    if (!FLookedUp) LookUp(c);
    if (const auto it = FCoverage.find(c); it != FCoverage.end()) return it->second;
    int found = -1;
    for (std::size_t k = 0; k < FChain.size() && found < 0; ++k)
      if (TTF_Font* probe = Probe(k); probe && TTF_GlyphIsProvided32(probe, c)) found = static_cast<int>(k);
    if (FCoverage.size() >= kMaxCoverage) FCoverage.clear();
    FCoverage.emplace(c, found);
    return found;
  }

  // The chain's font `index` at this size; a family without a bold face is made bold here.
  // Null when it cannot be opened.
  TTF_Font* Fallback(int index, int px, bool bold) {
    if (index < 0 || static_cast<std::size_t>(index) >= FChain.size() || px <= 0 || !Ready()) return nullptr;
    ++FClock;
    for (auto& e : FFallbacks)
      if (e.Index == index && e.Px == px && e.Bold == bold) {
        e.Used = FClock;
        return e.Font.get();
      }
    const TFallbackFont& file = FChain[static_cast<std::size_t>(index)];
    TFontHandle font;
    if (bold && !file.BoldPath.empty()) font.reset(TTF_OpenFontIndex(file.BoldPath.c_str(), px, file.BoldIndex));
    if (!font) {
      font.reset(TTF_OpenFontIndex(file.Path.c_str(), px, file.Index));
      if (font && bold) TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    }
    if (!font)
      SDL_LogWarn(LogVideo, "Fallback font %s at %d px unavailable: %s", file.Path.c_str(), px, TTF_GetError());
    if (FFallbacks.size() >= kMaxFonts) {
      auto oldest = std::min_element(FFallbacks.begin(), FFallbacks.end(),
                                     [](auto& a, auto& b) { return a.Used < b.Used; });
      FFallbacks.erase(oldest);
    }
    FFallbacks.push_back({index, px, bold, std::move(font), FClock});
    return FFallbacks.back().Font.get();
  }

  void SetLookup(TFallbackLookup lookup) {
    Release();
    FLookup = std::move(lookup);
    FLookedUp = false;
    FChain.clear();
    FCoverage.clear();
  }

  void Release() {
    // After the application has shut SDL_ttf down, closing would touch freed state: leak instead.
    const bool alive = FInitialised && TTF_WasInit() > 0;
    if (!alive) {
      for (auto& e : FFonts) static_cast<void>(e.Font.release());
      for (auto& e : FFallbacks) static_cast<void>(e.Font.release());
      for (auto& p : FProbes) static_cast<void>(p.release());
    }
    FFonts.clear();
    FFallbacks.clear();
    FProbes.clear();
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

  void LookUp(char32_t missing) {
    FLookedUp = true;
    FChain = FLookup ? FLookup(missing) : SystemFallbackFonts(missing);
    FCoverage.clear();
    if (FChain.empty())
      SDL_LogWarn(LogVideo, "No font on this system has U+%04X; such letters show as boxes",
                  static_cast<unsigned>(missing));
    for (const TFallbackFont& f : FChain)
      SDL_LogDebug(LogVideo, "Fallback font for letters the game's fonts lack: %s (face %d)%s%s", f.Path.c_str(),
                   f.Index, f.BoldPath.empty() ? ", made bold where needed" : ", bold ",
                   f.BoldPath.empty() ? "" : f.BoldPath.c_str());
  }

  // The chain's font `k` at a fixed size, opened once, to learn which letters it has.
  TTF_Font* Probe(std::size_t k) {
    if (!Ready()) return nullptr;
    if (FProbes.size() < FChain.size()) {
      FProbes.resize(FChain.size());
      FProbed.assign(FChain.size(), false);
    }
    if (!FProbed[k]) {
      FProbed[k] = true;
      FProbes[k].reset(TTF_OpenFontIndex(FChain[k].Path.c_str(), kProbePx, FChain[k].Index));
      if (!FProbes[k])
        SDL_LogWarn(LogVideo, "Fallback font %s unavailable: %s", FChain[k].Path.c_str(), TTF_GetError());
    }
    return FProbes[k].get();
  }

  struct TEntry {
    TFace Face;
    int Px;
    TFontHandle Font;
    std::uint64_t Used;
  };
  std::vector<TEntry> FFonts;
  struct TFallbackEntry {
    int Index;
    int Px;
    bool Bold;
    TFontHandle Font;
    std::uint64_t Used;
  };
  std::vector<TFallbackEntry> FFallbacks;
  TFallbackLookup FLookup;
  bool FLookedUp = false;
  std::vector<TFallbackFont> FChain;
  std::vector<TFontHandle> FProbes;
  std::vector<bool> FProbed;
  std::unordered_map<char32_t, int> FCoverage;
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

// Plain drawing of right-to-left text, as where SDL_ttf cannot shape; tests turn it on.
bool gPlainShaping = false;

// Sets the font up to shape one run; false where it cannot shape (SDL_ttf without HarfBuzz).
bool ShapeAs(TTF_Font* font, bool rtl, const char* script) {
  if (gPlainShaping) {
    TTF_SetFontDirection(font, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(font, "Zzzz");
    return false;
  }
  return TTF_SetFontDirection(font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR) == 0 &&
         TTF_SetFontScriptName(font, script) == 0;
}

// Marks, joiners, selectors and invisible controls: drawn in the font of the letter before them,
// and never a reason to look for another font.
bool StaysWithLetterBefore(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0x20D0 && c <= 0x20FF) || c == 0x3099 || c == 0x309A || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF || c == 0x00AD || (c >= 0xE0000 && c <= 0xE0FFF);
}

// A stretch of drawn text and the fallback font it is drawn in (-1: the face's own font).
struct TPiece {
  std::size_t Begin;
  std::size_t End;
  int Fallback;
};

// Splits text into pieces by the font that has its letters: the face's own wherever it can, else
// the first fallback font that has the letter; a letter no font has stays with the face's own
// font (its missing-glyph box). Text in ASCII alone is one piece, with no look at any font.
void SplitByFont(TTF_Font* font, std::string_view text, std::vector<TPiece>& out) {
  out.clear();
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    if (!text.empty()) out.push_back({0, text.size(), -1});
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = NextCodePoint(text, i);
    const char32_t c = CodePointAt(text, i);
    int fallback = -1;
    if (StaysWithLetterBefore(c))
      fallback = out.empty() ? -1 : out.back().Fallback;
    else if (!TTF_GlyphIsProvided32(font, c))
      fallback = Fonts().FallbackFor(c);
    if (!out.empty() && out.back().Fallback == fallback)
      out.back().End = next;
    else
      out.push_back({i, next, fallback});
    i = next;
  }
}

std::vector<TPiece>& PieceScratch() {
  static std::vector<TPiece> pieces;
  return pieces;
}

std::string& PieceText() {
  static std::string s;
  return s;
}

// Calls draw(font, text) for each piece of the line from left to right, with the font set up for
// it: the line's bidirectional runs, each split by the font that has its letters. text is what
// SDL_ttf draws for the piece (a right-to-left run is reordered here where the font cannot shape).
// Left-to-right text in the face's own font is one piece, shaped as it always was.
template <class Draw>
void ForEachRun(const TTextFont& font, std::string_view line, bool rtlParagraph, Draw draw) {
  std::string& buf = Scratch();
  std::vector<TPiece>& pieces = PieceScratch();
  for (const bidi::TRun& run : bidi::VisualRuns(line, rtlParagraph)) {
    const std::string_view piece = line.substr(run.Begin, run.End - run.Begin);
    const bool shaped = ShapeAs(font.Font, run.Rtl, run.Script);
    if (shaped)
      buf.assign(piece);
    else
      buf = bidi::PresentationText(piece, run.Rtl);
    SplitByFont(font.Font, buf, pieces);
    if (pieces.size() == 1 && pieces[0].Fallback < 0) {
      draw(font.Font, buf);
      continue;
    }
    // A shaped right-to-left run is in reading order, so its pieces go right to left.
    if (shaped && run.Rtl) std::reverse(pieces.begin(), pieces.end());
    for (const TPiece& p : pieces) {
      TTF_Font* f = p.Fallback < 0 ? font.Font : Fonts().Fallback(p.Fallback, font.Px, font.Bold);
      if (!f) f = font.Font;
      if (f != font.Font) ShapeAs(f, run.Rtl, run.Script);
      std::string& text = PieceText();
      text.assign(buf, p.Begin, p.End - p.Begin);
      draw(f, text);
    }
  }
}

int SizeOf(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

int LineWidth(const TTextFont& font, std::string_view s, bool rtlParagraph) {
  int w = 0;
  ForEachRun(font, s, rtlParagraph, [&](TTF_Font* f, const std::string& text) { w += SizeOf(f, text); });
  return w;
}

void WrapParagraph(const TTextFont& font, std::string_view para, int wrapPx, bool rtl, std::vector<std::string>& out) {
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
    if (LineWidth(font, candidate, rtl) <= wrapPx) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) out.push_back(std::move(line));
    line.clear();
    if (LineWidth(font, word, rtl) <= wrapPx) {
      line.assign(word);
      continue;
    }
    // A word wider than the box is cut after the last folder separator that fits, so that a
    // file's path breaks between its folders, else between code points; its last piece starts
    // the next line.
    std::size_t start = 0;
    while (start < word.size()) {
      std::size_t end = NextCodePoint(word, start);
      while (end < word.size()) {
        const std::size_t next = NextCodePoint(word, end);
        if (LineWidth(font, word.substr(start, next - start), rtl) > wrapPx) break;
        end = next;
      }
      if (end >= word.size()) {
        line.assign(word.substr(start));
        break;
      }
      const std::size_t sep = word.find_last_of("/\\", end - 1);
      if (sep != std::string_view::npos && sep > start) end = sep + 1;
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

TTextFont FontAt(TFace face, int px) {
  return {Fonts().Font(face, px), px, face != TFace::Regular};
}

void SetFallbackLookup(TFallbackLookup lookup) {
  Fonts().SetLookup(std::move(lookup));
  Measures().Clear([](TMeasure&) {});
}

TTextLayout LayoutText(const TTextFont& font, std::string_view text, int wrapPx) {
  TTextLayout l;
  std::size_t i = 0;
  while (true) {
    std::size_t j = text.find('\n', i);
    std::string_view para = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    const bool rtl = bidi::ParagraphIsRtl(para);
    WrapParagraph(font, para, wrapPx, rtl, l.Lines);
    l.Rtl.resize(l.Lines.size(), rtl);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  for (std::size_t k = 0; k < l.Lines.size(); ++k) {
    l.Widths.push_back(LineWidth(font, l.Lines[k], l.Rtl[k]));
    l.Width = std::max(l.Width, l.Widths.back());
  }
  l.LineSkip = TTF_FontLineSkip(font.Font);
  l.Height = TTF_FontHeight(font.Font) + static_cast<int>(l.Lines.size() - 1) * l.LineSkip;
  return l;
}

// White text with coverage in alpha; the colour comes from the vertices, so one texture
// serves every colour and fade of the same text.
TSurfaceHandle RenderLayout(const TTextFont& font, const TTextLayout& l, TTextAlign align) {
  if (l.Width <= 0 || l.Height <= 0) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  TSurfaceHandle target{SDL_CreateRGBSurfaceWithFormat(0, l.Width, l.Height, 32, SDL_PIXELFORMAT_ARGB8888)};
  if (!target) return nullptr;
  // Transparent white underneath keeps the blended edges white instead of darkening them.
  SDL_FillRect(target.get(), nullptr, 0x00FFFFFF);
  const int ascent = TTF_FontAscent(font.Font);
  for (std::size_t k = 0; k < l.Lines.size(); ++k) {
    int x = 0;
    if (align == TTextAlign::Center) x = (l.Width - l.Widths[k]) / 2;
    if (align == TTextAlign::Trailing) x = l.Width - l.Widths[k];
    ForEachRun(font, l.Lines[k], l.Rtl[k], [&](TTF_Font* f, const std::string& text) {
      const int advance = SizeOf(f, text);
      // A run of nothing visible (a lone joiner, say) has no surface; the line goes on.
      const TSurfaceHandle piece{advance > 0 ? TTF_RenderUTF8_Blended(f, text.c_str(), white) : nullptr};
      if (piece) {
        // Every font's letters stand on the line's own baseline.
        const int y = static_cast<int>(k) * l.LineSkip + (f == font.Font ? 0 : ascent - TTF_FontAscent(f));
        SDL_Rect at{x, y, piece->w, piece->h};
        SDL_SetSurfaceBlendMode(piece.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(piece.get(), nullptr, target.get(), &at);
      }
      x += advance;
    });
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
  const TTextFont font = FontAt(face, px);
  if (!font.Font) return EstimateText(text, s.FontSize);
  TMeasure m;
  if (text.empty()) {
    m.Height = TTF_FontHeight(font.Font);
  } else {
    const TTextLayout l = LayoutText(font, text, wrapPx);
    m = {l.Width, l.Height};
  }
  Measures().Insert(key, m, stamp, kMaxMeasures, [](TMeasure&) {});
  return {m.Width / scale, m.Height / scale};
}

float TextOffsetAt(const std::string& text, int codePoint, const TTextSettings& s, float scale) {
  const std::string_view all(text);
  const bool mixed = bidi::HasRightToLeft(all);
  if ((codePoint <= 0 && !mixed) || text.empty()) return 0;
  const TTextFont font = FontAt(FaceOf(s), PixelSize(s.FontSize, scale));
  if (!font.Font) return std::clamp(codePoint, 0, CodePointCount(text)) * s.FontSize * 0.55f;
  const std::size_t bytes = ByteOfCodePoint(all, codePoint);
  if (!mixed) return LineWidth(font, all.substr(0, bytes), false) / scale;
  // Before the first code point the caret stands where the paragraph begins; after any other it
  // follows that code point: on its right in a left-to-right run, on its left in a right-to-left one.
  const bool rtl = bidi::ParagraphIsRtl(all);
  const auto runs = bidi::VisualRuns(all, rtl);
  std::vector<int> widths;
  int total = 0;
  for (const bidi::TRun& run : runs) {
    widths.push_back(LineWidth(font, all.substr(run.Begin, run.End - run.Begin), run.Rtl));
    total += widths.back();
  }
  if (codePoint <= 0) return static_cast<float>(rtl ? total : 0) / scale;
  const std::size_t before = ByteOfCodePoint(all, codePoint - 1);
  int pen = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const bidi::TRun& run = runs[r];
    if (before >= run.Begin && before < run.End) {
      const std::size_t end = std::min(bytes, run.End);
      const int lead = LineWidth(font, all.substr(run.Begin, end - run.Begin), run.Rtl);
      return static_cast<float>(run.Rtl ? pen + widths[r] - lead : pen + lead) / scale;
    }
    pen += widths[r];
  }
  return static_cast<float>(rtl ? 0 : total) / scale;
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
  float bestDistance = std::abs(TextOffset(text, 0, settings) - x);
  for (int i = 1; i <= count; ++i) {
    const float d = std::abs(TextOffset(text, i, settings) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void text::SetPlainShaping(bool on) {
  gPlainShaping = on;
  ReleaseFonts();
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
