/*
 * Builds small control trees, paints them with SDL's software renderer and compares the resulting
 * pixels with colours worked out beforehand. Short helpers make the controls and pictures. One-off
 * pictures come from RenderToBitmap, while TTarget keeps one canvas over several frames, which
 * lets a test watch textures being made, reused and dropped. Later tests also paint with a
 * recorder set, so that the draws land in a TDisplayList; they look at single draws there, or pass
 * two lists to Damage to see whether a move would cause a repaint. Surfaces are read directly, so
 * a frame has to be flushed first.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Control.h"
#include "platform/Repaint.h"
#include "platform/SdlHandles.h"
#include "support/Pixels.h"

namespace qi {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

// Colour channels within tol of each other (the alpha of a render is always opaque).
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tol = 3) {
  return ColoursNear(actual, expected, tol);
}

// Makes a component through its parent, puts it in that parent's tree and places it in the
// parent's coordinates. The caller gets a plain pointer that no test here deletes.
template <class T>
T* Add(TControl& parent, float x, float y, float w, float h) {
  T* c = parent.CreateComponent<T>();
  c->SetParent(&parent);
  c->SetBounds(x, y, w, h);
  return c;
}

TRectangle* AddRect(TControl& parent, float x, float y, float w, float h, std::uint32_t color) {
  auto* r = Add<TRectangle>(parent, x, y, w, h);
  r->Fill.Color = color;
  r->Stroke.Kind = TBrushKind::None;
  return r;
}

// Goes through AddRect, so there is no stroke. The colour 0 passed there is not seen, because the
// fill kind is then switched to Bitmap. The wrap mode decides whether the picture is stretched
// over the rectangle or repeated.
TRectangle* AddPicture(TControl& parent, float x, float y, float w, float h, const TBitmap& b,
                       TWrapMode mode) {
  auto* r = AddRect(parent, x, y, w, h, 0);
  r->Fill.Kind = TBrushKind::Bitmap;
  r->Fill.Bitmap.SetPicture(b);
  r->Fill.Bitmap.WrapMode = mode;
  return r;
}

struct TRoot {
  TLayout Root;
  explicit TRoot(float w = 200, float h = 200) { Root.SetSize(w, h); }
};

// Pixels in the order top-left, top-right, bottom-left, bottom-right.
TBitmap Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return TBitmap::FromPixels(2, 2, {a, b, c, d});
}

// A render target that keeps one canvas across frames, as the window does.
class TTarget {
 public:
  // Builds surface, renderer and canvas in that order, since each needs the one before. The
  // software renderer draws straight into the surface's memory. The format must have 32 bits per
  // pixel, because Pixel reads whole 32-bit words.
  TTarget(int w, int h, float scale = 1, std::uint32_t format = SDL_PIXELFORMAT_ARGB8888) {
    FSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    FRenderer = SDL_CreateSoftwareRenderer(FSurface);
    FCanvas = std::make_unique<TCanvas>(FRenderer, scale);
  }
  // Tears down in reverse: the canvas's textures belong to the renderer, and the renderer draws
  // into the surface, so each must go before what it uses.
  ~TTarget() {
    FCanvas.reset();
    SDL_DestroyRenderer(FRenderer);
    SDL_FreeSurface(FSurface);
  }
  TCanvas& Canvas() { return *FCanvas; }
  // Draws one frame. Clearing to black first keeps the previous frame from showing through, and
  // the flush is needed because SDL may queue render commands, so without it Pixel could read the
  // surface before they have run.
  void Paint(const TControl& root) {
    SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 255);
    SDL_RenderClear(FRenderer);
    PaintTree(*FCanvas, root);
    SDL_RenderFlush(FRenderer);
  }
  // The pitch is in bytes, so it is divided by 4 to step over rows of 32-bit pixels. The value is
  // in the surface's own format; for one without alpha, callers mask or fill in the top byte.
  std::uint32_t Pixel(int x, int y) const {
    return static_cast<const std::uint32_t*>(FSurface->pixels)[y * (FSurface->pitch / 4) + x];
  }

 private:
  SDL_Surface* FSurface = nullptr;
  SDL_Renderer* FRenderer = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
};

TEST(PaintTree, SolidFillCoversExactlyItsBounds) {
  TRoot t;
  AddRect(t.Root, 20, 30, 40, 20, kRed);
  const TBitmap out = RenderToBitmap(t.Root, 100, 100);
  ASSERT_EQ(out.PixelWidth(), 100);
  ASSERT_EQ(out.PixelHeight(), 100);
  // The bounds are half open: from x 20 for 40 pixels gives 20 to 59, and from y 30 for 20 gives
  // 30 to 49. The probes sit on the last pixel inside and the first outside.
  EXPECT_TRUE(Near(out.PixelAt(20, 30), kRed));
  EXPECT_TRUE(Near(out.PixelAt(59, 49), kRed));
  EXPECT_TRUE(Near(out.PixelAt(40, 40), kRed));
  EXPECT_TRUE(Near(out.PixelAt(19, 40), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(60, 40), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(40, 29), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(40, 50), kBlack));
  EXPECT_EQ(out.PixelAt(0, 0), kBlack) << "the background is opaque black";
}

TEST(PaintTree, ChildrenAreOffsetByTheirParentAndPaintedOnTop) {
  TRoot t;
  auto* parent = AddRect(t.Root, 10, 10, 60, 60, kBlue);
  // The child's place is relative to the parent at 10, so it covers 30 to 39 in the root both
  // ways, and (25, 25) is still the parent's blue.
  AddRect(*parent, 20, 20, 10, 10, kGreen);
  const TBitmap out = RenderToBitmap(t.Root, 100, 100);
  EXPECT_TRUE(Near(out.PixelAt(35, 35), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(25, 25), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(75, 35), kBlack));
}

struct TOpacityCase {
  float Parent;
  float Child;
  int ExpectedRed;
};

class PaintOpacity : public ::testing::TestWithParam<TOpacityCase> {};

// Opacities multiply from parent to child: 0.5 by 0.5 of 255 is 63.75, checked as 64 with a
// tolerance of 3. An opacity of 2 gives the same 255 as 1, so it does not overflow the channel.
TEST_P(PaintOpacity, MultipliesDownTheTree) {
  const auto& c = GetParam();
  TRoot t;
  auto* parent = Add<TLayout>(t.Root, 0, 0, 50, 50);
  parent->Opacity = c.Parent;
  auto* rect = AddRect(*parent, 10, 10, 20, 20, kRed);
  rect->Opacity = c.Child;
  const TBitmap out = RenderToBitmap(t.Root, 50, 50);
  EXPECT_NEAR(Red(out.PixelAt(20, 20)), c.ExpectedRed, 3);
  EXPECT_EQ(Green(out.PixelAt(20, 20)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintOpacity,
                         ::testing::Values(TOpacityCase{1, 1, 255}, TOpacityCase{1, 0.5f, 128},
                                           TOpacityCase{0.5f, 0.5f, 64}, TOpacityCase{0, 1, 0},
                                           TOpacityCase{1, 2, 255}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // opacities go in as whole percentages: 0.5 becomes 50.
                           return "Parent" + std::to_string(static_cast<int>(info.param.Parent * 100)) +
                                  "Child" + std::to_string(static_cast<int>(info.param.Child * 100));
                         });

TEST(PaintTree, HiddenParentHidesItsWholeSubtree) {
  TRoot t;
  auto* hidden = Add<TLayout>(t.Root, 0, 0, 100, 100);
  AddRect(*hidden, 10, 10, 20, 20, kRed);
  hidden->SetVisible(false);
  AddRect(t.Root, 50, 50, 20, 20, kGreen);
  const TBitmap out = RenderToBitmap(t.Root, 100, 100);
  EXPECT_TRUE(Near(out.PixelAt(20, 20), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(60, 60), kGreen));
}

TEST(PaintTree, QuarterTurnRotatesAboutTheCentre) {
  TRoot t;
  // The centre of the bar is (50 + 50, 90 + 10) = (100, 100), which stays put while the bar turns.
  auto* bar = AddRect(t.Root, 50, 90, 100, 20, kRed);
  bar->RotationAngle = 90;
  const TBitmap out = RenderToBitmap(t.Root, 200, 200);
  // Upright it would span x 50..150 at y 90..110; turned, it spans y 50..150 at x 90..110.
  EXPECT_TRUE(Near(out.PixelAt(100, 55), kRed));
  EXPECT_TRUE(Near(out.PixelAt(100, 145), kRed));
  EXPECT_TRUE(Near(out.PixelAt(95, 100), kRed));
  EXPECT_TRUE(Near(out.PixelAt(55, 100), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(145, 100), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(100, 45), kBlack));
}

TEST(PaintTree, RotationIsClockwise) {
  TRoot t;
  // A bar pointing right from the centre of its box; turned 90° clockwise it points down.
  auto* box = Add<TLayout>(t.Root, 50, 50, 100, 100);
  box->RotationAngle = 90;
  // In root coordinates the bar spans x 100 to 150 at y 95 to 105. With y growing downwards, a
  // clockwise quarter turn about (100, 100) sends (140, 100) to (100, 140); a turn the other way
  // would send it to (100, 60).
  AddRect(*box, 50, 45, 50, 10, kRed);
  const TBitmap out = RenderToBitmap(t.Root, 200, 200);
  EXPECT_TRUE(Near(out.PixelAt(100, 140), kRed));
  EXPECT_TRUE(Near(out.PixelAt(100, 60), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(140, 100), kBlack));
}

TEST(PaintTree, NestedRotationBackDrawsTheInnerPictureUpright) {
  TRoot t;
  auto* outer = AddRect(t.Root, 50, 50, 100, 100, 0xFF202020);
  outer->RotationAngle = 37;
  // A 50x50 blue picture with a red 10x10 marker in its top-left corner, centred in outer.
  std::vector<std::uint32_t> pixels(50 * 50, kBlue);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) pixels[y * 50 + x] = kRed;
  auto* inner =
      AddPicture(*outer, 25, 25, 50, 50, TBitmap::FromPixels(50, 50, pixels), TWrapMode::TileStretch);
  // The inner box runs from 25 to 75 in an outer box of 100, so both turn about the same centre
  // and 37 and -37 cancel out. With another centre the picture would be upright but shifted.
  inner->RotationAngle = -37;
  const TBitmap out = RenderToBitmap(t.Root, 200, 200);
  // Upright and centred at (100, 100): the picture spans 75..125 and the marker 75..85.
  EXPECT_TRUE(Near(out.PixelAt(80, 80), kRed, 8));
  EXPECT_TRUE(Near(out.PixelAt(77, 83), kRed, 8));
  EXPECT_TRUE(Near(out.PixelAt(120, 80), kBlue, 8));
  EXPECT_TRUE(Near(out.PixelAt(80, 120), kBlue, 8));
  EXPECT_TRUE(Near(out.PixelAt(120, 120), kBlue, 8));
  EXPECT_TRUE(Near(out.PixelAt(90, 90), kBlue, 8));
  // The outer square is still turned: its unturned corner stays empty.
  EXPECT_TRUE(Near(out.PixelAt(53, 53), kBlack));
}

TEST(PaintBitmap, TileStretchScalesThePictureOverTheRect) {
  TRoot t;
  AddPicture(t.Root, 10, 10, 40, 40, Quad(kRed, kGreen, kBlue, kWhite), TWrapMode::TileStretch);
  const TBitmap out = RenderToBitmap(t.Root, 60, 60);
  EXPECT_TRUE(Near(out.PixelAt(12, 12), kRed));
  // Each texel becomes 20 x 20 pixels, so red and its neighbours meet at 30. At 28 the colour is
  // still pure red: enlarging picks the nearest texel and does not blend.
  EXPECT_TRUE(Near(out.PixelAt(28, 28), kRed));
  EXPECT_TRUE(Near(out.PixelAt(47, 12), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(12, 47), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(47, 47), kWhite));
  EXPECT_TRUE(Near(out.PixelAt(52, 30), kBlack));
}

TEST(PaintBitmap, TileRepeatsThePictureUnscaledAndCutsItAtTheRect) {
  TRoot t;
  AddPicture(t.Root, 10, 10, 5, 3, Quad(kRed, kGreen, kBlue, kWhite), TWrapMode::Tile);
  const TBitmap out = RenderToBitmap(t.Root, 20, 20);
  const std::uint32_t expected[3][5] = {{kRed, kGreen, kRed, kGreen, kRed},
                                        {kBlue, kWhite, kBlue, kWhite, kBlue},
                                        {kRed, kGreen, kRed, kGreen, kRed}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_TRUE(Near(out.PixelAt(10 + x, 10 + y), expected[y][x])) << x << "," << y;
  EXPECT_TRUE(Near(out.PixelAt(15, 10), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(10, 13), kBlack));
}

TEST(PaintBitmap, TileLargerThanTheRectShowsOnlyItsTopLeft) {
  std::vector<std::uint32_t> pixels(10 * 10, kBlue);
  pixels[0] = kRed;
  pixels[1] = kGreen;
  TRoot t;
  AddPicture(t.Root, 4, 4, 3, 3, TBitmap::FromPixels(10, 10, pixels), TWrapMode::Tile);
  const TBitmap out = RenderToBitmap(t.Root, 20, 20);
  EXPECT_TRUE(Near(out.PixelAt(4, 4), kRed));
  EXPECT_TRUE(Near(out.PixelAt(5, 4), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(6, 6), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(7, 4), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(4, 7), kBlack));
}

TEST(PaintBitmap, TileUsesTheBitmapsLogicalSize) {
  // 4x4 physical pixels at scale 2: a 2x2 logical picture whose logical pixels are 2x2 blocks.
  std::vector<std::uint32_t> pixels(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = (x < 2) == (y < 2) ? kRed : kGreen;
  TRoot t;
  // At scale 1 each 2 x 2 block shrinks to one pixel and the tile repeats every 2 pixels. If the
  // physical size were used, the tile would be 4 wide and pixel (1, 0) would be red, not green.
  AddPicture(t.Root, 0, 0, 4, 4, TBitmap::FromPixels(4, 4, pixels, 2), TWrapMode::Tile);
  const TBitmap out = RenderToBitmap(t.Root, 10, 10);
  EXPECT_TRUE(Near(out.PixelAt(0, 0), kRed));
  EXPECT_TRUE(Near(out.PixelAt(1, 0), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(2, 0), kRed));
  EXPECT_TRUE(Near(out.PixelAt(3, 1), kRed));
  EXPECT_TRUE(Near(out.PixelAt(2, 1), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(4, 0), kBlack));
}

// Empty is a logical size of 0 either way: under half a logical pixel, however many physical
// pixels that takes.
TEST(PaintBitmap, EmptyMeansUnderHalfALogicalPixelEitherWay) {
  EXPECT_TRUE(TBitmap().IsEmpty());
  for (const float scale : {1.0f, 2.0f, 3.0f, 6.0f})
    for (int w = 0; w <= 4; ++w)
      for (int h = 0; h <= 4; ++h) {
        // A width or height of 0 is included and gives an empty pixel vector. The check compares
        // IsEmpty with the bitmap's own Width and Height, so the three must round in the same way
        // at each scale.
        const TBitmap b =
            TBitmap::FromPixels(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h), scale);
        EXPECT_EQ(b.IsEmpty(), b.Width() == 0 || b.Height() == 0) << w << "x" << h << " at " << scale;
      }
}

TEST(PaintBitmap, AnimationFrameShowsOnlyThatFrame) {
  // A sheet of two 4x4 frames side by side: red, then green.
  std::vector<std::uint32_t> pixels(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = x < 4 ? kRed : kGreen;
  const TBitmap sheet = TBitmap::FromPixels(8, 4, pixels);
  for (const auto& [left, color] : {std::pair{0.0f, kRed}, std::pair{4.0f, kGreen}}) {
    TRoot t;
    auto* sprite = AddPicture(t.Root, 10, 10, 20, 20, sheet, TWrapMode::TileStretch);
    sprite->Fill.Bitmap.HasSource = true;
    sprite->Fill.Bitmap.Source = {left, 0, left + 4, 4};
    const TBitmap out = RenderToBitmap(t.Root, 40, 40);
    for (auto [x, y] :
         {std::pair{10, 10}, std::pair{29, 10}, std::pair{10, 29}, std::pair{29, 29}, std::pair{20, 20}})
      EXPECT_TRUE(Near(out.PixelAt(x, y), color)) << "frame at " << left << ", pixel " << x << "," << y;
  }
}

TEST(PaintBitmap, ImageFitsKeepingProportionsCentred) {
  TRoot t;
  auto* image = Add<TImage>(t.Root, 0, 0, 100, 100);
  // A 20 x 10 picture fits a 100 x 100 box at five times its size, 100 x 50, which centred leaves
  // black bands above y 25 and below y 75.
  image->Bitmap = TBitmap::FromPixels(20, 10, std::vector<std::uint32_t>(200, kRed));
  const TBitmap out = RenderToBitmap(t.Root, 100, 100);
  EXPECT_TRUE(Near(out.PixelAt(50, 20), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(50, 30), kRed));
  EXPECT_TRUE(Near(out.PixelAt(2, 50), kRed));
  EXPECT_TRUE(Near(out.PixelAt(97, 70), kRed));
  EXPECT_TRUE(Near(out.PixelAt(50, 80), kBlack));
}

TEST(PaintShapes, RoundedCornersLeaveTheCornersEmpty) {
  TRoot t;
  auto* r = AddRect(t.Root, 0, 0, 40, 40, kRed);
  // The corner arc has its centre at (15, 15). The middle of pixel (1, 1) lies about 19 away from
  // it, beyond the radius of 15, so it stays black, while (20, 1) is on the straight part of the
  // edge.
  r->XRadius = r->YRadius = 15;
  const TBitmap out = RenderToBitmap(t.Root, 40, 40);
  EXPECT_TRUE(Near(out.PixelAt(1, 1), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(38, 38), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(20, 1), kRed));
  EXPECT_TRUE(Near(out.PixelAt(1, 20), kRed));
  EXPECT_TRUE(Near(out.PixelAt(20, 20), kRed));
}

TEST(PaintShapes, StrokeLiesInsideTheBoundsOverTheFill) {
  TRoot t;
  auto* r = AddRect(t.Root, 10, 10, 40, 30, kRed);
  r->Stroke.Kind = TBrushKind::Solid;
  r->Stroke.Color = kBlue;
  // The rectangle spans x 10 to 49, so a stroke of 4 inside it takes x 10 to 13 and 46 to 49. A
  // stroke centred on the edge would colour x 9 and leave x 13 red.
  r->Stroke.Thickness = 4;
  const TBitmap out = RenderToBitmap(t.Root, 60, 60);
  EXPECT_TRUE(Near(out.PixelAt(10, 25), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(13, 25), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(49, 25), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(30, 10), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(30, 39), kBlue));
  EXPECT_TRUE(Near(out.PixelAt(16, 25), kRed));
  EXPECT_TRUE(Near(out.PixelAt(30, 25), kRed));
  EXPECT_TRUE(Near(out.PixelAt(9, 25), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(50, 25), kBlack));
}

TEST(PaintShapes, LinesFollowTheirType) {
  TRoot t;
  auto* top = Add<TLine>(t.Root, 0, 0, 50, 10);
  top->LineType = TLineType::Top;
  top->Stroke.Color = kRed;
  top->Stroke.Thickness = 2;
  auto* left = Add<TLine>(t.Root, 0, 20, 10, 30);
  left->LineType = TLineType::Left;
  left->Stroke.Color = kGreen;
  left->Stroke.Thickness = 2;
  // Runs from the top left (60, 0) to the bottom right (100, 40), so it passes (80, 20). The
  // probes at (95, 5) and (65, 35) lie on the opposite diagonal and must stay black.
  auto* diagonal = Add<TLine>(t.Root, 60, 0, 40, 40);
  diagonal->LineType = TLineType::Diagonal;
  diagonal->Stroke.Color = kWhite;
  diagonal->Stroke.Thickness = 3;
  const TBitmap out = RenderToBitmap(t.Root, 100, 60);
  EXPECT_TRUE(Near(out.PixelAt(25, 0), kRed));
  EXPECT_TRUE(Near(out.PixelAt(25, 1), kRed));
  EXPECT_TRUE(Near(out.PixelAt(25, 5), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(0, 35), kGreen));
  EXPECT_TRUE(Near(out.PixelAt(5, 35), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(80, 20), kWhite, 40));
  EXPECT_TRUE(Near(out.PixelAt(95, 5), kBlack));
  EXPECT_TRUE(Near(out.PixelAt(65, 35), kBlack));
}

TEST(PaintShapes, WindowRootFillsWithItsBackground) {
  TWindowRoot plain;
  plain.SetSize(20, 20);
  EXPECT_TRUE(Near(RenderToBitmap(plain, 20, 20).PixelAt(10, 10), 0xFF1B0B33, 6))
      << "dark violet without a picture";

  TWindowRoot pictured;
  pictured.SetSize(20, 20);
  pictured.Fill.Bitmap.SetPicture(Quad(kRed, kGreen, kBlue, kWhite));
  const TBitmap out = RenderToBitmap(pictured, 20, 20);
  EXPECT_TRUE(Near(out.PixelAt(2, 2), kRed));
  EXPECT_TRUE(Near(out.PixelAt(17, 17), kWhite));
}

// The background keeps its proportions whatever the window's: it covers the window and what does
// not fit is cut off evenly. Stretched, the side bands would show in a narrower or flatter window.
TEST(PaintShapes, TheWindowsBackgroundCoversTheWindowWithoutStretching) {
  // Red and blue bands on either side of a green middle, across or down the picture.
  const TBitmap across =
      TBitmap::FromPixels(4, 2, {kRed, kGreen, kGreen, kBlue, kRed, kGreen, kGreen, kBlue});
  const TBitmap down = TBitmap::FromPixels(2, 4, {kRed, kRed, kGreen, kGreen, kGreen, kGreen, kBlue, kBlue});
  struct TCase {
    const char* Name;
    const TBitmap& Picture;
    int W, H;
    std::uint32_t First, Last;  // at the middle of the window's left and right (or top and bottom) edge
  };
  // To cover 20 x 40, the 4 x 2 picture is scaled by 20 to 80 x 40. The window shows x 30 to 50 of
  // that, which is texels 1.5 to 2.5, so both edges are green. The flat window does the same down
  // the picture. At 40 x 20 the scale is 10, nothing is cut, and the outer bands show.
  const TCase cases[] = {
      {"a tall window shows the middle of a wide picture", across, 20, 40, kGreen, kGreen},
      {"a flat window shows the middle of a tall picture", down, 40, 20, kGreen, kGreen},
      {"a window of the picture's proportions shows all of it", across, 40, 20, kRed, kBlue},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWindowRoot root;
    root.SetSize(static_cast<float>(c.W), static_cast<float>(c.H));
    root.Fill.Kind = TBrushKind::Bitmap;
    root.Fill.Bitmap.SetPicture(c.Picture);
    const TBitmap out = RenderToBitmap(root, c.W, c.H);
    const bool sideways = &c.Picture == &across;
    EXPECT_TRUE(Near(sideways ? out.PixelAt(1, c.H / 2) : out.PixelAt(c.W / 2, 1), c.First));
    EXPECT_TRUE(Near(sideways ? out.PixelAt(c.W - 2, c.H / 2) : out.PixelAt(c.W / 2, c.H - 2), c.Last));
    EXPECT_TRUE(Near(out.PixelAt(c.W / 2, c.H / 2), kGreen));
  }
}

TEST(PaintCanvas, ClipRectanglesNestAndSkipRotation) {
  TTarget target(40, 40);
  TCanvas& c = target.Canvas();
  c.BeginFrame();
  SDL_SetRenderDrawColor(c.Renderer(), 0, 0, 0, 255);
  SDL_RenderClear(c.Renderer());
  EXPECT_TRUE(c.PushClip({0, 0, 20, 40}));
  // A nested clip is cut down to the one around it: 0 to 20 and 10 to 40 leave 10 to 20. Each pop
  // brings back the clip before it.
  EXPECT_TRUE(c.PushClip({10, 0, 40, 40}));
  c.FillRect({0, 0, 40, 10}, kRed);  // only x 10..20 survives both clips
  c.PopClip();
  c.FillRect({0, 10, 40, 20}, kGreen);  // x 0..20
  c.PopClip();
  c.FillRect({0, 20, 40, 30}, kBlue);  // everywhere
  c.SetMatrix(TMatrix::Rotation(0.3));
  // A clip rectangle is upright and cannot follow a turned matrix, so PushClip returns false. The
  // PopClip after it is still called: pushes and pops stay paired whatever PushClip returns.
  EXPECT_FALSE(c.PushClip({0, 0, 1, 1}));
  c.PopClip();
  c.EndFrame();
  SDL_RenderFlush(c.Renderer());
  EXPECT_TRUE(Near(target.Pixel(5, 5), kBlack));
  EXPECT_TRUE(Near(target.Pixel(15, 5), kRed));
  EXPECT_TRUE(Near(target.Pixel(25, 5), kBlack));
  EXPECT_TRUE(Near(target.Pixel(5, 15), kGreen));
  EXPECT_TRUE(Near(target.Pixel(25, 15), kBlack));
  EXPECT_TRUE(Near(target.Pixel(35, 25), kBlue));
}

TEST(PaintCanvas, DisjointClipsDrawNothing) {
  TTarget target(40, 40);
  TCanvas& c = target.Canvas();
  c.BeginFrame();
  c.PushClip({0, 0, 10, 10});
  // The two clips have nothing in common. That empty area must not be taken for no clip at all, or
  // the fill would turn the whole surface red.
  c.PushClip({20, 20, 30, 30});
  c.FillRect({0, 0, 40, 40}, kRed);
  c.PopClip();
  c.PopClip();
  c.EndFrame();
  SDL_RenderFlush(c.Renderer());
  for (auto [x, y] : {std::pair{5, 5}, std::pair{25, 25}, std::pair{35, 35}})
    EXPECT_EQ(Red(target.Pixel(x, y)), 0);
}

TEST(PaintCache, ChangedPixelsMakeANewTextureAndUnchangedOnesReuseIt) {
  TTarget target(20, 10);
  TRoot t(20, 10);
  auto* sprite =
      AddPicture(t.Root, 0, 0, 20, 10, TBitmap::FromPixels(2, 1, {kRed, kBlue}), TWrapMode::TileStretch);
  target.Paint(t.Root);
  EXPECT_TRUE(Near(target.Pixel(2, 5), kRed));
  const auto created = target.Canvas().TexturesCreated();
  target.Paint(t.Root);
  EXPECT_EQ(target.Canvas().TexturesCreated(), created) << "an unchanged bitmap keeps its texture";

  // The pixels change in place while size and control stay the same, so a texture found by size or
  // address would be out of date. Flipping turns red, blue into blue, red, and exactly one more
  // texture is made.
  sprite->Fill.Bitmap.Bitmap.FlipHorizontal();
  target.Paint(t.Root);
  EXPECT_TRUE(Near(target.Pixel(2, 5), kBlue));
  EXPECT_TRUE(Near(target.Pixel(17, 5), kRed));
  EXPECT_EQ(target.Canvas().TexturesCreated(), created + 1);
}

TEST(PaintCache, AFreedBitmapNeverLendsItsTextureToTheNextOne) {
  TTarget target(10, 10);
  // Each round frees the previous picture and makes a same-sized one, so the allocator is
  // likely to hand out the same address again.
  const std::uint32_t colors[] = {kRed, kGreen, kBlue, kWhite, kRed, kGreen};
  // The canvas outlives the tree and picture of each round. A cache that went by address alone
  // could paint the previous round's colour, and neighbouring rounds differ, so this would show.
  for (std::uint32_t color : colors) {
    TRoot t(10, 10);
    AddPicture(t.Root, 0, 0, 10, 10, TBitmap::FromPixels(2, 2, {color, color, color, color}),
               TWrapMode::TileStretch);
    target.Paint(t.Root);
    EXPECT_TRUE(Near(target.Pixel(5, 5), color));
  }
}

TEST(PaintCache, TexturesUnusedForAWhileAreDropped) {
  TTarget target(10, 10);
  {
    TRoot t(10, 10);
    AddPicture(t.Root, 0, 0, 10, 10, Quad(kRed, kRed, kRed, kRed), TWrapMode::TileStretch);
    // This copy keeps the green picture alive to the end of the block, and t keeps the red one.
    // The drop to 0 textures is thus due to disuse, not to a bitmap being freed.
    const TBitmap kept = Quad(kGreen, kGreen, kGreen, kGreen);
    auto* stays = AddPicture(t.Root, 0, 0, 5, 5, kept, TWrapMode::TileStretch);
    target.Paint(t.Root);
    EXPECT_EQ(target.Canvas().BitmapTextureCount(), 2u);
    stays->SetVisible(false);
    // The picture is still alive but no longer drawn.
    TRoot empty(10, 10);
    // Painting another tree still counts as frames of the same canvas, and after 400 without
    // either picture both textures are gone. The exact limit is not pinned down; it just has to
    // lie within these frames.
    for (int frame = 0; frame < 400; ++frame) target.Paint(empty.Root);
    EXPECT_EQ(target.Canvas().BitmapTextureCount(), 0u);
  }
}

// A picture drawn smaller than its pixels is the average of the pixels each screen pixel
// covers, weighted by their coverage, so transparent pixels neither darken nor tint the edge.
TEST(PaintShrink, ShrunkPicturesAverageTheirPixelsByCoverage) {
  struct TCase {
    const char* What;
    std::vector<std::uint32_t> Pixels;  // 4 x 2, drawn into 2 x 1
    std::uint32_t Left, Right;          // over black
  };
  // Each output pixel averages a 2 x 2 block. For the mix, two red and two green pixels give 127.5
  // in both channels, about 0x80. In the last case the hidden pixels on the left are blue with
  // alpha 0: they halve the coverage, giving red 0x80 over black, and add no blue.
  const TCase cases[] = {
      {"halves", {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue}, kRed, kBlue},
      {"a mix", {kRed, kGreen, kWhite, kWhite, kGreen, kRed, kWhite, kWhite}, 0xFF808000, kWhite},
      {"half transparent",
       {kRed, 0x000000FF, kWhite, 0, 0x000000FF, kRed, 0, kWhite},
       0xFF800000,
       0xFF808080},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRoot t(2, 1);
    AddPicture(t.Root, 0, 0, 2, 1, TBitmap::FromPixels(4, 2, c.Pixels), TWrapMode::TileStretch);
    const TBitmap out = RenderToBitmap(t.Root, 2, 1);
    EXPECT_TRUE(Near(out.PixelAt(0, 0), c.Left, 4));
    EXPECT_TRUE(Near(out.PixelAt(1, 0), c.Right, 4));
  }
}

TEST(PaintShrink, AShrunkFrameOfASheetTakesNothingFromItsNeighbours) {
  // A 2-frame sheet, each frame 4 x 4 of one colour, frames drawn at 2 x 2.
  std::vector<std::uint32_t> sheet(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) sheet[y * 8 + x] = x < 4 ? kRed : kGreen;
  TRoot t(4, 2);
  for (int frame = 0; frame < 2; ++frame) {
    auto* r =
        AddPicture(t.Root, frame * 2.0f, 0, 2, 2, TBitmap::FromPixels(8, 4, sheet), TWrapMode::TileStretch);
    r->Fill.Bitmap.HasSource = true;
    r->Fill.Bitmap.Source = {frame * 4.0f, 0, frame * 4.0f + 4, 4};
  }
  const TBitmap out = RenderToBitmap(t.Root, 4, 2);
  for (int y = 0; y < 2; ++y) {
    // Pixels 1 and 2 are where the two frames meet. The tolerance is 0, so a trace of the
    // neighbouring frame in the average fails the check.
    EXPECT_TRUE(Near(out.PixelAt(1, y), kRed, 0));
    EXPECT_TRUE(Near(out.PixelAt(2, y), kGreen, 0));
  }
}

TEST(PaintBlend, AnOpaquePictureStillFadesWithItsOpacity) {
  TTarget target(10, 10);
  TRoot t(10, 10);
  auto* r = AddPicture(t.Root, 0, 0, 10, 10, Quad(kRed, kRed, kRed, kRed), TWrapMode::TileStretch);
  // The same picture and canvas serve all three rounds. If the opaque way of drawing stuck to the
  // texture, the middle round would come out full red instead of 0x80, half of 255.
  const std::uint32_t expected[] = {kRed, 0xFF800000, kRed};  // full, half, full again
  for (int round = 0; round < 3; ++round) {
    r->Opacity = round == 1 ? 0.5f : 1.0f;
    target.Paint(t.Root);
    EXPECT_TRUE(Near(target.Pixel(5, 5), expected[round], 4)) << "round " << round;
  }
}

// --- opaque pictures kept in the target's own format ---

// A picture of varied colours, all opaque or with a see-through stripe.
TBitmap Pattern(int w, int h, bool opaque) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Without opaque, columns 0, 5, 10 and so on get alpha 0x40. The factors 37 and 53 make
      // neighbouring pixels differ clearly, so a picture that lands one pixel off gives different
      // colours.
      const std::uint32_t a = opaque || x % 5 ? 0xFFu : 0x40u;
      p[static_cast<std::size_t>(y) * w + x] =
          a << 24 | static_cast<std::uint32_t>(x * 37 + y) % 256 << 16 | static_cast<std::uint32_t>(y * 53) % 256 << 8 |
          static_cast<std::uint32_t>(x * y) % 256;
    }
  return TBitmap::FromPixels(w, h, std::move(p), 1);
}

struct TTargetFormatCase {
  const char* Name;
  bool Opaque;
  TRectF Bounds;
  TWrapMode Mode;
  float Opacity;
  float Angle;
  float Radius;
  bool Copied;  // drawn from the copy in the target's format
};

class PaintTargetFormat : public ::testing::TestWithParam<std::tuple<std::uint32_t, TTargetFormatCase>> {};

// The same frame on two surfaces of the format, one canvas told the format and one not: every
// byte of the two must agree, and only draws copied texel for pixel at full opacity use the copy.
TEST_P(PaintTargetFormat, PaintsTheSameBytesAsConvertingEachPixel) {
  const auto& [format, c] = GetParam();
  // Members are destroyed in reverse order, so the canvas goes before the renderer and the
  // renderer before the surface it draws into.
  struct Side {
    TSurfaceHandle Surface;
    TRendererHandle Renderer;
    std::unique_ptr<TCanvas> Canvas;
  };
  // Builds one side; if the surface or renderer cannot be made, Canvas stays null and the ASSERT
  // below stops the test. format is captured with an initialiser because not every compiler lets a
  // lambda capture a structured binding by a plain [&].
  auto make = [&, format = format](bool told) {
    Side s;
    s.Surface.reset(SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, format));
    s.Renderer.reset(s.Surface ? SDL_CreateSoftwareRenderer(s.Surface.get()) : nullptr);
    if (s.Renderer) s.Canvas = std::make_unique<TCanvas>(s.Renderer.get(), 1.0f);
    if (s.Canvas && told) s.Canvas->SetTargetFormat(format);
    return s;
  };
  Side plain = make(false), told = make(true);
  ASSERT_TRUE(plain.Canvas && told.Canvas);

  TRoot t(64, 48);
  AddRect(t.Root, 0, 0, 64, 48, 0xFF204060);
  auto* r = AddPicture(t.Root, c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height(),
                       Pattern(20, 16, c.Opaque), c.Mode);
  r->Opacity = c.Opacity;
  r->RotationAngle = c.Angle;
  r->XRadius = r->YRadius = c.Radius;

  for (Side* s : {&plain, &told}) {
    SDL_SetRenderDrawColor(s->Renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(s->Renderer.get());
    PaintTree(*s->Canvas, t.Root);
    SDL_RenderFlush(s->Renderer.get());
  }
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      auto at = [&](const Side& s) {
        return static_cast<const std::uint32_t*>(s.Surface->pixels)[y * s.Surface->pitch / 4 + x];
      };
      ASSERT_EQ(at(told), at(plain)) << "pixel " << x << "," << y;
    }

  // Which texture the picture's draw used: the second draw of the frame.
  TDisplayList list;
  // Records what the canvas draws: entry 0 is the backdrop and entry 1 the picture. The recorder
  // is set back to null afterwards, as the canvas would otherwise keep pointing at a local list.
  told.Canvas->SetRecorder(&list);
  PaintTree(*told.Canvas, t.Root);
  told.Canvas->SetRecorder(nullptr);
  ASSERT_EQ(list.Size(), 2u);
  ASSERT_NE(list[1].Texture, nullptr);
  std::uint32_t used = 0;
  SDL_QueryTexture(list[1].Texture, &used, nullptr, nullptr, nullptr);
  EXPECT_EQ(used == format, c.Copied) << SDL_GetPixelFormatName(used);
}

// The picture is 20 x 16. Bounds of 5 to 25 by 7 to 23 match it exactly, and the part-pixel case
// keeps that size at a fractional place. Shrunk draws it at 10 x 8 and still counts as copied,
// whereas Magnified, at 47 x 35, does not. Fading, a turn of 30 degrees, round corners or
// see-through pixels also rule the copy out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaintTargetFormat,
    ::testing::Combine(
        ::testing::Values(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888),
        ::testing::Values(
            TTargetFormatCase{"WholePixels", true, {5, 7, 25, 23}, TWrapMode::TileStretch, 1, 0, 0, true},
            TTargetFormatCase{"PartPixels", true, {5.4f, 7.6f, 25.4f, 23.6f}, TWrapMode::TileStretch, 1, 0, 0, true},
            TTargetFormatCase{"Tiled", true, {3, 2, 61, 45}, TWrapMode::Tile, 1, 0, 0, true},
            TTargetFormatCase{"Shrunk", true, {4, 4, 14, 12}, TWrapMode::TileStretch, 1, 0, 0, true},
            TTargetFormatCase{"Faded", true, {5, 7, 25, 23}, TWrapMode::TileStretch, 0.6f, 0, 0, false},
            TTargetFormatCase{"Magnified", true, {2, 2, 49, 37}, TWrapMode::TileStretch, 1, 0, 0, false},
            TTargetFormatCase{"Turned", true, {10, 10, 30, 26}, TWrapMode::TileStretch, 1, 30, 0, false},
            TTargetFormatCase{"RoundCorners", true, {5, 7, 25, 23}, TWrapMode::TileStretch, 1, 0, 5, false},
            TTargetFormatCase{"SeeThrough", false, {5, 7, 25, 23}, TWrapMode::TileStretch, 1, 0, 0, false})),
    [](const auto& info) {
      return std::string(SDL_GetPixelFormatName(std::get<0>(info.param))).substr(16) + "_" +
             std::get<1>(info.param).Name;
    });

// A picture turned by quarter turns lands texel for pixel where turning each texel's centre about
// the picture's centre puts it, is drawn from one upright copy, and is the same whether the canvas
// draws into the window's format or not.
class PaintQuarterTurn : public ::testing::TestWithParam<std::tuple<float, std::uint32_t>> {};

TEST_P(PaintQuarterTurn, EveryTexelLandsWhereTurningItsCentrePutsIt) {
  const auto [angle, target] = GetParam();
  TSurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGB888)};
  TRendererHandle renderer{surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr};
  ASSERT_TRUE(renderer);
  TCanvas canvas(renderer.get(), 1.0f);
  canvas.SetTargetFormat(target);
  const TRectF bounds{10, 10, 30, 26};  // 20 x 16 about (20, 18)
  const TBitmap picture = Pattern(20, 16, true);
  TRoot t(64, 48);
  AddRect(t.Root, 0, 0, 64, 48, 0xFF204060);
  auto* r = AddPicture(t.Root, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(), picture,
                       TWrapMode::TileStretch);
  r->RotationAngle = angle;
  SDL_RenderClear(renderer.get());
  PaintTree(canvas, t.Root);
  SDL_RenderFlush(renderer.get());

  const double a = angle * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  const double cx = (bounds.Left + bounds.Right) / 2, cy = (bounds.Top + bounds.Bottom) / 2;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 20; ++i) {
      // Texel (0, 0) has its centre at (10.5, 10.5), which is (-9.5, -7.5) from (20, 18). At 90
      // degrees it lands on (27.5, 8.5), so on pixel (27, 8), the top right. Landing on half
      // pixels keeps the tiny errors of cos and sin from tipping floor to a neighbour.
      const double dx = bounds.Left + i + 0.5 - cx, dy = bounds.Top + j + 0.5 - cy;
      const int x = static_cast<int>(std::floor(cx + dx * cs - dy * sn));
      const int y = static_cast<int>(std::floor(cy + dx * sn + dy * cs));
      const std::uint32_t got =
          static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFF;
      ASSERT_EQ(got, picture.Pixels()[j * 20 + i] & 0xFFFFFF) << "texel " << i << "," << j << " at " << x << "," << y;
    }

  // One draw of an upright copy, turned and the size it is drawn at.
  TDisplayList list;
  canvas.SetRecorder(&list);
  PaintTree(canvas, t.Root);
  canvas.SetRecorder(nullptr);
  ASSERT_EQ(list.Size(), 2u);
  int w = 0, h = 0;
  SDL_QueryTexture(list[1].Texture, nullptr, nullptr, &w, &h);
  // An odd number of quarter turns swaps the sides: 90, 270 and -90 need a 16 x 20 copy, 180 keeps
  // 20 x 16.
  const bool across = std::lround(std::abs(angle) / 90) % 2 == 1;
  EXPECT_EQ(w, across ? 16 : 20);
  EXPECT_EQ(h, across ? 20 : 16);
}

INSTANTIATE_TEST_SUITE_P(Turns, PaintQuarterTurn,
                         ::testing::Combine(::testing::Values(90.0f, 180.0f, 270.0f, -90.0f),
                                            ::testing::Values(SDL_PIXELFORMAT_UNKNOWN, SDL_PIXELFORMAT_RGB888)),
                         [](const auto& info) {
                           // A minus sign is not allowed in a test name, so -90 becomes minus90.
                           // SDL_PIXELFORMAT_UNKNOWN is 0, so it tests false and gives _ARGB.
                           const float angle = std::get<0>(info.param);
                           return (angle < 0 ? "minus" + std::to_string(static_cast<int>(-angle))
                                             : std::to_string(static_cast<int>(angle))) +
                                  (std::get<1>(info.param) ? "_WindowFormat" : "_ARGB");
                         });

// A picture of 8 x 8 blocks of one colour each, cols x rows of them; the block at (i, j).
std::uint32_t BlockColour(int i, int j) {
  // For i up to 3 and j up to 2, as used here, the channels stay within a byte: red 40 to 220,
  // green 30 to 210, blue 200 down to 70. A larger grid would spill into the next channel.
  return 0xFF000000u | static_cast<std::uint32_t>(40 + i * 60) << 16 |
         static_cast<std::uint32_t>(30 + j * 90) << 8 | static_cast<std::uint32_t>(200 - i * 30 - j * 20);
}
// The skipped columns lie to the left and stay white. With cols and skipCols both 4 they make up a
// first frame of 32 x 24, and any white in the drawn sprite would come from sampling outside the
// second.
TBitmap Blocks(int cols, int rows, int skipCols = 0) {
  const int w = (cols + skipCols) * 8, h = rows * 8;
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h, 0xFFFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = skipCols * 8; x < w; ++x)
      p[static_cast<std::size_t>(y) * w + x] = BlockColour(x / 8 - skipCols, y / 8);
  return TBitmap::FromPixels(w, h, std::move(p), 1);
}

struct TAnyTurnCase {
  const char* Name;
  float Angle;
  float Scale;
  bool SheetFrame;  // the second frame of a two-frame sheet, drawn as one tile
};

class PaintAnyTurn : public ::testing::TestWithParam<TAnyTurnCase> {};

// With turned copies, a picture turned by any angle (a whole picture, or one frame of a sheet
// drawn as a tile) shows each block's colour where turning the
// block's centre puts it, leaves everything a little way outside it alone, is drawn as one copy
// texel for pixel (made once, and kept while the sprite moves), and a move of less than a pixel
// draws the same pixels.
TEST_P(PaintAnyTurn, ABlockLandsWhereTurningItsCentrePutsIt) {
  const TAnyTurnCase c = GetParam();
  constexpr std::uint32_t kBack = 0xFF204060;
  const int pw = static_cast<int>(96 * c.Scale), ph = static_cast<int>(80 * c.Scale);
  TTarget target(pw, ph, c.Scale, SDL_PIXELFORMAT_RGB888);
  TCanvas& canvas = target.Canvas();
  canvas.SetTargetFormat(SDL_PIXELFORMAT_RGB888);
  canvas.SetTurnedCopies(true);
  TRoot t(96, 80);
  AddRect(t.Root, 0, 0, 96, 80, kBack);
  const TRectF bounds{32, 28, 64, 52};  // 32 x 24 about (48, 40)
  auto* sprite = AddPicture(t.Root, bounds.Left, bounds.Top, 32, 24, Blocks(4, 3, c.SheetFrame ? 4 : 0),
                            c.SheetFrame ? TWrapMode::Tile : TWrapMode::TileStretch);
  // The source is the right half of a 64 x 24 sheet. It is 32 x 24, the same size as the sprite,
  // so in Tile mode exactly one tile is drawn.
  if (c.SheetFrame) {
    sprite->Fill.Bitmap.HasSource = true;
    sprite->Fill.Bitmap.Source = {32, 0, 64, 24};
  }
  sprite->RotationAngle = c.Angle;
  target.Paint(t.Root);
  auto pixel = [&](int x, int y) { return target.Pixel(x, y) & 0xFFFFFF; };

  // Where a point of the sprite lands, in physical pixels.
  const double a = c.Angle * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  auto land = [&](double lx, double ly) {
    const double dx = lx - 16, dy = ly - 12;  // from the sprite's centre
    return std::pair{(48 + dx * cs - dy * sn) * c.Scale, (40 + dx * sn + dy * cs) * c.Scale};
  };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      // A block's centre is 4 logical pixels from its nearest edge at any angle, so snapping by a
      // pixel cannot bring in another block's colour.
      const auto [x, y] = land(i * 8 + 4, j * 8 + 4);
      const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
      ASSERT_EQ(pixel(px, py), BlockColour(i, j) & 0xFFFFFF)
          << "block " << i << "," << j << " at " << px << "," << py;
    }
  // Outside the turned rectangle by more than two pixels: the background, untouched.
  int outside = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // Back into the sprite's own coordinates (logical pixels from its centre, unturned).
      const double dx = (x + 0.5) / c.Scale - 48, dy = (y + 0.5) / c.Scale - 40;
      // Turns the offset back by the transposed rotation, the inverse of the one in land. Pixels
      // inside the sprite or within 2 physical pixels of it are skipped, because the turned edge
      // may fall on either side of a pixel.
      const double ux = dx * cs + dy * sn, uy = -dx * sn + dy * cs;
      const double margin = 2 / c.Scale;
      if (std::abs(ux) < 16 + margin && std::abs(uy) < 12 + margin) continue;
      ++outside;
      ASSERT_EQ(pixel(x, y), kBack & 0xFFFFFF) << "pixel " << x << "," << y;
    }
  // Guards against a loop that skips nearly everything: the 32 x 24 sprite covers a tenth of the
  // root, so well over half of the pixels must have been checked.
  ASSERT_GT(outside, pw * ph / 2);

  // One draw, texel for pixel, of a copy made once.
  TDisplayList before, after;
  canvas.SetRecorder(&before);
  PaintTree(canvas, t.Root);
  ASSERT_EQ(before.Size(), 2u);
  EXPECT_EQ(before[1].VertexCount, 4);
  EXPECT_TRUE(before[1].ExactWhenClipped);
  const std::uint64_t made = canvas.TexturesCreated();
  // Records the sprite at an offset in physical pixels and compares the draws with before. Offsets
  // start from bounds, so moves do not add up. The result is true if any area of the target would
  // need repainting.
  auto damagedAfterMove = [&](float dx, float dy) {
    sprite->SetBounds(bounds.Left + dx / c.Scale, bounds.Top + dy / c.Scale, 32, 24);
    after.Clear();
    canvas.SetRecorder(&after);
    PaintTree(canvas, t.Root);
    canvas.SetRecorder(nullptr);
    return !Damage(before, after, {0, 0, pw, ph}).empty();
  };
  // A fifth of a pixel one way or the other: at least one of the two stays on the same pixel.
  EXPECT_FALSE(damagedAfterMove(0.2f, 0) && damagedAfterMove(-0.2f, 0));
  EXPECT_FALSE(damagedAfterMove(0, 0.2f) && damagedAfterMove(0, -0.2f));
  EXPECT_TRUE(damagedAfterMove(7.6f, 3.3f));
  EXPECT_EQ(canvas.TexturesCreated(), made);
}

INSTANTIATE_TEST_SUITE_P(Angles, PaintAnyTurn,
                         ::testing::Values(TAnyTurnCase{"Thirty", 30, 1, false},
                                           TAnyTurnCase{"OneHundredTwenty", 120, 1, false},
                                           TAnyTurnCase{"TwoHundredThirty", 230, 1, false},
                                           TAnyTurnCase{"MinusTenAtTwice", -10, 2, false},
                                           TAnyTurnCase{"TwoHundredAtOneAndAHalf", 200, 1.5f, false},
                                           TAnyTurnCase{"SheetFrame", 50, 1, true},
                                           TAnyTurnCase{"SheetFrameQuarterTurn", 90, 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A picture drawn texel for pixel at a position between pixels lands whole on the nearest pixel,
// at its full size, whatever format the canvas keeps it in; moved by less than makes it reach the
// next pixel, it records the same draw, so a repaint finds nothing changed there.
struct TSnapCase {
  const char* Name;
  float X, Y;
  int WantX, WantY;
};

class PaintSnap : public ::testing::TestWithParam<std::tuple<std::uint32_t, TSnapCase>> {};

TEST_P(PaintSnap, APictureBetweenPixelsLandsWholeOnTheNearest) {
  const auto [target, c] = GetParam();
  constexpr std::uint32_t kBack = 0x204060;
  TSurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, 48, 40, 32, SDL_PIXELFORMAT_RGB888)};
  TRendererHandle renderer{surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr};
  ASSERT_TRUE(renderer);
  TCanvas canvas(renderer.get(), 1.0f);
  canvas.SetTargetFormat(target);
  const TBitmap picture = Pattern(20, 16, true);
  TRoot t(48, 40);
  AddRect(t.Root, 0, 0, 48, 40, 0xFF000000 | kBack);
  auto* sprite = AddPicture(t.Root, c.X, c.Y, 20, 16, picture, TWrapMode::TileStretch);
  SDL_RenderClear(renderer.get());
  PaintTree(canvas, t.Root);
  SDL_RenderFlush(renderer.get());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= c.WantX && x < c.WantX + 20 && y >= c.WantY && y < c.WantY + 16;
      const std::uint32_t want =
          inside ? picture.Pixels()[(y - c.WantY) * 20 + (x - c.WantX)] & 0xFFFFFF : kBack;
      const std::uint32_t got = static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
      ASSERT_EQ(got & 0xFFFFFF, want) << "pixel " << x << "," << y;
    }

  TDisplayList before, after;
  canvas.SetRecorder(&before);
  PaintTree(canvas, t.Root);
  // Moves 0.2 towards the pixel it landed on: 10.7, which landed on 11, goes to 10.9, and 10.3
  // goes to 10.1. From exactly 10 it goes to 9.8, still nearest to 10. The damage must be empty in
  // each case.
  sprite->SetBounds(c.X + 0.2f * (c.X - static_cast<float>(c.WantX) < 0 ? 1.0f : -1.0f), c.Y, 20, 16);
  canvas.SetRecorder(&after);
  PaintTree(canvas, t.Root);
  canvas.SetRecorder(nullptr);
  EXPECT_TRUE(Damage(before, after, {0, 0, 48, 40}).empty());
}

// 10.3 goes down to 10 and 10.7 up to 11; exact halves go up, 12.5 to 13 and 3.5 to 4. NearTheEdge
// lands on 28, 24, where 20 x 16 ends exactly at the surface's 48 x 40.
INSTANTIATE_TEST_SUITE_P(
    Positions, PaintSnap,
    ::testing::Combine(::testing::Values(SDL_PIXELFORMAT_UNKNOWN, SDL_PIXELFORMAT_RGB888),
                       ::testing::Values(TSnapCase{"Whole", 10, 7, 10, 7}, TSnapCase{"JustPast", 10.3f, 7.2f, 10, 7},
                                         TSnapCase{"JustShort", 10.7f, 6.6f, 11, 7},
                                         TSnapCase{"NearTheEdge", 27.6f, 23.7f, 28, 24},
                                         TSnapCase{"Halfway", 12.5f, 3.5f, 13, 4})),
    [](const auto& info) {
      return std::string(std::get<1>(info.param).Name) + (std::get<0>(info.param) ? "_WindowFormat" : "_ARGB");
    });

// A sheet of three 20 x 16 frames: an opaque patch inside a see-through margin, nothing at all,
// and opaque to the edges but for one see-through pixel in a corner.
TBitmap MarginSheet() {
  // The see-through pixels are white with alpha 0, so a colour leaking out of them would show as a
  // bright tint.
  std::vector<std::uint32_t> p(60 * 16, 0x00FFFFFF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      const std::uint32_t colour =
          0xFF000000u | static_cast<std::uint32_t>(x * 12) << 16 | static_cast<std::uint32_t>(y * 15);
      // Frame 0 has x 3 to 16 and y 2 to 12, which is the box {3, 2, 14, 11} expected below. Frame
      // 1 at x 20 is left untouched, and frame 2 at x 40 misses just its (0, 0).
      if (x >= 3 && x < 17 && y >= 2 && y < 13) p[y * 60 + x] = colour;
      if (x + y > 0) p[y * 60 + 40 + x] = colour;
    }
  return TBitmap::FromPixels(60, 16, std::move(p), 1);
}

struct TTrimCase {
  const char* Name;
  int Frame;
  float Opacity;
  SDL_Rect Visible;  // in the frame; empty: nothing is drawn
};

class PaintTrim : public ::testing::TestWithParam<TTrimCase> {};

// A see-through picture copied texel for pixel is drawn as the box of its pixels that show, so
// repainting around it costs only that box; every pixel comes out as drawing it whole would.
TEST_P(PaintTrim, ACopiedPictureDrawsOnlyWhatShows) {
  const TTrimCase c = GetParam();
  constexpr std::uint32_t kBack = 0xFF204060;
  TTarget target(48, 40, 1, SDL_PIXELFORMAT_RGB888);
  TCanvas& canvas = target.Canvas();
  canvas.SetTargetFormat(SDL_PIXELFORMAT_RGB888);
  const TBitmap sheet = MarginSheet();
  TRoot t(48, 40);
  AddRect(t.Root, 0, 0, 48, 40, kBack);
  auto* sprite = AddPicture(t.Root, 10.3f, 7.2f, 20, 16, sheet, TWrapMode::Tile);  // lands on 10, 7
  sprite->Fill.Bitmap.HasSource = true;
  sprite->Fill.Bitmap.Source = {c.Frame * 20.0f, 0, c.Frame * 20.0f + 20, 16};
  sprite->Opacity = c.Opacity;

  TDisplayList list;
  canvas.SetRecorder(&list);
  PaintTree(canvas, t.Root);
  canvas.SetRecorder(nullptr);
  const bool shows = c.Visible.w > 0;
  // The backdrop is the first draw. A frame with nothing to show must add no draw at all, not an
  // empty one.
  ASSERT_EQ(list.Size(), shows ? 2u : 1u);
  if (shows) {
    const SDL_Rect want{10 + c.Visible.x, 7 + c.Visible.y, c.Visible.w, c.Visible.h};
    EXPECT_TRUE(SDL_RectEquals(&list[1].Bounds, &want))
        << list[1].Bounds.x << "," << list[1].Bounds.y << " " << list[1].Bounds.w << "x" << list[1].Bounds.h;
  }

  target.Paint(t.Root);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 7 && y < 23;
      // Rows of the sheet are 60 wide, and the frame begins at 20 times its number. Outside the
      // sprite the texel is 0, whose alpha of 0 leaves the backdrop in the blend below.
      const std::uint32_t texel = inside ? sheet.Pixels()[(y - 7) * 60 + c.Frame * 20 + (x - 10)] : 0;
      const float a = static_cast<float>(texel >> 24) / 255 * c.Opacity;
      std::uint32_t want = 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        const float under = static_cast<float>((kBack >> shift) & 0xFF);
        const float over = static_cast<float>((texel >> shift) & 0xFF);
        // Ordinary source-over blending, worked out per channel: a red of 120 over the backdrop's
        // 32 at half opacity gives 32 + 88 x 0.5 = 76.
        want |= static_cast<std::uint32_t>(std::lround(under + (over - under) * a)) << shift;
      }
      ASSERT_TRUE(Near(target.Pixel(x, y) | 0xFF000000u, want, 2)) << "pixel " << x << "," << y;
    }
}

// In the last case one corner pixel is see-through, but the row and column it lies in have others
// that show, so the box is still the whole frame.
INSTANTIATE_TEST_SUITE_P(Frames, PaintTrim,
                         ::testing::Values(TTrimCase{"Margin", 0, 1, {3, 2, 14, 11}},
                                           TTrimCase{"MarginFaded", 0, 0.5f, {3, 2, 14, 11}},
                                           TTrimCase{"NothingShows", 1, 1, {0, 0, 0, 0}},
                                           TTrimCase{"OneCornerPixelSeeThrough", 2, 1, {0, 0, 20, 16}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PaintTargetFormat, OtherFormatsKeepPicturesInARGBOnly) {
  for (std::uint32_t format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_UNKNOWN}) {
    TSurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888)};
    TRendererHandle renderer{SDL_CreateSoftwareRenderer(surface.get())};
    ASSERT_TRUE(renderer);
    TCanvas canvas(renderer.get(), 1);
    canvas.SetTargetFormat(format);
    TRoot t(32, 32);
    AddPicture(t.Root, 0, 0, 20, 16, Pattern(20, 16, true), TWrapMode::TileStretch);
    PaintTree(canvas, t.Root);
    // One texture means that no second copy in the told format was made beside it.
    EXPECT_EQ(canvas.TexturesCreated(), 1u) << SDL_GetPixelFormatName(format);
  }
}

TEST(PaintScale, DoubleScaleGivesATwiceAsLargePictureWithTheSameLayout) {
  TRoot t(60, 40);
  AddRect(t.Root, 5, 5, 20, 10, kRed);
  auto* turned = AddRect(t.Root, 30, 10, 20, 20, kGreen);
  turned->RotationAngle = 30;
  AddPicture(t.Root, 5, 20, 16, 16, Quad(kRed, kGreen, kBlue, kWhite), TWrapMode::TileStretch);
  const TBitmap one = RenderToBitmap(t.Root, 60, 40, 1);
  const TBitmap two = RenderToBitmap(t.Root, 60, 40, 2);
  ASSERT_EQ(two.PixelWidth(), 120);
  ASSERT_EQ(two.PixelHeight(), 80);
  EXPECT_EQ(two.Width(), 60);
  EXPECT_FLOAT_EQ(two.Scale(), 2);
  // Each logical pixel at scale 1 matches the average of its 2x2 block at scale 2; only pixels
  // cut by an edge may come out differently.
  int differing = 0, samples = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint32_t p = two.PixelAt(2 * x + dx, 2 * y + dy);
          sum[0] += Red(p);
          sum[1] += Green(p);
          sum[2] += Blue(p);
        }
      const std::uint32_t average = 0xFF000000u | (sum[0] / 4) << 16 | (sum[1] / 4) << 8 | (sum[2] / 4);
      ++samples;
      if (!Near(one.PixelAt(x, y), average, 100)) ++differing;
    }
  // There are 60 x 40 = 2400 samples, so fewer than 60 may differ by more than 100 in a channel.
  // That leaves room for the edges of the turned square.
  EXPECT_LT(differing, samples / 40);
  // Physical probes are twice the logical ones: (30, 20) is (15, 10) in the red rectangle, (12,
  // 42) is (6, 21) in the picture's red quarter, and (80, 40) is the centre of the turned square.
  EXPECT_TRUE(Near(two.PixelAt(30, 20), kRed));
  EXPECT_TRUE(Near(two.PixelAt(12, 42), kRed));
  EXPECT_TRUE(Near(two.PixelAt(80, 40), kGreen));
}

TEST(PaintOutput, SavePngWritesTheRenderedPixels) {
  TRoot t(8, 8);
  AddRect(t.Root, 0, 0, 4, 8, kRed);
  const TBitmap out = RenderToBitmap(t.Root, 8, 8);
  const auto path = std::filesystem::temp_directory_path() /
                    ("qi_paint_" + std::to_string(reinterpret_cast<std::uintptr_t>(&t)) + ".png");
  ASSERT_TRUE(SavePng(out, path.string()));
  TBitmap back;
  back.LoadFromFile(path.string());
  // Removed before the checks, so a failed ASSERT on the picture leaves no file behind. PNG is
  // lossless, so the colours are compared with a tolerance of 0.
  std::filesystem::remove(path);
  ASSERT_EQ(back.PixelWidth(), 8);
  EXPECT_TRUE(Near(back.PixelAt(1, 1), kRed, 0));
  EXPECT_TRUE(Near(back.PixelAt(6, 1), kBlack, 0));
  EXPECT_FALSE(SavePng(TBitmap(), path.string()));
}

// Pictures come in whatever layout their file has; each reads back as the same colours.
TEST(PaintOutput, PicturesWithAndWithoutAlphaOrPaletteLoadAlike) {
  const std::uint32_t format[] = {SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGBA32};
  for (std::uint32_t f : format) {
    SCOPED_TRACE(SDL_GetPixelFormatName(f));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, SDL_BITSPERPIXEL(f), f);
    ASSERT_NE(s, nullptr);
    // Of the three formats, just the indexed one has a palette. Its colours must be set before
    // SDL_MapRGB is called, because for such a surface SDL_MapRGB looks up the index of the
    // closest palette entry.
    if (s->format->palette) {
      const SDL_Color colors[] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
      SDL_SetPaletteColors(s->format->palette, colors, 0, 2);
    }
    SDL_Rect left{0, 0, 1, 1}, right{1, 0, 1, 1};
    SDL_FillRect(s, &left, SDL_MapRGB(s->format, 255, 0, 0));
    SDL_FillRect(s, &right, SDL_MapRGB(s->format, 0, 0, 255));
    const auto path = std::filesystem::temp_directory_path() /
                      ("qi_format_" + std::to_string(f) + "_" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(s)) + ".png");
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    TBitmap b;
    b.LoadFromFile(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(b.PixelWidth(), 2);
    // The full value is compared, so pictures stored without alpha must load as opaque.
    EXPECT_EQ(b.PixelAt(0, 0), kRed);
    EXPECT_EQ(b.PixelAt(1, 0), kBlue);
  }
}

TEST(PaintOutput, EmptyOrInvalidSizesGiveAnEmptyBitmap) {
  TRoot t;
  EXPECT_TRUE(RenderToBitmap(t.Root, 0, 10).IsEmpty());
  EXPECT_TRUE(RenderToBitmap(t.Root, 10, -1).IsEmpty());
}

}  // namespace
}  // namespace qi
