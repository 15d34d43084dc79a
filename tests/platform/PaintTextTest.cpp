/*
 * Renders small control trees into bitmaps and judges the text by where its non-black pixels fall,
 * since exact glyph shapes depend on the font. Most painting tests build a scene, render it and
 * compare the ink's extent with the label's box, checking that nothing lands outside it. Other
 * tests skip pixels and check measuring, line breaking, caret offsets and hit testing against each
 * other, so few absolute sizes are assumed. The last two drive a canvas directly, once with no
 * renderer and once with a software one, and read its texture counters.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Control.h"
#include "platform/TextEngine.h"
#include "platform/Widgets.h"
#include "support/Pixels.h"

namespace qi {
namespace {

// Alpha is ignored, so black counts as empty whether it is opaque or transparent.
bool Lit(std::uint32_t p) {
  return Red(p) > 0 || Green(p) > 0 || Blue(p) > 0;
}

// Where the non-black pixels of a render are.
struct TInk {
  int Count = 0;
  // The starting values lose to the first lit pixel in every min and max. With no ink they stay as
  // they are, so check Count before trusting the extents. Right and Bottom are the last lit pixels
  // themselves, not one past them.
  int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
  int BrightestRed = 0, BrightestGreen = 0;
};

// Pixels [x0, x1) x [y0, y1) when inside is set, everything else otherwise.
TInk Ink(const TBitmap& b, int x0, int y0, int x1, int y1, bool inside = true) {
  TInk ink;
  for (int y = 0; y < b.PixelHeight(); ++y)
    for (int x = 0; x < b.PixelWidth(); ++x) {
      // Comparing the in-box test with the flag lets one loop serve both halves: with inside
      // false, pixels in the box are skipped and the rest are counted.
      if ((x >= x0 && x < x1 && y >= y0 && y < y1) != inside) continue;
      const std::uint32_t p = b.PixelAt(x, y);
      if (!Lit(p)) continue;
      ++ink.Count;
      ink.Left = std::min(ink.Left, x);
      ink.Right = std::max(ink.Right, x);
      ink.Top = std::min(ink.Top, y);
      ink.Bottom = std::max(ink.Bottom, y);
      ink.BrightestRed = std::max(ink.BrightestRed, Red(p));
      ink.BrightestGreen = std::max(ink.BrightestGreen, Green(p));
    }
  return ink;
}

TTextSettings Settings(float size, std::uint32_t color = 0xFFFFFFFF) {
  TTextSettings s;
  s.FontSize = size;
  s.Color = color;
  return s;
}

// A 160 x 80 root with one label whose box covers x 20 to 140 and y 20 to 60, centred on (80, 40).
// The pixel limits in the tests below are derived from these numbers, so changing the bounds means
// changing them too.
struct TLabelScene {
  TLayout Root;
  TLabel* Label;
  explicit TLabelScene(const std::string& text, TTextSettings s = Settings(14)) {
    Root.SetSize(160, 80);
    Label = Root.CreateComponent<TLabel>();
    Label->SetParent(&Root);
    Label->SetBounds(20, 20, 120, 40);
    Label->Text = text;
    Label->TextSettings = s;
  }
};

TEST(PaintText, LabelInksInsideItsBoxAndNowhereElse) {
  TLabelScene scene("Hello, World");
  const TBitmap out = RenderToBitmap(scene.Root, 160, 80);
  const TInk inside = Ink(out, 20, 20, 140, 60);
  EXPECT_GT(inside.Count, 40);
  EXPECT_GT(inside.BrightestRed, 200) << "white text has fully white pixels";
  // The inverted count catches text that spills over any edge of the box, which the inside count
  // alone would miss.
  EXPECT_EQ(Ink(out, 20, 20, 140, 60, false).Count, 0);
}

TEST(PaintText, DoubleScaleKeepsTheTextInTheDoubledBox) {
  TLabelScene scene("Hello, World");
  const TBitmap one = RenderToBitmap(scene.Root, 160, 80, 1);
  const TBitmap two = RenderToBitmap(scene.Root, 160, 80, 2);
  // Bitmap coordinates are physical, so at scale 2 the box edges 20, 20, 140, 60 become 40, 40,
  // 280, 120.
  const TInk a = Ink(one, 20, 20, 140, 60), b = Ink(two, 40, 40, 280, 120);
  EXPECT_EQ(Ink(two, 40, 40, 280, 120, false).Count, 0);
  // Rendered at the physical size, not magnified: the same extent, twice the pixels across.
  EXPECT_NEAR(b.Right - b.Left, 2 * (a.Right - a.Left), 6);
  EXPECT_NEAR(b.Bottom - b.Top, 2 * (a.Bottom - a.Top), 6);
}

struct TAlignCase {
  TTextAlign Horz;
  TTextAlign Vert;
};

// The result becomes part of a test name, so it has to stay plain letters, without spaces or
// punctuation.
std::string AlignName(TTextAlign a) {
  return a == TTextAlign::Leading ? "Leading" : a == TTextAlign::Center ? "Center" : "Trailing";
}

class PaintTextAlign : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(PaintTextAlign, PlacesTheTextInItsBox) {
  TTextSettings s = Settings(14);
  s.HorzAlign = GetParam().Horz;
  s.VertAlign = GetParam().Vert;
  TLabelScene scene("Mmm", s);
  const TInk ink = Ink(RenderToBitmap(scene.Root, 160, 80), 20, 20, 140, 60);
  ASSERT_GT(ink.Count, 0);
  // Midpoint of the ink, to compare with the box centre at (80, 40).
  const float cx = (ink.Left + ink.Right) / 2.0f, cy = (ink.Top + ink.Bottom) / 2.0f;
  switch (GetParam().Horz) {
    case TTextAlign::Leading:
      // The box starts at 20; the few pixels of slack allow for blank space beside the first
      // glyph.
      EXPECT_LT(ink.Left, 24);
      break;
    case TTextAlign::Center:
      EXPECT_NEAR(cx, 80, 3);
      break;
    case TTextAlign::Trailing:
      // The last column of the box is 139, so the ink must end within four pixels of it.
      EXPECT_GT(ink.Right, 135);
      break;
  }
  switch (GetParam().Vert) {
    case TTextAlign::Leading:
      EXPECT_LT(ink.Top, 28);
      break;
    case TTextAlign::Center:
      EXPECT_NEAR(cy, 40, 4);
      break;
    case TTextAlign::Trailing:
      // Looser than the horizontal limit: "Mmm" has no descenders, so its ink stops above the
      // bottom of the line, and the box's last row is 59.
      EXPECT_GT(ink.Bottom, 50);
      break;
  }
}

// Test names come from Horz alone and must be unique within the suite. A further case that repeats
// a Horz value needs a name that includes Vert as well.
INSTANTIATE_TEST_SUITE_P(Cases, PaintTextAlign,
                         ::testing::Values(TAlignCase{TTextAlign::Leading, TTextAlign::Leading},
                                           TAlignCase{TTextAlign::Center, TTextAlign::Center},
                                           TAlignCase{TTextAlign::Trailing, TTextAlign::Trailing}),
                         [](const auto& info) { return AlignName(info.param.Horz); });

TEST(PaintText, ColourAndOpacityTintTheGlyphs) {
  TLabelScene scene("Hello", Settings(14, 0xFFFF0000));
  scene.Label->Opacity = 0.5f;
  const TInk ink = Ink(RenderToBitmap(scene.Root, 160, 80), 20, 20, 140, 60);
  ASSERT_GT(ink.Count, 0);
  // Full red at half opacity over black gives 255 * 0.5, about 128.
  EXPECT_NEAR(ink.BrightestRed, 128, 4);
  EXPECT_EQ(ink.BrightestGreen, 0);
}

TEST(PaintText, WrappedTextBreaksIntoLinesWithinItsWidth) {
  TLayout root;
  root.SetSize(200, 200);
  auto* text = root.CreateComponent<TText>();
  text->SetParent(&root);
  // The box spans x 50 to 150, which puts its centre at 100 for the check on centring.
  text->SetBounds(50, 10, 100, 180);
  text->Text = "Shoot every alien before they reach the ground";
  text->TextSettings = Settings(14);
  text->TextSettings.HorzAlign = TTextAlign::Center;
  text->TextSettings.WordWrap = true;
  const TBitmap out = RenderToBitmap(root, 200, 200);
  const TInk ink = Ink(out, 50, 10, 150, 190);
  EXPECT_EQ(Ink(out, 50, 10, 150, 190, false).Count, 0);
  EXPECT_GT(ink.Bottom - ink.Top, 3 * 14) << "at least four lines";
  EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 100, 4) << "lines are centred";
}

TEST(PaintText, MeasureGrowsWithTextAndSize) {
  const TSizeF a = MeasureText("Score", Settings(14));
  const TSizeF b = MeasureText("Score: 12345", Settings(14));
  const TSizeF big = MeasureText("Score", Settings(28));
  EXPECT_GT(a.Width, 20);
  EXPECT_GT(b.Width, a.Width);
  // Height belongs to the line, not to the characters in it, so a longer string at the same size
  // measures equally high.
  EXPECT_NEAR(a.Height, b.Height, 0.01);
  EXPECT_GE(a.Height, 14);
  EXPECT_LE(a.Height, 14 * 1.5f);
  EXPECT_NEAR(big.Width, 2 * a.Width, a.Width * 0.1f);
  const TSizeF empty = MeasureText("", Settings(14));
  EXPECT_EQ(empty.Width, 0);
  EXPECT_NEAR(empty.Height, a.Height, 0.01) << "an empty line is still a line high";
}

TEST(PaintText, MeasureWrapsOnlyWhenAskedAndWithinTheWidth) {
  TTextSettings wrap = Settings(14);
  wrap.WordWrap = true;
  const std::string text = "one two three four five six";
  const TSizeF line = MeasureText(text, Settings(14));
  const TSizeF unwrapped = MeasureText(text, Settings(14), 60);
  const TSizeF wrapped = MeasureText(text, wrap, 60);
  // A width of 60 without WordWrap must change nothing, hence the exact comparison.
  EXPECT_EQ(unwrapped.Width, line.Width);
  EXPECT_LE(wrapped.Width, 60);
  // More than 2.5 line heights means at least three lines.
  EXPECT_GT(wrapped.Height, 2.5f * line.Height);
  // A word wider than the box is cut rather than left sticking out.
  const TSizeF cut = MeasureText("Incomprehensibilities", wrap, 40);
  EXPECT_LE(cut.Width, 40);
  EXPECT_GT(cut.Height, 1.5f * line.Height);
  // Explicit line breaks count without wrapping.
  EXPECT_NEAR(MeasureText("a\nb\nc", Settings(14)).Height, 3 * line.Height, line.Height * 0.5f);
}

// A file's path in a message is one long word: cut where it must be, it breaks after a folder's
// separator, as a reader splits it, not in the middle of a name.
TEST(PaintText, APathTooWideForTheBoxBreaksAfterItsSeparators) {
  const text::TTextFont font = text::FontAt(TFace::Regular, 14);
  // Stops here on failure, because every layout below needs the font.
  ASSERT_NE(font.Font, nullptr);
  struct TCase {
    std::string Path;
    std::string FitsOnALine;  // the box is this wide: a cut between letters would end here
    std::string FirstPiece;
    bool ByFolders;  // every piece but the last ends with a separator
  };
  const TCase cases[] = {
      {"/home/player/Documents/HighScores.s3db", "/home/player/Documents/High", "/home/player/Documents/",
       true},
      {"C:\\Users\\Player\\Documents\\QuorpleInvader.ini", "C:\\Users\\Player\\Documents\\Quorp",
       "C:\\Users\\Player\\Documents\\", true},
      {"/home/player/Documents/QuorpleInvader/Levels/12/background.png", "/home/player/Documents/Q",
       "/home/player/Documents/", true},
      // A separator only at the very start is no place to break: the name is cut between letters.
      {"/Incomprehensibilities", "/Incompre", "/Incompre", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    // The width is measured from the sample text with the font in use, so the expected cut holds
    // without fixed pixel numbers.
    const int wrapPx = text::LayoutText(font, c.FitsOnALine, 0).Width;
    // The space after "See" gives the first break, so the path starts on a line of its own. In the
    // first case "/home/player/Documents/High" would fit there, yet the line has to end after
    // "Documents/".
    const text::TTextLayout l = text::LayoutText(font, "See " + c.Path, wrapPx);
    // "See" plus at least two pieces of path; the indexing below relies on it.
    ASSERT_GE(l.Lines.size(), 3u);
    EXPECT_EQ(l.Lines[0], "See");
    EXPECT_EQ(l.Lines[1], c.FirstPiece);
    std::string joined;
    for (std::size_t i = 1; i < l.Lines.size(); ++i) {
      joined += l.Lines[i];
      // The last piece ends with the file's name, so it is exempt from the separator check.
      if (c.ByFolders && i + 1 < l.Lines.size()) {
        EXPECT_TRUE(l.Lines[i].ends_with('/') || l.Lines[i].ends_with('\\')) << l.Lines[i];
      }
    }
    EXPECT_EQ(joined, c.Path) << "nothing lost or added at the cuts";
    for (int w : l.Widths) EXPECT_LE(w, wrapPx);
  }
}

TEST(PaintText, TextOffsetCountsCodePointsNotBytes) {
  // The two escaped bytes are one UTF-8 letter. Counting bytes, index 4 would stop before the "!"
  // and fall short of the full width.
  const std::string text = "Zo\xC3\xAB!";  // four code points, five bytes
  const TTextSettings s = Settings(14);
  const float full = MeasureText(text, s).Width;
  EXPECT_EQ(TextOffset(text, 0, s), 0);
  float previous = 0;
  for (int i = 1; i <= 4; ++i) {
    const float x = TextOffset(text, i, s);
    EXPECT_GT(x, previous) << "code point " << i;
    previous = x;
  }
  EXPECT_NEAR(TextOffset(text, 4, s), full, 1);
  EXPECT_NEAR(TextOffset(text, 99, s), full, 1) << "clamped to the end";
  // Index 3 lies after the two-byte letter and before the "!", so some width must remain.
  EXPECT_LT(TextOffset(text, 3, s), full);
}

TEST(PaintText, HitTestFindsTheNearestCaretPosition) {
  const std::string text = "W\xC3\xA9ll done";
  const TTextSettings s = Settings(16);
  // Round trip over all ten caret positions of nine code points: half a pixel past a caret is
  // still nearest to that caret.
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(TextHitTest(text, TextOffset(text, i, s) + 0.5f, s), i);
  EXPECT_EQ(TextHitTest(text, -20, s), 0);
  EXPECT_EQ(TextHitTest(text, 10000, s), 9);
}

TEST(PaintText, CanvasMeasuresAtItsScaleInLogicalPixels) {
  // Measuring works without a renderer. At scale 2 the results must still be in logical pixels;
  // physical ones would come out about twice as wide.
  TCanvas canvas(nullptr, 2);
  const TTextSettings s = Settings(14);
  const TSizeF logical = MeasureText("Level complete", s);
  const TSizeF doubled = canvas.MeasureText("Level complete", s);
  EXPECT_NEAR(doubled.Width, logical.Width, 2);
  EXPECT_NEAR(doubled.Height, logical.Height, 1);
  EXPECT_NEAR(canvas.TextOffset("Level", 5, s), TextOffset("Level", 5, s), 1.5);
}

TEST(PaintText, ACanvasWithoutARendererPaintsNothingAndKeepsWorking) {
  TWindowRoot root;
  root.SetSize(100, 100);
  auto add = [&](TControl* c) {
    c->SetParent(&root);
    c->SetBounds(10, 10, 60, 30);
  };
  auto* label = root.CreateComponent<TLabel>();
  label->Text = "x";
  add(label);
  auto* edit = root.CreateComponent<TEdit>();
  edit->SetText("abc");
  edit->FocusChanged(true);
  add(edit);
  auto* list = root.CreateComponent<TListView>();
  // One row, so that the list has an item to paint.
  list->Items.push_back({"a", "1"});
  add(list);
  add(root.CreateComponent<TButton>());
  add(root.CreateComponent<TSwitch>());
  add(root.CreateComponent<TRectangle>());
  add(root.CreateComponent<TLine>());
  add(root.CreateComponent<TImage>());
  TCanvas canvas(nullptr, 1);
  PaintTree(canvas, root);
  EXPECT_EQ(canvas.BitmapTextureCount(), 0u);
  EXPECT_EQ(canvas.TexturesCreated(), 0u);
  EXPECT_GT(canvas.MeasureText("abc", Settings(12)).Width, 0);
}

TEST(PaintText, TextTexturesAreReusedAcrossFrames) {
  TLabelScene scene("Score: 100");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 160, 80, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    // The inner scope destroys the canvas while its renderer still exists; textures must not be
    // released through a renderer that is already gone.
    TCanvas canvas(renderer, 1);
    PaintTree(canvas, scene.Root);
    // Later checks compare with this count, so only textures created after the first frame matter.
    const auto created = canvas.TexturesCreated();
    EXPECT_EQ(canvas.TextTextureCount(), 1u);
    PaintTree(canvas, scene.Root);
    EXPECT_EQ(canvas.TexturesCreated(), created);
    scene.Label->TextSettings.Color = 0xFF00FF00;  // colour comes from the vertices
    PaintTree(canvas, scene.Root);
    EXPECT_EQ(canvas.TexturesCreated(), created);
    scene.Label->Text = "Score: 200";
    PaintTree(canvas, scene.Root);
    EXPECT_EQ(canvas.TexturesCreated(), created + 1);
    // The texture for the old text is still held beside the new one.
    EXPECT_EQ(canvas.TextTextureCount(), 2u);
  }
  // The software renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace qi
