#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/SystemFonts.h"
#include "platform/TextEngine.h"
#include "support/Coverage.h"

// Letters the game's fonts lack (Chinese, Japanese and Korean names) are drawn in a fallback font
// on the line's baseline, measured as drawn, bold where asked; with no fallback font they stay the
// missing-glyph boxes they were. The fallback here is a CJK font Debian ships for tests
// (fonts-wqy-microhei, a collection: its first face is the proportional one).

namespace qi::fallback {
namespace {

// Debian's fonts, where the Windows suites under Wine see them too.
#ifdef _WIN32
const std::string kFonts = "Z:/usr/share/fonts/truetype/";
#else
const std::string kFonts = "/usr/share/fonts/truetype/";
#endif
const std::string kCjkFont = kFonts + "wqy/wqy-microhei.ttc";

constexpr int kPx = 28;

// The text engine with its fallback lookup replaced; the lookup counts how often it is asked.
class FallbackFont : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::FILE* f = std::fopen(kCjkFont.c_str(), "rb"))
      std::fclose(f);
    else
      GTEST_FAIL() << kCjkFont << " is missing: scripts/install-deps installs fonts-wqy-microhei";
    Use({{kCjkFont, 0, "", 0}});
  }
  void TearDown() override {
    text::SetPlainShaping(false);
    text::SetFallbackLookup(nullptr);
  }

  void Use(std::vector<TFallbackFont> fonts) {
    text::SetFallbackLookup([this, fonts](char32_t missing) {
      Asked.push_back(missing);
      return fonts;
    });
  }

  std::vector<char32_t> Asked;
};

TSurfaceHandle Drawn(const std::string& line, bool bold = false) {
  const text::TTextFont font = text::FontAt(bold ? TFace::Bold : TFace::Regular, kPx);
  if (!font.Font) {
    ADD_FAILURE() << "the game's face cannot be opened";
    return nullptr;
  }
  return text::RenderLayout(font, text::LayoutText(font, line, 0), TTextAlign::Leading);
}

// A stretch of a reference line: in the game's own font or the CJK font, already in screen order.
struct TStretch {
  bool Cjk;
  std::string Text;
};

// The line as it should look: each stretch drawn unshaped by SDL_ttf in its own font, left to
// right, with every font's baseline on the game font's.
TSurfaceHandle Reference(const std::vector<TStretch>& stretches, bool bold) {
  TTF_Font* own = text::Font(bold ? TFace::Bold : TFace::Regular, kPx);
  const TFontHandle cjk{TTF_OpenFontIndex(kCjkFont.c_str(), kPx, 0)};
  if (!own || !cjk) {
    ADD_FAILURE() << "the reference fonts cannot be opened";
    return nullptr;
  }
  if (bold) TTF_SetFontStyle(cjk.get(), TTF_STYLE_BOLD);
  int width = 0;
  for (const TStretch& s : stretches) {
    TTF_Font* f = s.Cjk ? cjk.get() : own;
    TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, "Zzzz");
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.Text.c_str(), &w, &h);
    width += w;
  }
  TSurfaceHandle out{SDL_CreateRGBSurfaceWithFormat(0, width, TTF_FontHeight(own), 32, SDL_PIXELFORMAT_ARGB8888)};
  SDL_FillRect(out.get(), nullptr, 0x00FFFFFF);
  int x = 0;
  for (const TStretch& s : stretches) {
    TTF_Font* f = s.Cjk ? cjk.get() : own;
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.Text.c_str(), &w, &h);
    const TSurfaceHandle piece{TTF_RenderUTF8_Blended(f, s.Text.c_str(), SDL_Color{255, 255, 255, 255})};
    if (piece) {
      SDL_Rect at{x, TTF_FontAscent(own) - TTF_FontAscent(f), piece->w, piece->h};
      SDL_SetSurfaceBlendMode(piece.get(), SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(piece.get(), nullptr, out.get(), &at);
    }
    x += w;
  }
  return out;
}

int Ink(SDL_Surface* s) {
  int sum = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) sum += AlphaAt(s, x, y);
  return sum;
}

// ---------------------------------------------------------------- drawing

struct TLineCase {
  const char* Name;
  std::string Text;
  bool Bold;
  std::vector<TStretch> Visual;  // the line as the eye meets it, left to right
};
void PrintTo(const TLineCase& c, std::ostream* os) {
  *os << c.Name;
}

class FallbackLine : public FallbackFont, public ::testing::WithParamInterface<std::tuple<TLineCase, bool>> {};

// Each letter comes from the font that has it, in reading order, on one baseline; the line is as
// wide as it is measured, and wide as the letters' own advances, shaped or not.
TEST_P(FallbackLine, DrawsEveryLetterInAFontThatHasIt) {
  const auto& [c, plain] = GetParam();
  text::SetPlainShaping(plain);
  const TSurfaceHandle drawn = Drawn(c.Text, c.Bold), reference = Reference(c.Visual, c.Bold);
  ASSERT_TRUE(drawn && reference);
  EXPECT_NEAR(drawn->w, reference->w, 2);
  EXPECT_LE(Mismatches(drawn.get(), reference.get()), 12);
  TTextSettings s;
  s.FontSize = kPx;
  s.Bold = c.Bold;
  EXPECT_EQ(MeasureText(c.Text, s).Width, static_cast<float>(drawn->w)) << "measured as drawn";

  // Today's boxes would not pass for it.
  text::SetFallbackLookup([](char32_t) { return std::vector<TFallbackFont>{}; });
  const TSurfaceHandle boxes = Drawn(c.Text, c.Bold);
  ASSERT_TRUE(boxes);
  EXPECT_GT(Mismatches(boxes.get(), reference.get()), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackLine,
    ::testing::Combine(
        ::testing::Values(
            TLineCase{"Japanese", "日本", false, {{true, "日本"}}},
            TLineCase{"Kana", "ひらがな", false, {{true, "ひらがな"}}},
            TLineCase{"Korean", "김민준", false, {{true, "김민준"}}},
            TLineCase{"LatinAndCjk", "Bob 日本", false, {{false, "Bob "}, {true, "日本"}}},
            TLineCase{"CjkBetweenLatin", "A日B", false, {{false, "A"}, {true, "日"}, {false, "B"}}},
            TLineCase{"Bold", "Zoë 김", true, {{false, "Zoë "}, {true, "김"}}},
            // A Hebrew paragraph: the CJK word stands on the left, the Hebrew reads right to left.
            TLineCase{"CjkInHebrew", "שלום 日本", false, {{true, "日本"}, {false, " םולש"}}},
            // The ideographic full stop takes the Hebrew run's direction: it ends the line on the left.
            TLineCase{"CjkStopEndsHebrew", "שלום。", false, {{true, "。"}, {false, "םולש"}}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "Unshaped" : "Shaped");
    });

// The name box's caret stands after each letter where the drawn letters end.
TEST_F(FallbackFont, CaretFollowsTheDrawnLetters) {
  TTextSettings s;
  s.FontSize = 20;
  const std::string name = "Bob 日本人";
  const std::vector<std::string> prefixes{"", "B", "Bo", "Bob", "Bob ", "Bob 日", "Bob 日本", "Bob 日本人"};
  for (int i = 0; i < static_cast<int>(prefixes.size()); ++i) {
    EXPECT_NEAR(TextOffset(name, i, s), MeasureText(prefixes[static_cast<std::size_t>(i)], s).Width, 0.5f) << i;
    EXPECT_EQ(TextHitTest(name, TextOffset(name, i, s) + 0.5f, s), i);
  }
  const float han = MeasureText("日", s).Width;
  EXPECT_GT(han, 15) << "a Han letter is about an em wide, not a narrow box";
  EXPECT_NEAR(TextOffset(name, 6, s) - TextOffset(name, 5, s), han, 0.5f);
}

// A bold name is drawn bold in the fallback font too, made so where it has no bold face.
TEST_F(FallbackFont, BoldIsBolder) {
  const TSurfaceHandle regular = Drawn("日本", false), bold = Drawn("日本", true);
  ASSERT_TRUE(regular && bold);
  EXPECT_GT(Ink(bold.get()), Ink(regular.get()) * 11 / 10);
}

// A family's own bold face is drawn as it is, not made bolder still.
TEST_F(FallbackFont, UsesTheFamilysBoldFace) {
  // The regular face stands in for the family's bold one.
  Use({{kCjkFont, 0, kCjkFont, 0}});
  const TSurfaceHandle regular = Drawn("日本", false), bold = Drawn("日本", true);
  ASSERT_TRUE(regular && bold);
  EXPECT_EQ(bold->w, regular->w);
  EXPECT_LE(Mismatches(bold.get(), regular.get()), 0);
}

// ---------------------------------------------------------------- no fallback, and when it is asked

struct TNoFallbackCase {
  const char* Name;
  std::vector<TFallbackFont> Fonts;
};
void PrintTo(const TNoFallbackCase& c, std::ostream* os) {
  *os << c.Name;
}

class NoFallback : public FallbackFont, public ::testing::WithParamInterface<TNoFallbackCase> {};

// Without a fallback font the letters are the game font's boxes, measured and drawn as before.
TEST_P(NoFallback, KeepsTheBoxes) {
  Use(GetParam().Fonts);
  TTF_Font* own = text::Font(TFace::Regular, kPx);
  ASSERT_TRUE(own);
  for (const std::string name : {"日本", "Bob 김", "שלום 日本"}) {
    const TSurfaceHandle drawn = Drawn(name);
    ASSERT_TRUE(drawn) << name;
    int w = 0, h = 0;
    TTF_SizeUTF8(own, name.c_str(), &w, &h);
    EXPECT_NEAR(drawn->w, w, 2) << name;
    TTextSettings s;
    s.FontSize = kPx;
    EXPECT_EQ(MeasureText(name, s).Width, static_cast<float>(drawn->w)) << name;
  }
  EXPECT_EQ(Asked.size(), 1u) << "the system is asked once";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoFallback,
                         ::testing::Values(TNoFallbackCase{"NoneFound", {}},
                                           TNoFallbackCase{"FileGone", {{"/nonexistent/cjk.ttc", 0, "", 0}}},
                                           TNoFallbackCase{"NoSuchFace", {{kCjkFont, 7, "", 0}}},
                                           // A font that has none of the letters.
                                           TNoFallbackCase{"LacksThem", {{kFonts + "dejavu/DejaVuSans.ttf", 0, "", 0}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Text the game's fonts cover never asks; the first missing letter asks once, naming itself.
TEST_F(FallbackFont, AsksOnceAndOnlyForMissingLetters) {
  TTextSettings s;
  s.FontSize = 18;
  for (const std::string name : {"Bob", "Zoë Ångström", "Дмитрий", "Σοφία", "שלום", "سلام"}) MeasureText(name, s);
  EXPECT_TRUE(Asked.empty());
  MeasureText("Ann 김", s);
  Drawn("日本");
  MeasureText("ひらがな", s);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], U'김');
}

// ---------------------------------------------------------------- the system's own fonts

#ifndef _WIN32
// fontconfig finds a font for each of the scripts, and the text engine can open it.
TEST(SystemFallbackFonts, HaveTheCjkScripts) {
  const std::vector<TFallbackFont> fonts = SystemFallbackFonts(U'日');
  ASSERT_FALSE(fonts.empty()) << "fonts-wqy-microhei is installed by scripts/install-deps";
  ASSERT_EQ(TTF_Init(), 0);
  for (const char32_t c : {U'日', U'あ', U'한'}) {
    bool found = false;
    for (const TFallbackFont& f : fonts) {
      const TFontHandle font{TTF_OpenFontIndex(f.Path.c_str(), kPx, f.Index)};
      found = found || (font && TTF_GlyphIsProvided32(font.get(), c));
    }
    EXPECT_TRUE(found) << static_cast<unsigned>(c);
  }
  // A letter no font has still brings the fonts for the scripts.
  EXPECT_FALSE(SystemFallbackFonts(U'\U0010FFFD').empty());
  TTF_Quit();
}
#endif

}  // namespace
}  // namespace qi::fallback
