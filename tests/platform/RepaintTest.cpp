/*
 * Checks that repainting only what changed gives the same picture as repainting everything. It
 * works from the inside out: first the rectangles found by comparing the display lists of two
 * frames, then whether a frame's first draw lets the clear beneath a rectangle be skipped, then a
 * scene painted in part and in whole side by side. The last part drives an application window, on
 * SDL's dummy driver unless another is set, and checks which events force a whole frame. A partial
 * frame builds on what the frame before left on the surface, so the order of frames within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Canvas.h"
#include "platform/Repaint.h"
#include "platform/SdlHandles.h"

namespace qi {
namespace {

// --- which parts of a frame count as changed ---

// Textures to draw with, on a software renderer of its own.
struct Textures {
  // Destroyed in reverse order of declaration: the textures go before the renderer that made them,
  // and the renderer before the surface it draws on.
  TSurfaceHandle Surface{SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888)};
  TRendererHandle Renderer{SDL_CreateSoftwareRenderer(Surface.get())};
  std::vector<TTextureHandle> Made;

  SDL_Texture* Make(int w, int h) {
    Made.emplace_back(SDL_CreateTexture(Renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h));
    // Gives the texture an identity beyond its address, which a later texture may get again;
    // NewTextureAtAnOldAddress relies on the difference.
    TDisplayList::Identify(Made.back().get());
    return Made.back().get();
  }
};

// An upright quad at x, y, w x h showing all of texture (or a plain colour without one).
void Quad(TDisplayList& list, SDL_Texture* texture, float x, float y, float w, float h,
          const SDL_Rect* clip = nullptr) {
  // White leaves the texture's own colours as they are, and corners from 0 to 1 show all of it.
  // Texels map one to one onto pixels only if w and h are the texture's size and x and y are
  // whole, a difference several cases below turn on.
  const SDL_Color c{255, 255, 255, 255};
  const SDL_Vertex v[4] = {{{x, y}, c, {0, 0}}, {{x + w, y}, c, {1, 0}}, {{x + w, y + h}, c, {1, 1}},
                           {{x, y + h}, c, {0, 1}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  list.Add(texture, v, 4, idx, 6, clip);
}

// The right and bottom edges are outside a rectangle: one at x 50, 21 wide, holds 70 but not 71.
bool Covered(const std::vector<SDL_Rect>& rects, int x, int y) {
  const SDL_Point p{x, y};
  for (const SDL_Rect& r : rects)
    if (SDL_PointInRect(&p, &r)) return true;
  return false;
}

bool CoveredRect(const std::vector<SDL_Rect>& rects, const SDL_Rect& r) {
  for (const SDL_Rect& d : rects)
    if (r.x >= d.x && r.y >= d.y && r.x + r.w <= d.x + d.w && r.y + r.h <= d.y + d.h) return true;
  return false;
}

// MustCover and MustLeave bound the answer from both sides: too little damage would leave stale
// pixels on the screen, too much repaints for nothing. Damage elsewhere goes unchecked, so a case
// has to name the points that matter to it.
struct DamageCase {
  const char* Name;
  // Fills the two frames' lists.
  std::function<void(Textures&, TDisplayList& before, TDisplayList& after)> Frames;
  std::vector<SDL_Rect> MustCover;    // each wholly inside one rectangle
  std::vector<SDL_Point> MustLeave;  // kept as they are
};

class DamageTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTable, CoversWhatChangedAndLeavesTheRest) {
  Textures t;
  ASSERT_TRUE(t.Renderer);
  TDisplayList before, after;
  GetParam().Frames(t, before, after);
  const std::vector<SDL_Rect> damage = Damage(before, after, {0, 0, 400, 300});
  for (const SDL_Rect& r : GetParam().MustCover)
    EXPECT_TRUE(CoveredRect(damage, r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  for (const SDL_Point& p : GetParam().MustLeave) EXPECT_FALSE(Covered(damage, p.x, p.y)) << p.x << "," << p.y;
  for (const SDL_Rect& r : damage) {
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, 400);
    EXPECT_LE(r.y + r.h, 300);
  }
}

// The background every case draws first: a picture copied texel for pixel over the whole frame.
SDL_Texture* Background(Textures& t, TDisplayList& a, TDisplayList& b) {
  // Both lists get the same texture at the same place, so the background itself counts as
  // unchanged; if it did not, the damage would be the whole frame and every MustLeave point would
  // fail.
  SDL_Texture* bg = t.Make(400, 300);
  Quad(a, bg, 0, 0, 400, 300);
  Quad(b, bg, 0, 0, 400, 300);
  return bg;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DamageTable,
    ::testing::Values(
        DamageCase{"Unchanged",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(20, 20);
                     Quad(a, s, 50, 50, 20, 20);
                     Quad(b, s, 50, 50, 20, 20);
                   },
                   {},
                   {{60, 60}, {200, 150}}},
        DamageCase{"Moved",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(20, 20);
                     Quad(a, s, 50, 50, 20, 20);
                     // 52.5 to 72.5 touches the pixels 52 to 72, so the new place needs 21 columns
                     // although the sprite is 20 wide.
                     Quad(b, s, 52.5f, 50, 20, 20);
                   },
                   {{50, 50, 20, 20}, {52, 50, 21, 20}},
                   {{200, 150}, {50, 200}}},
        DamageCase{"MovedAPixelOnWholePixels",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(20, 20);
                     Quad(a, s, 50, 50, 20, 20);
                     // Old place 50 to 69 and new place 51 to 70 make 21 columns together; 49 and
                     // 71 must stay out, so no margin may be added here.
                     Quad(b, s, 51, 50, 20, 20);
                   },
                   {{50, 50, 21, 20}},
                   // Copied texel for pixel onto whole pixels: not a pixel more.
                   {{49, 60}, {71, 60}, {60, 49}, {60, 70}}},
        DamageCase{"RowsMovedWithAGapBetween",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     // Two rows of a formation stepping right, ten pixels apart: the strip
                     // between them is not worth repainting.
                     SDL_Texture* s = t.Make(200, 20);
                     Quad(a, s, 50, 50, 200, 20);
                     Quad(a, s, 50, 80, 200, 20);
                     Quad(b, s, 51, 50, 200, 20);
                     // Joining the rows into one rectangle would repaint 201 x 10 = 2010 unchanged
                     // pixels, which the point (150, 75) forbids.
                     Quad(b, s, 51, 80, 200, 20);
                   },
                   {{50, 50, 201, 20}, {50, 80, 201, 20}},
                   {{150, 75}, {150, 40}, {150, 110}}},
        DamageCase{"NeighboursMovedTogether",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     // Two sprites side by side, two pixels apart: one rectangle over both.
                     SDL_Texture* s = t.Make(20, 20);
                     Quad(a, s, 50, 50, 20, 20);
                     Quad(a, s, 72, 50, 20, 20);
                     Quad(b, s, 51, 50, 20, 20);
                     // The two changes reach over columns 50 to 70 and 72 to 92, with only column
                     // 71 between them, so joining them costs just 20 pixels more.
                     Quad(b, s, 73, 50, 20, 20);
                   },
                   {{50, 50, 43, 20}},
                   {{60, 45}, {60, 75}}},
        DamageCase{"AppearedAndVanished",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(10, 10);
                     Quad(a, s, 10, 10, 10, 10);  // goes
                     Quad(b, s, 300, 200, 10, 10);  // comes
                   },
                   {{10, 10, 10, 10}, {300, 200, 10, 10}},
                   {{150, 100}}},
        DamageCase{"OrderSwapped",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* x = t.Make(40, 40);
                     SDL_Texture* y = t.Make(40, 40);
                     Quad(a, x, 100, 100, 40, 40);
                     Quad(a, y, 120, 120, 40, 40);
                     // Both frames hold the same two draws, so only their order tells them apart.
                     // What changes on screen is where they overlap, 120 to 139 each way.
                     Quad(b, y, 120, 120, 40, 40);  // now under the other
                     Quad(b, x, 100, 100, 40, 40);
                   },
                   {{120, 120, 20, 20}},
                   {{300, 50}}},
        DamageCase{"NewTextureAtAnOldAddress",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(20, 20);
                     Quad(a, s, 50, 50, 20, 20);
                     // Has to come between the two calls: list a then holds the old identity and
                     // list b the new one for the same pointer.
                     TDisplayList::Identify(s);  // as if remade in the same place: other pixels
                     Quad(b, s, 50, 50, 20, 20);
                   },
                   {{50, 50, 20, 20}},
                   {{200, 150}}},
        DamageCase{"ClipChanged",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     SDL_Texture* s = t.Make(60, 20);
                     // The quad is the same in both frames; the clip alone uncovers the columns
                     // 220 to 259.
                     const SDL_Rect narrow{200, 0, 20, 300}, wide{200, 0, 60, 300};
                     Quad(a, s, 200, 50, 60, 20, &narrow);
                     Quad(b, s, 200, 50, 60, 20, &wide);
                   },
                   {{220, 50, 40, 20}},
                   {{100, 150}}},
        DamageCase{"ScaledPictureCrossedByAChange",
                   [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     // Drawn five times its size: a clip would sample it afresh, so it is
                     // repainted whole wherever a change reaches it.
                     SDL_Texture* big = t.Make(20, 20);
                     Quad(a, big, 100, 100, 100, 100);
                     Quad(b, big, 100, 100, 100, 100);
                     // The small sprite moves over the picture's right edge, from 190 to 195, and
                     // changes only a few columns there; still all of 100 to 199 must be in the
                     // damage.
                     SDL_Texture* s = t.Make(10, 10);
                     Quad(a, s, 190, 150, 10, 10);
                     Quad(b, s, 195, 150, 10, 10);
                   },
                   {{100, 100, 100, 100}},
                   {{50, 50}, {300, 250}}},
        DamageCase{"PlainFillChangedColour", [](Textures& t, TDisplayList& a, TDisplayList& b) {
                     Background(t, a, b);
                     // With no texture the vertex colours are the only difference between the
                     // frames. The triangle fills half of its 50 x 50 bounds, yet the damage is
                     // expected to hold all of them.
                     const SDL_Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
                     const int idx[3] = {0, 1, 2};
                     const SDL_Vertex ra[3] = {{{10, 10}, red, {}}, {{60, 10}, red, {}}, {{10, 60}, red, {}}};
                     const SDL_Vertex rb[3] = {{{10, 10}, blue, {}}, {{60, 10}, blue, {}}, {{10, 60}, blue, {}}};
                     a.Add(nullptr, ra, 3, idx, 3, nullptr);
                     b.Add(nullptr, rb, 3, idx, 3, nullptr);
                   },
                   {{10, 10, 50, 50}},
                   {{300, 200}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- when the first draw makes clearing a rectangle needless ---

struct CoverCase {
  // Covered lists rectangles the first draw sets completely, NotCovered those where it may not.
  // The two mistakes weigh differently: a wrong yes would skip a clear that was needed and leave
  // old pixels showing, a wrong no costs one needless clear. Clip counts only when Clipped is
  // true.
  const char* Name;
  SDL_BlendMode Blend;
  int TextureW, TextureH;
  SDL_FRect Quad;
  bool Clipped;
  SDL_Rect Clip;
  std::vector<SDL_Rect> Covered, NotCovered;
};

class FirstCoverTable : public ::testing::TestWithParam<CoverCase> {};

TEST_P(FirstCoverTable, OnlyWherePixelsAreSurelySet) {
  const CoverCase& c = GetParam();
  Textures t;
  ASSERT_TRUE(t.Renderer);
  SDL_Texture* picture = t.Make(c.TextureW, c.TextureH);
  SDL_SetTextureBlendMode(picture, c.Blend);
  TDisplayList list;
  Quad(list, picture, c.Quad.x, c.Quad.y, c.Quad.w, c.Quad.h, c.Clipped ? &c.Clip : nullptr);
  for (const SDL_Rect& r : c.Covered) EXPECT_TRUE(list.FirstCovers(r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  for (const SDL_Rect& r : c.NotCovered)
    EXPECT_FALSE(list.FirstCovers(r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// A rectangle fails if a single pixel of it lies outside: the offset quad ends at x 60, so {58,
// 58, 3, 2}, which reaches 61, is not covered. The blended and the magnified picture fail even for
// a rectangle well inside them, as neither is a plain copy of texels over what was there.
INSTANTIATE_TEST_SUITE_P(
    Draws, FirstCoverTable,
    ::testing::Values(
        // On whole pixels the copy sets its rectangle to the edge.
        CoverCase{"WholePixels", SDL_BLENDMODE_NONE, 400, 300, {0, 0, 400, 300}, false, {},
                  {{0, 0, 400, 300}, {0, 0, 1, 1}, {399, 299, 1, 1}},
                  {{0, 0, 401, 300}, {-1, 0, 2, 2}}},
        CoverCase{"WholePixelsOffset", SDL_BLENDMODE_NONE, 50, 40, {10, 20, 50, 40}, false, {},
                  {{10, 20, 50, 40}},
                  {{9, 20, 2, 2}, {10, 19, 2, 2}, {58, 58, 3, 2}}},
        // Half a pixel off, the renderer's rounding may leave the edge's pixels alone.
        CoverCase{"HalfPixel", SDL_BLENDMODE_NONE, 400, 300, {0.5f, 0, 400, 300}, false, {},
                  {{2, 2, 390, 290}},
                  {{0, 0, 400, 300}, {0, 10, 1, 1}}},
        CoverCase{"Clipped", SDL_BLENDMODE_NONE, 400, 300, {0, 0, 400, 300}, true, {0, 0, 200, 300},
                  {{0, 0, 200, 300}},
                  {{0, 0, 201, 300}}},
        // Blended or sampled pictures let what lies beneath show or leave pixels unset.
        CoverCase{"Blended", SDL_BLENDMODE_BLEND, 400, 300, {0, 0, 400, 300}, false, {}, {},
                  {{10, 10, 5, 5}}},
        CoverCase{"Magnified", SDL_BLENDMODE_NONE, 200, 150, {0, 0, 400, 300}, false, {}, {},
                  {{10, 10, 5, 5}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A small scene painted in part on one surface and whole on another after every change.
struct TwoSurfaces : ::testing::Test {
  TSurfaceHandle PartialSurface{SDL_CreateRGBSurfaceWithFormat(0, 200, 120, 32, SDL_PIXELFORMAT_RGB888)};
  TSurfaceHandle WholeSurface{SDL_CreateRGBSurfaceWithFormat(0, 200, 120, 32, SDL_PIXELFORMAT_RGB888)};
  TRendererHandle PartialRenderer{SDL_CreateSoftwareRenderer(PartialSurface.get())};
  TRendererHandle WholeRenderer{SDL_CreateSoftwareRenderer(WholeSurface.get())};
  TCanvas PartialCanvas{PartialRenderer.get(), 1};
  TCanvas WholeCanvas{WholeRenderer.get(), 1};
  TRepainter Repainter;
  TWindowRoot Root;

  void SetUp() override {
    Root.SetSize(200, 120);
    Root.Fill.Kind = TBrushKind::Solid;
    Root.Fill.Color = 0xFF102030;
  }
  // The first pixel where the two differ, or an empty string.
  std::string Frame() {
    // The partial surface is not cleared from here: whatever a repaint misses stays on it and
    // shows up in the comparison.
    Repainter.Paint(PartialRenderer.get(), PartialCanvas, Root, 1, nullptr);
    // SDL may queue draws; the flush makes sure they have reached the surface before its pixels
    // are read below.
    SDL_RenderFlush(PartialRenderer.get());
    SDL_SetRenderDrawColor(WholeRenderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(WholeRenderer.get());
    PaintTree(WholeCanvas, Root, 1);
    SDL_RenderFlush(WholeRenderer.get());
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const auto at = [&](const TSurfaceHandle& s) {
          // pitch counts bytes and a pixel is 4 of them, hence the division. The top byte holds no
          // colour in this format, so it is masked off.
          return static_cast<const std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
        };
        if (at(PartialSurface) != at(WholeSurface))
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
      }
    return {};
  }
};

TEST_F(TwoSurfaces, AMoveOverAMagnifiedPictureRepaintsThePictureWhole) {
  // A smooth ramp magnified 4.85 times: the renderer samples it afresh for any part it draws.
  std::vector<std::uint32_t> ramp(20 * 20);
  // No two texels are alike: red rises by 12 across and green by 12 down, up to 19 * 12 = 228,
  // which still fits a byte. A picture sampled from slightly shifted places can thus show as a
  // wrong pixel.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ramp[static_cast<std::size_t>(y * 20 + x)] = 0xFF000000u | static_cast<std::uint32_t>(x * 12) << 16 |
                                                    static_cast<std::uint32_t>(y * 12) << 8 | 0x40;
  TImage picture;
  picture.Bitmap = TBitmap::FromPixels(20, 20, std::move(ramp), 1);
  picture.SetBounds(10, 10, 97, 97);
  picture.SetParent(&Root);
  TRectangle box;
  box.Fill.Color = 0xFFFFFFFF;
  box.SetBounds(60, 40, 7, 7);
  box.SetParent(&Root);
  ASSERT_EQ(Frame(), "");
  for (int step = 0; step < 12; ++step) {
    box.Position.X += 3.5f;
    box.Position.Y += 1.25f;
    ASSERT_EQ(Frame(), "") << "step " << step;
  }
  // Only the first frame may be whole; if the others were too, equal surfaces would prove nothing
  // about partial painting.
  EXPECT_EQ(Repainter.FullFrames(), 1u);
}

TEST_F(TwoSurfaces, BackgroundsOpaqueOrNotLeaveNoTrail) {
  // Under an opaque background picture nothing needs clearing; under a see-through one the
  // black beneath shows, and a move must not leave the box blended into it.
  for (std::uint32_t alpha : {0xFFu, 0x80u}) {
    SCOPED_TRACE(alpha);
    Root.Fill.Kind = TBrushKind::Bitmap;
    Root.Fill.Bitmap.SetPicture(TBitmap::FromPixels(200, 120, std::vector<std::uint32_t>(200 * 120, alpha << 24 | 0x3366AA)));
    TRectangle box;
    box.Fill.Color = 0xFFF0F0F0;
    box.SetBounds(30, 30, 12, 12);
    box.SetParent(&Root);
    Repainter.InvalidateAll();
    ASSERT_EQ(Frame(), "");
    for (int step = 0; step < 8; ++step) {
      box.Position.X += 5;
      ASSERT_EQ(Frame(), "") << "step " << step;
    }
    box.SetParent(nullptr);
  }
}

TEST_F(TwoSurfaces, ABoxAlongTheEdgesOfAnOpaqueBackgroundLeavesNoTrail) {
  // The background on whole pixels covers every damaged rectangle, to the window's edge; half a
  // pixel off it leaves a column that the clear beneath must still set.
  Root.Fill.Kind = TBrushKind::None;
  for (float offset : {0.0f, 0.5f}) {
    SCOPED_TRACE(offset);
    TImage background;
    background.Bitmap = TBitmap::FromPixels(200, 120, std::vector<std::uint32_t>(200 * 120, 0xFF3366AAu), 1);
    // At 0.5 the picture spans 0.5 to 200.5, so column 0 is only half under it and may be left
    // unpainted.
    background.SetBounds(offset, 0, 200, 120);
    background.SetParent(&Root);
    TRectangle box;
    box.Fill.Color = 0xFFF0F0F0;
    box.SetBounds(0, 0, 12, 12);
    box.SetParent(&Root);
    Repainter.InvalidateAll();
    ASSERT_EQ(Frame(), "");
    for (int step = 0; step < 6; ++step) {
      box.Position.X += 7;
      ASSERT_EQ(Frame(), "") << "along the top, step " << step;
    }
    for (int step = 0; step < 6; ++step) {
      box.Position.Y += 9.5f;
      // The box jumps between x 188, where its right edge meets the surface's at 200, and x 0, so
      // from the second step on a frame has changes at both sides at once.
      box.Position.X = step % 2 ? 0 : 188;
      ASSERT_EQ(Frame(), "") << "down the sides, step " << step;
    }
    box.SetParent(nullptr);
    background.SetParent(nullptr);
  }
}

TEST(Repainter, KeepsPictureOnlyForTheSoftwareRendererOfAWindow) {
  // Drawing into a plain surface: nothing presents it, so nothing to keep.
  Textures t;
  EXPECT_FALSE(TRepainter::KeepsPicture(t.Renderer.get()));
  EXPECT_FALSE(TRepainter::KeepsPicture(nullptr));
}

// --- when the window paints everything again ---

struct RepaintWindow : ::testing::Test {
  TWindowRoot Root;
  TRectangle Box;
  // Declared last and so destroyed first, while the Root it was given still exists.
  TApplication App;

  void SetUp() override {
    // The 0 keeps a driver already chosen in the environment. This has to come before the window
    // is opened, as SDL reads the variable when its video part starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(App.Open("Quorple Invader", 598, 335, error)) << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    App.SetRoot(&Root);
    Root.Fill.Kind = TBrushKind::Solid;
    Root.Fill.Color = 0xFF203040;
    Box.SetBounds(20, 20, 30, 30);
    Box.Fill.Color = 0xFFE0C020;
    Box.SetParent(&Root);
  }
  void Frame() {
    // Invalidate asks for a frame, not for a whole one: the tests below expect partial frames
    // through this same call.
    App.Invalidate();
    App.PaintIfNeeded();
  }
  void WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(App.Window());
    e.window.event = what;
    App.HandleEvent(e);
  }
  void Event(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    App.HandleEvent(e);
  }
  // The window's own pixel, as presented.
  std::uint32_t Pixel(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(App.Window());
    std::uint32_t p = 0;
    SDL_LockSurface(s);
    p = static_cast<const std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
    SDL_UnlockSurface(s);
    return p;
  }
};

struct InvalidationCase {
  const char* Name;
  std::function<void(RepaintWindow&)> Happen;
  bool Whole;
};

class Invalidation : public RepaintWindow, public ::testing::WithParamInterface<InvalidationCase> {};

TEST_P(Invalidation, TheNextFrameIsPaintedWholeOnlyWhenThePictureMayBeLost) {
  ASSERT_TRUE(App.Repainter().Enabled()) << "the dummy window's software renderer keeps its picture";
  // Two frames set the start: the first is whole, as there is nothing to build on, and the second
  // has no damage. Only then can a whole frame after Happen be put down to Happen.
  Frame();
  EXPECT_TRUE(App.Repainter().Full()) << "the first frame";
  Frame();
  ASSERT_FALSE(App.Repainter().Full());
  EXPECT_TRUE(App.Repainter().Damage().empty()) << "nothing changed";
  GetParam().Happen(*this);
  Frame();
  EXPECT_EQ(App.Repainter().Full(), GetParam().Whole);
  // One whole frame is enough to restore the picture; a repainter that stayed in that mode would
  // still look right but repaint everything from then on.
  Frame();
  EXPECT_FALSE(App.Repainter().Full()) << "and partial again after it";
}

// Only the moved box may be painted in part. In the event cases the pixels kept from the frame
// before can no longer be relied on; a box laid over everything leaves them intact, but changes
// the whole window.
INSTANTIATE_TEST_SUITE_P(
    Events, Invalidation,
    ::testing::Values(
        InvalidationCase{"BoxMoved", [](RepaintWindow& w) { w.Box.Position.X += 3; }, false},
        InvalidationCase{"Resized",
                         [](RepaintWindow& w) {
                           SDL_SetWindowSize(w.App.Window(), 700, 400);
                           w.WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
                         },
                         true},
        InvalidationCase{"Exposed", [](RepaintWindow& w) { w.WindowEvent(SDL_WINDOWEVENT_EXPOSED); }, true},
        InvalidationCase{"Shown", [](RepaintWindow& w) { w.WindowEvent(SDL_WINDOWEVENT_SHOWN); }, true},
        InvalidationCase{"Restored",
                         [](RepaintWindow& w) {
                           w.WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
                           w.WindowEvent(SDL_WINDOWEVENT_RESTORED);
                         },
                         true},
        InvalidationCase{"OtherDisplay", [](RepaintWindow& w) { w.WindowEvent(SDL_WINDOWEVENT_DISPLAY_CHANGED); },
                         true},
        InvalidationCase{"TargetsReset", [](RepaintWindow& w) { w.Event(SDL_RENDER_TARGETS_RESET); }, true},
        InvalidationCase{"DeviceReset", [](RepaintWindow& w) { w.Event(SDL_RENDER_DEVICE_RESET); }, true},
        InvalidationCase{"FixedContentSize", [](RepaintWindow& w) { w.App.SetFixedContentSize(300, 200); }, true},
        InvalidationCase{"BoxLaidOverEverything",
                         [](RepaintWindow& w) {
                           w.Box.SetBounds(0, 0, 598, 335);  // a dialog's dimmer, say
                         },
                         true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RepaintWindow, APartialFrameShowsTheMoveAndLeavesNoTrail) {
  Frame();
  EXPECT_EQ(Pixel(25, 25), 0xE0C020u);
  Box.Position.X += 20;  // 40..70: its old place 20..40 is background again
  Frame();
  ASSERT_FALSE(App.Repainter().Full());
  EXPECT_EQ(Pixel(25, 25), 0x203040u) << "no trail";
  EXPECT_EQ(Pixel(65, 25), 0xE0C020u);
  EXPECT_EQ(Pixel(300, 200), 0x203040u);
  // An empty damage would let the loop pass without checking anything. Old and new place together
  // span 50 x 30 = 1500 pixels, far below the limit of 598 * 335 / 4 = 50082.
  ASSERT_FALSE(App.Repainter().Damage().empty());
  for (const SDL_Rect& r : App.Repainter().Damage())
    EXPECT_LT(r.w * r.h, 598 * 335 / 4) << "only around the box";
}

}  // namespace
}  // namespace qi
