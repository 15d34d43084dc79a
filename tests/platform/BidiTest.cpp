#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Bidi.h"
#include "platform/Canvas.h"
#include "platform/TextEngine.h"
#include "platform/Widgets.h"
#include "support/Coverage.h"

namespace qi {
namespace {

// ---------------------------------------------------------------- reading order

// A run as the test reads it: its text, its direction and its script.
struct TRunText {
  std::string Text;
  bool Rtl;
  std::string Script;
  bool operator==(const TRunText&) const = default;
};
void PrintTo(const TRunText& r, std::ostream* os) {
  *os << "{\"" << r.Text << "\", " << (r.Rtl ? "rtl" : "ltr") << ", " << r.Script << "}";
}

struct TOrderCase {
  const char* Name;
  std::string Text;
  bool RtlParagraph;  // what the paragraph's first letter says
  std::vector<TRunText> Runs;  // left to right on screen
};
void PrintTo(const TOrderCase& c, std::ostream* os) {
  *os << c.Name;
}

class ReadingOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(ReadingOrder, RunsComeInTheOrderTheyAreSeen) {
  const TOrderCase& c = GetParam();
  EXPECT_EQ(bidi::ParagraphIsRtl(c.Text), c.RtlParagraph);
  std::vector<TRunText> runs;
  for (const bidi::TRun& r : bidi::VisualRuns(c.Text, c.RtlParagraph))
    runs.push_back({c.Text.substr(r.Begin, r.End - r.Begin), r.Rtl, r.Script});
  EXPECT_EQ(runs, c.Runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingOrder,
    ::testing::Values(
        TOrderCase{"Latin", "Score 100", false, {{"Score 100", false, "Zzzz"}}},
        TOrderCase{"Empty", "", false, {}},
        // The brackets pair up around the number and take the Hebrew's direction.
        TOrderCase{"BracketedNumberAfterHebrew", "Hi שלום! (123)", false,
                   {{"Hi ", false, "Zzzz"}, {")", true, "Zzzz"}, {"123", false, "Zzzz"}, {"שלום! (", true, "Hebr"}}},
        TOrderCase{"Hebrew", "שלום", true, {{"שלום", true, "Hebr"}}},
        TOrderCase{"Arabic", "سلام", true, {{"سلام", true, "Arab"}}},
        TOrderCase{"HebrewInLatin", "Hi שלום!", false, {{"Hi ", false, "Zzzz"}, {"שלום", true, "Hebr"}, {"!", false, "Zzzz"}}},
        TOrderCase{"LatinInHebrew", "שלום Bob", true, {{"Bob", false, "Zzzz"}, {"שלום ", true, "Hebr"}}},
        TOrderCase{"NumberInHebrew", "שלום 123", true, {{"123", false, "Zzzz"}, {"שלום ", true, "Hebr"}}},
        TOrderCase{"TwoHebrewWordsInLatin", "a אב גד b", false,
                   {{"a ", false, "Zzzz"}, {"אב גד", true, "Hebr"}, {" b", false, "Zzzz"}}},
        TOrderCase{"HebrewThenArabic", "שלום سلام", true, {{"سلام", true, "Arab"}, {"שלום ", true, "Hebr"}}},
        TOrderCase{"BracketsInHebrew", "(שלום)", true, {{"(שלום)", true, "Hebr"}}},
        TOrderCase{"EmojiInHebrew", "שלום 😀", true, {{"שלום 😀", true, "Hebr"}}},
        TOrderCase{"EmojiAlone", "😀🎉", false, {{"😀🎉", false, "Zzzz"}}},
        TOrderCase{"MalformedBytesStayInPlace", "a\xFF" "b", false, {{"a\xFF" "b", false, "Zzzz"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Where the font cannot shape, right-to-left runs are turned into what a left-to-right renderer
// must draw: reversed, mirrored and, for Arabic, in joined forms.
struct TPresentationCase {
  const char* Name;
  std::string Run;
  bool Rtl;
  std::string Drawn;
};
void PrintTo(const TPresentationCase& c, std::ostream* os) {
  *os << c.Name;
}

class PlainPresentation : public ::testing::TestWithParam<TPresentationCase> {};

TEST_P(PlainPresentation, IsWhatALeftToRightRendererDraws) {
  EXPECT_EQ(bidi::PresentationText(GetParam().Run, GetParam().Rtl), GetParam().Drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainPresentation,
    ::testing::Values(
        TPresentationCase{"LeftToRightUntouched", "(ab)", false, "(ab)"},
        TPresentationCase{"HebrewReversed", "שלום", true, "םולש"},
        TPresentationCase{"BracketsMirrored", "(א)", true, "(א)"},
        // Shin with its dot and vowel: the marks stay after their letter.
        TPresentationCase{"MarksStayWithTheirLetter", "אשׁ\u05B8", true, "שׁ\u05B8א"},
        // Seen initial, lam-alef final ligature, meem isolated.
        TPresentationCase{"ArabicJoined", "سلام", true, "\uFEE1\uFEFC\uFEB3"},
        TPresentationCase{"DirectionMarksLeftOut", "\u200Fאב", true, "בא"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- drawing

constexpr int kPx = 28;

TTF_Font* TestFont() {
  TTF_Font* font = text::Font(TFace::Regular, kPx);
  if (!font) ADD_FAILURE() << "the regular face cannot be opened";
  return font;
}

// What the text engine draws for one line.
TSurfaceHandle Drawn(const std::string& line) {
  const text::TTextFont font{TestFont(), kPx, false};
  return text::RenderLayout(font, text::LayoutText(font, line, 0), TTextAlign::Leading);
}

// What SDL_ttf draws for code points already in screen order, unshaped.
TSurfaceHandle DrawnAsIs(const std::string& visual) {
  TTF_Font* font = TestFont();
  TTF_SetFontDirection(font, TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(font, "Zzzz");
  return TSurfaceHandle{TTF_RenderUTF8_Blended(font, visual.c_str(), SDL_Color{255, 255, 255, 255})};
}

struct TDrawCase {
  const char* Name;
  std::string Text;
  std::string Visual;  // the same letters in the order the eye meets them, left to right
};
void PrintTo(const TDrawCase& c, std::ostream* os) {
  *os << c.Name;
}

class DrawnOrder : public ::testing::TestWithParam<TDrawCase> {};

// Hebrew needs no joining, so its letters drawn in screen order one by one are the reference.
TEST_P(DrawnOrder, MatchesTheLettersInReadingOrder) {
  const TSurfaceHandle drawn = Drawn(GetParam().Text), reference = DrawnAsIs(GetParam().Visual);
  ASSERT_TRUE(drawn && reference);
  EXPECT_NEAR(drawn->w, reference->w, 2);
  EXPECT_LE(Mismatches(drawn.get(), reference.get()), 10);
  // Backwards would not pass for it.
  const TSurfaceHandle backwards = DrawnAsIs(GetParam().Text);
  EXPECT_GT(Mismatches(drawn.get(), backwards.get()), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnOrder,
    ::testing::Values(TDrawCase{"HebrewName", "שלום", "םולש"},
                      TDrawCase{"HebrewWords", "שלום עולם", "םלוע םולש"},
                      TDrawCase{"HebrewBetweenLatin", "Hi שלום, Bob", "Hi םולש, Bob"},
                      // The bracketed number after the Hebrew reads with it, right to left.
                      TDrawCase{"BracketedNumberAfterHebrew", "Hi שלום! (123)", "Hi (123) !םולש"},
                      TDrawCase{"HebrewInLatin", "Hi שלום!", "Hi םולש!"},
                      TDrawCase{"LatinInHebrew", "שלום Bob", "Bob םולש"},
                      TDrawCase{"NumberInHebrew", "דני 42", "42 ינד"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Columns between the first and last inked ones with no ink at all.
int GapColumns(SDL_Surface* s) {
  std::vector<bool> inked(static_cast<std::size_t>(s->w));
  for (int x = 0; x < s->w; ++x)
    for (int y = 0; y < s->h && !inked[static_cast<std::size_t>(x)]; ++y)
      inked[static_cast<std::size_t>(x)] = AlphaAt(s, x, y) > 32;
  const auto first = std::find(inked.begin(), inked.end(), true);
  const auto last = std::find(inked.rbegin(), inked.rend(), true).base();
  return first < last ? static_cast<int>(std::count(first, last, false)) : 0;
}

// Arabic letters join: four behs make one unbroken stroke, where separate letters leave gaps.
TEST(DrawnArabic, LettersJoinIntoOneStroke) {
  const std::string behs = "بببب";
  const TSurfaceHandle drawn = Drawn(behs), separate = DrawnAsIs(behs);
  ASSERT_TRUE(drawn && separate);
  EXPECT_GT(GapColumns(separate.get()), 0) << "the letters alone stand apart";
  EXPECT_EQ(GapColumns(drawn.get()), 0);
}

// Where SDL_ttf cannot shape, the same name still reads in order and joined.
TEST(DrawnArabic, ReadsTheSameWithoutTheShaper) {
  const std::string name = "سلام";
  const TSurfaceHandle shaped = Drawn(name);
  text::SetPlainShaping(true);
  const TSurfaceHandle plain = Drawn(name);
  const TSurfaceHandle plainBehs = Drawn("بببب");
  text::SetPlainShaping(false);
  ASSERT_TRUE(shaped && plain && plainBehs);
  EXPECT_EQ(GapColumns(plainBehs.get()), 0);
  EXPECT_NEAR(plain->w, shaped->w, 3);
  EXPECT_LE(Mismatches(plain.get(), shaped.get()), 40);
}

// The caret follows the letter before it: leftwards through a right-to-left word.
TEST(RightToLeftCaret, MovesLeftThroughAHebrewWord) {
  TTextSettings s;
  s.FontSize = 20;
  const std::string word = "שלום";
  const float width = MeasureText(word, s).Width;
  EXPECT_NEAR(TextOffset(word, 0, s), width, 1) << "the word begins on the right";
  for (int i = 1; i <= 4; ++i) EXPECT_LT(TextOffset(word, i, s), TextOffset(word, i - 1, s)) << i;
  EXPECT_NEAR(TextOffset(word, 4, s), 0, 1);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(TextHitTest(word, TextOffset(word, i, s) + 0.5f, s), i);

  // In a left-to-right line the Hebrew word sits after "Hi " and is walked from its right end.
  const std::string mixed = "Hi שלום";
  const float hi = MeasureText("Hi ", s).Width, all = MeasureText(mixed, s).Width;
  EXPECT_NEAR(TextOffset(mixed, 3, s), hi, 1);
  EXPECT_NEAR(TextOffset(mixed, 4, s), all - (TextOffset(word, 0, s) - TextOffset(word, 1, s)), 1.5);
  EXPECT_NEAR(TextOffset(mixed, 7, s), hi, 1);
}

// ---------------------------------------------------------------- emoji

// The regular face has no emoji: they show its missing-glyph mark and keep to the line.
TEST(Emoji, KeepToTheirLineAndRow) {
  TTextSettings s;
  s.FontSize = 14;
  const float line = MeasureText("Ann", s).Height;
  for (const std::string name : {"Ann 😀", "😀🎉👍🏽", "👩‍👩‍👧", "שלום 😀", "\u200D", "❤️"}) {
    EXPECT_NEAR(MeasureText(name, s).Height, line, 0.5f) << name;
    EXPECT_GE(MeasureText(name, s).Width, 0) << name;
  }
  EXPECT_GT(MeasureText("Ann 😀", s).Width, MeasureText("Ann ", s).Width) << "the mark takes room";

  // In a list, a row of emoji stays in its row and the next row is drawn as usual.
  TLayout root;
  root.SetSize(200, 60);
  auto* list = root.CreateComponent<TListView>();
  list->SetParent(&root);
  list->SetBounds(0, 0, 200, 60);
  list->AlternatingColors = false;
  list->Items = {{"😀🎉👩‍👩‍👧\u200D", "1"}, {"Bob", "2"}};
  const TBitmap out = RenderToBitmap(root, 200, 60);
  auto inkIn = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 200; ++x)
        if ((out.PixelAt(x, y) & 0x00FFFFFF) != 0) ++n;
    return n;
  };
  EXPECT_GT(inkIn(0, 30), 20) << "the marks are drawn";
  EXPECT_GT(inkIn(30, 60), 20) << "the next row is drawn";
  EXPECT_EQ(inkIn(0, 2) + inkIn(28, 32), 0) << "nothing crosses the rows' edges";
}

}  // namespace
}  // namespace qi
