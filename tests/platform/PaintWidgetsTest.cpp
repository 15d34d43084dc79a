/*
 * Draws one widget at a time into an in-memory bitmap and checks single pixels, or counts of
 * pixels in an area, against the style colours. Each test builds a TScene, puts the widget into a
 * state by calling it directly, renders and probes the result; several render again after a change
 * and compare. The widget sits 10 pixels in from the top left, so a probe is its own coordinate
 * plus 10, and whatever is left unpainted reads as black. Comparisons carry a tolerance, because
 * anti-aliasing and shading can keep a pixel from matching a style colour exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/Canvas.h"
#include "platform/Control.h"
#include "platform/Style.h"
#include "platform/Widgets.h"
#include "support/Pixels.h"

namespace qi {
namespace {

::testing::AssertionResult NearColour(std::uint32_t actual, std::uint32_t expected, int tol = 4) {
  return ColoursNear(actual, expected, tol);
}

// expected drawn at the given alpha over black.
std::uint32_t OverBlack(std::uint32_t argb) {
  // Each channel is scaled by alpha / 255, with 127 added to round to the nearest: 200 at alpha
  // 128 gives (25600 + 127) / 255 = 100. An opaque colour comes back unchanged.
  const int a = (argb >> 24) & 0xFF;
  auto ch = [&](int shift) {
    return static_cast<std::uint32_t>((((argb >> shift) & 0xFF) * a + 127) / 255) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

int CountNear(const TBitmap& b, std::uint32_t color, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (NearColour(b.PixelAt(x, y), color, 6)) ++n;
  return n;
}

// Text pixels: anti-aliased glyphs are rarely pure white, but far brighter than the rows.
int CountBright(const TBitmap& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (Brightness(b.PixelAt(x, y)) >= 450) ++n;
  return n;
}

// The scene is 10 pixels larger than the widget on every side, so a test can also see paint that
// falls outside the widget's bounds, such as a focus ring. A 120 x 40 button gives a 140 x 60
// bitmap.
template <class T>
struct TScene {
  TLayout Root;
  T* Widget;
  TScene(float w, float h) {
    Root.SetSize(w + 20, h + 20);
    Widget = Root.CreateComponent<T>();
    Widget->SetParent(&Root);
    Widget->SetBounds(10, 10, w, h);
  }
  TBitmap Render() {
    return RenderToBitmap(Root, static_cast<int>(Root.Width()), static_cast<int>(Root.Height()));
  }
};

TEST(PaintButton, APillInTheAccentWithWhiteTextAndRoundCorners) {
  TScene<TButton> s(120, 40);
  s.Widget->Text = "Play";
  s.Widget->TextSettings.FontSize = 16;
  const TBitmap out = s.Render();
  EXPECT_TRUE(NearColour(out.PixelAt(11, 11), 0xFF000000)) << "the corner is cut round";
  const std::uint32_t side = out.PixelAt(25, 30);  // left of the text, halfway down
  EXPECT_GT(Red(side), 150);
  EXPECT_GT(Blue(side), 150);
  EXPECT_LT(Green(side), 120);
  // Top lighter than bottom.
  EXPECT_GT(Brightness(out.PixelAt(70, 13)), Brightness(out.PixelAt(70, 47)));
  EXPECT_GT(CountNear(out, 0xFFFFFFFF, 40, 15, 100, 45), 20) << "white text in the middle";
}

TEST(PaintButton, PressedIsDarkerAndDefaultHasARing) {
  TScene<TButton> plain(120, 40);
  const std::uint32_t normal = plain.Render().PixelAt(25, 30);
  const std::uint32_t normalTop = plain.Render().PixelAt(70, 10);

  plain.Widget->MouseDown({70, 30});
  ASSERT_TRUE(plain.Widget->IsPressed());
  EXPECT_LT(Brightness(plain.Render().PixelAt(25, 30)), Brightness(normal));

  TScene<TButton> primary(120, 40);
  primary.Widget->IsDefault = true;
  const TBitmap out = primary.Render();
  EXPECT_TRUE(NearColour(out.PixelAt(70, 10), style::ButtonDefaultRing, 8));
  // A wide tolerance makes a negative check stricter: the plain button's edge must be clearly
  // unlike the ring, not just a shade off.
  EXPECT_FALSE(NearColour(normalTop, style::ButtonDefaultRing, 40));
}

TEST(PaintButton, TheRingFollowsTheFocusAndTheDefaultYieldsIt) {
  TScene<TButton> s(120, 40);
  TButton other;  // a second button of the same window
  other.SetParent(s.Widget->Parent());
  other.SetBounds(0, 0, 0, 0);
  s.Widget->FocusChanged(true);
  EXPECT_TRUE(NearColour(s.Render().PixelAt(70, 10), style::ButtonDefaultRing, 8)) << "focused: ringed";
  s.Widget->FocusChanged(false);
  s.Widget->IsDefault = true;
  // No dispatcher moves the focus here, so the test itself takes it from the first button before
  // giving it to the second.
  other.FocusChanged(true);
  EXPECT_FALSE(s.Widget->ShowsRing());
  EXPECT_FALSE(NearColour(s.Render().PixelAt(70, 10), style::ButtonDefaultRing, 40)) << "the default yields";
  other.FocusChanged(false);
  EXPECT_TRUE(s.Widget->ShowsRing());
}

TEST(PaintSwitch, AFocusedSwitchIsRinged) {
  TScene<TSwitch> s(67, 24);
  const TBitmap plain = s.Render();
  s.Widget->FocusChanged(true);
  const TBitmap focused = s.Render();
  // Just outside the track, left of its middle.
  EXPECT_TRUE(NearColour(focused.PixelAt(10 - 2, 22), style::ButtonDefaultRing, 40));
  EXPECT_FALSE(NearColour(plain.PixelAt(10 - 2, 22), style::ButtonDefaultRing, 40));
}

TEST(PaintSwitch, KnobAndTrackShowTheState) {
  TScene<TSwitch> s(67, 24);
  s.Widget->SetIsChecked(true);
  const TBitmap on = s.Render();
  // 55 is the switch's width less half its height, 67 - 12: the middle of a knob resting at the
  // right end. Switched off, the knob is expected at 12, its mirror image.
  EXPECT_TRUE(NearColour(on.PixelAt(10 + 55, 22), style::SwitchKnob, 8)) << "knob on the right";
  EXPECT_TRUE(NearColour(on.PixelAt(10 + 14, 22), style::SwitchOnTrack, 8));
  s.Widget->SetIsChecked(false);
  const TBitmap off = s.Render();
  EXPECT_TRUE(NearColour(off.PixelAt(10 + 12, 22), style::SwitchKnob, 8)) << "knob on the left";
  EXPECT_TRUE(NearColour(off.PixelAt(10 + 52, 22), style::SwitchOffTrack, 8));
}

TEST(PaintEdit, WhiteBoxWithCaretWhenFocused) {
  TScene<TEdit> s(160, 30);
  s.Widget->TextSettings.FontSize = 14;
  const int caretX = 10 + static_cast<int>(style::EditPadding);
  const TBitmap idle = s.Render();
  EXPECT_TRUE(NearColour(idle.PixelAt(90, 25), style::EditBackground));
  // The caret's column has to be plain background first, or the dark pixel found after focusing
  // would prove nothing.
  EXPECT_TRUE(NearColour(idle.PixelAt(caretX, 25), style::EditBackground));
  s.Widget->FocusChanged(true);
  const TBitmap focused = s.Render();
  EXPECT_LT(Brightness(focused.PixelAt(caretX, 25)), 200) << "a dark caret at the start";
  EXPECT_TRUE(NearColour(focused.PixelAt(10, 25), style::EditFocusBorder, 8));
}

TEST(PaintEdit, TextSelectionAndClearButton) {
  TScene<TEdit> s(160, 30);
  s.Widget->TextSettings.FontSize = 14;
  s.Widget->SetText("Ace pilot");
  const TBitmap plain = s.Render();
  EXPECT_GT(CountNear(plain, style::EditText, 16, 10, 110, 40), 15) << "dark text";
  EXPECT_EQ(CountNear(plain, style::EditSelection, 16, 10, 110, 40), 0);
  const TRectF clear = s.Widget->ClearButtonRect();
  ASSERT_GT(clear.Width(), 0);
  // Below the centre of the circle, between the arms of the cross.
  const TPointF c = CenterPoint(clear);
  EXPECT_TRUE(
      NearColour(plain.PixelAt(10 + static_cast<int>(c.X), 10 + static_cast<int>(c.Y + clear.Height() * 0.22f)),
           style::EditClearCircle, 10));

  s.Widget->FocusChanged(true);
  s.Widget->SelectAll();
  ASSERT_GT(s.Widget->SelectionLength(), 0);
  EXPECT_GT(CountNear(s.Render(), style::EditSelection, 16, 10, 110, 40), 100);
}

TEST(PaintList, AlternatingRowsClippedToTheList) {
  TScene<TListView> s(150, 45);
  s.Widget->ItemHeight = 30;
  s.Widget->TextSettings.FontSize = 12;
  for (int i = 0; i < 5; ++i)
    s.Widget->Items.push_back({"Pilot " + std::to_string(i), std::to_string(900 - i)});
  // The list covers y 10 to 54: row 0 takes 10 to 39, and row 1 would run to 69 but is cut after
  // 54.
  const TBitmap out = s.Render();
  EXPECT_TRUE(NearColour(out.PixelAt(12, 15), OverBlack(style::ListRowEven)));
  EXPECT_TRUE(NearColour(out.PixelAt(12, 50), OverBlack(style::ListRowOdd)));
  EXPECT_TRUE(NearColour(out.PixelAt(12, 58), 0xFF000000)) << "the second row is cut at the list's bottom";
  EXPECT_GT(CountBright(out, 10, 10, 85, 40), 15) << "text on the left";
  EXPECT_GT(CountBright(out, 110, 10, 160, 40), 15) << "detail on the right";
  EXPECT_EQ(CountBright(out, 0, 55, 170, 65), 0);

  s.Widget->AlternatingColors = false;
  EXPECT_TRUE(NearColour(s.Render().PixelAt(12, 15), 0xFF000000));
}

// A name too wide for its row ends with an ellipsis short of the score, which stays readable: the
// strip just left of the score is clear of the name. Names a row could never show are drawn too.
TEST(PaintList, ANameTooWideForItsRowIsCutShortOfTheScore) {
  for (const size_t letters : {size_t{60}, size_t{1'000'000}}) {
    SCOPED_TRACE(letters);
    TScene<TListView> s(300, 30);
    s.Widget->ItemHeight = 30;
    s.Widget->TextSettings.FontSize = 16;
    s.Widget->Items.push_back({std::string(letters, 'W'), "12345"});
    const TBitmap out = s.Render();
    TTextSettings detail = s.Widget->TextSettings;
    // The width is rounded up so that no column of the score lies left of this: with a padding of
    // 8 and a width of 40.3 it would be 310 - 8 - 41 = 261.
    const int scoreLeft = 10 + 300 - static_cast<int>(style::ListPadding) -
                          static_cast<int>(std::ceil(MeasureText("12345", detail).Width));
    EXPECT_GT(CountBright(out, 20, 10, 120, 40), 30) << "the start of the name shows";
    // Five columns, scoreLeft - 6 to scoreLeft - 2; the one touching the score is left out, as a
    // glyph's soft edge may reach it.
    EXPECT_EQ(CountBright(out, scoreLeft - 6, 10, scoreLeft - 1, 40), 0) << "a gap before the score";
    EXPECT_GT(CountBright(out, scoreLeft, 10, 310, 40), 15) << "the score shows";
  }
}

TEST(PaintList, ScrollingMovesTheRowsUp) {
  TScene<TListView> s(150, 45);
  s.Widget->ItemHeight = 30;
  for (int i = 0; i < 5; ++i) s.Widget->Items.push_back({"Pilot", ""});
  s.Widget->ScrollTo(30);
  ASSERT_EQ(s.Widget->ScrollOffset(), 30);
  // Row 1 (odd) now starts at the top of the list.
  EXPECT_TRUE(NearColour(s.Render().PixelAt(12, 15), OverBlack(style::ListRowOdd)));
  s.Widget->ScrollTo(15);
  // Scrolled by half a row, the lower half of row 0 fills y 10 to 24 and row 1 follows from 25, so
  // 20 and 30 fall either side of the join.
  const TBitmap half = s.Render();
  EXPECT_TRUE(NearColour(half.PixelAt(12, 20), OverBlack(style::ListRowEven)));
  EXPECT_TRUE(NearColour(half.PixelAt(12, 30), OverBlack(style::ListRowOdd)));
}

// A list longer than its view shows a thin bar at its right edge, where the view is.
TEST(PaintList, ALongListShowsWhereItsViewIs) {
  TScene<TListView> s(150, 60);
  s.Widget->ItemHeight = 30;
  // With no row colours and empty texts, the bar is the one thing left to see in the list.
  s.Widget->AlternatingColors = false;
  for (int i = 0; i < 2; ++i) s.Widget->Items.push_back({"", ""});
  EXPECT_EQ(CountBright(s.Render(), 150, 10, 160, 70), 0) << "no bar while every row shows";

  // Now eight rows, 240 high, in a view of 60: a quarter shows at a time, and the bands where the
  // bar is expected at either end are a quarter of the view, 15 pixels.
  for (int i = 0; i < 6; ++i) s.Widget->Items.push_back({"", ""});
  const TBitmap top = s.Render();
  EXPECT_GT(CountNear(top, OverBlack(style::ListScrollThumb), 150, 10, 160, 25), 10) << "at the top";
  EXPECT_EQ(CountNear(top, OverBlack(style::ListScrollThumb), 150, 40, 160, 70), 0);
  s.Widget->ScrollTo(s.Widget->MaxScroll());
  const TBitmap bottom = s.Render();
  EXPECT_EQ(CountNear(bottom, OverBlack(style::ListScrollThumb), 150, 10, 160, 40), 0);
  EXPECT_GT(CountNear(bottom, OverBlack(style::ListScrollThumb), 150, 55, 160, 70), 10) << "at the bottom";
}

}  // namespace
}  // namespace qi
