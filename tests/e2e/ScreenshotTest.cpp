/*
 * Paints the form into bitmaps and judges them by counting pixels, with no stored pictures to
 * compare against. Some checks count the pixels of a colour inside a rectangle; others paint
 * twice, with a control shown and hidden, and count what changed. All the fixed rectangles are in
 * the coordinates of a 598 by 335 picture, so they hold only while every paint keeps that size.
 * The saved PNG files are not read back here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "highscores/FrameHighScores.h"
#include "platform/Canvas.h"
#include "support/BuildPaths.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// Screens painted headless, checked where a player would look. Each shot is also saved beside
// the build for a person to open.
class Screenshots : public GameFixture {
 protected:
  TBitmap Shot(const std::string& name) {
    TBitmap b = RenderToBitmap(*Form->Root, 598, 335);
    const auto dir = std::filesystem::path(RuntimeDir()) / "screenshots";
    std::filesystem::create_directories(dir);
    SavePng(b, (dir / (name + ".png")).string());
    return b;
  }

  // The three helpers take a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
  // 0xFF8020 gives 255, 128 and 32.
  static std::uint8_t R(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static std::uint8_t G(std::uint32_t p) { return (p >> 8) & 0xFF; }
  static std::uint8_t B(std::uint32_t p) { return p & 0xFF; }

  // The rectangle is not clipped to the bitmap, unlike in Differing, so it must lie inside the
  // picture.
  static int Count(const TBitmap& b, TRectF r, const std::function<bool(std::uint32_t)>& test) {
    int n = 0;
    for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y)
      for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x)
        if (test(b.PixelAt(x, y))) ++n;
    return n;
  }

  // The rectangle is clipped to the first bitmap, so the second must be at least as large. A pixel
  // counts once however small its change is.
  static int Differing(const TBitmap& a, const TBitmap& b, TRectF r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.Top));
         y < std::min(a.PixelHeight(), static_cast<int>(r.Bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(r.Left));
           x < std::min(a.PixelWidth(), static_cast<int>(r.Right)); ++x)
        if (a.PixelAt(x, y) != b.PixelAt(x, y)) ++n;
    return n;
  }

  // Pixels that change when the control is hidden: all inside its box, and enough of them.
  void ExpectDrawnAt(TControl* c, TRectF box, int atLeast, const std::string& what) {
    const TBitmap with = RenderToBitmap(*Form->Root, 598, 335);
    c->SetVisible(false);
    const TBitmap without = RenderToBitmap(*Form->Root, 598, 335);
    // The control is shown again before anything is checked, so the next paint has the whole
    // scene.
    c->SetVisible(true);
    const int inside = Differing(with, without, box);
    const int everywhere = Differing(with, without, {0, 0, 598, 335});
    EXPECT_GE(inside, atLeast) << what << " is drawn in its place";
    // A twentieth of the changed pixels plus 5 may fall outside the box, which leaves room for
    // soft edges: of 2000 changed pixels, up to 105.
    EXPECT_LE(everywhere - inside, everywhere / 20 + 5) << what << " is drawn nowhere else";
  }
};

TEST_F(Screenshots, MainMenuShowsTitleFigureAndButtons) {
  const TBitmap shot = Shot("main-menu");
  ASSERT_EQ(shot.PixelWidth(), 598);
  // The warm title lettering at the top.
  const int warm =
      Count(shot, {40, 30, 300, 140}, [](auto p) { return R(p) > 200 && G(p) > 110 && B(p) < 120; });
  // The rectangle holds 260 by 110, or 28600 pixels, so the lettering has to fill less than a
  // fiftieth of it.
  EXPECT_GT(warm, 500) << "title artwork";
  // The red hood in the middle.
  const int red =
      Count(shot, {197, 32, 401, 303}, [](auto p) { return R(p) > 140 && G(p) < 90 && B(p) < 90; });
  EXPECT_GT(red, 1500) << "hooded figure";
  // White lettering on each button.
  for (TButton* b :
       {Form->MainMenuFrame->PlayBTN, Form->MainMenuFrame->HighScoresBTN, Form->MainMenuFrame->SettingsBTN}) {
    const TRectF r = b->AbsoluteRect();
    const int white = Count(shot, r, [](auto p) { return R(p) > 225 && G(p) > 225 && B(p) > 225; });
    EXPECT_GT(white, 30) << b->Text;
  }
  ExpectDrawnAt(Form->MainMenuFrame->PlayBTN, Form->MainMenuFrame->PlayBTN->AbsoluteRect(), 2000,
                "Play button");
}

TEST_F(Screenshots, PlayRightAfterContinueShowsFormationWallsShipAndHud) {
  StartGame();
  Shot("playing");
  const TRectF enemies = Form->Enemies->AbsoluteRect();
  for (TControl* cell : Form->Enemies->ControlCollection()) {
    const TRectF r = cell->AbsoluteRect();
    const TBitmap with = RenderToBitmap(*Form->Root, 598, 335);
    cell->SetVisible(false);
    const TBitmap without = RenderToBitmap(*Form->Root, 598, 335);
    cell->SetVisible(true);
    EXPECT_GT(Differing(with, without, r), 300) << cell->Name;
    // Cells get no allowance for spill, unlike ExpectDrawnAt: hiding one may not change a single
    // pixel outside its own rectangle.
    EXPECT_EQ(Differing(with, without, {0, 0, 598, 335}), Differing(with, without, r)) << cell->Name;
  }
  EXPECT_NEAR(enemies.Left, 32, 0.01);
  for (TControl* wall : Form->WallLayout->ControlCollection())
    ExpectDrawnAt(wall, wall->AbsoluteRect(), 500, wall->Name);
  ExpectDrawnAt(Form->Ship, {291, 285, 317, 335}, 400, "ship");
  ExpectDrawnAt(Form->ScoreLBL, {8, 8, 153, 31}, 20, "score");
  ExpectDrawnAt(Form->FireBTN, {540, 277, 590, 327}, 800, "fire button");
  ExpectDrawnAt(Form->MusicBTN, {557, 8, 590, 41}, 300, "music button");
}

TEST_F(Screenshots, HighScoreScreenListsRowsAndOpensTheNameBox) {
  Form->ShowHighScores();
  auto& frame = Form->HighScores();
  // The names include leading blanks and a letter outside ASCII, and each must be accepted by the
  // table.
  for (auto [name, score] :
       {std::pair{"ZAPPA", 12300}, {"Quasar", 9100}, {"  lead blank", 700}, {"Zoë", 300}})
    ASSERT_TRUE(frame.SaveScore(name, score));
  Shot("high-scores");
  const TRectF list = Form->HighScoresFrame->ListView1->AbsoluteRect();
  const TBitmap before = RenderToBitmap(*Form->Root, 598, 335);
  const int text = Count(before, list, [](auto p) { return R(p) > 150 && G(p) > 150 && B(p) > 150; });
  EXPECT_GT(text, 200) << "rows of names and scores";
  // An empty name opens the name box over the list. The picture taken before this call is the one
  // the dimming is measured against.
  frame.AddScore("", 4200);
  const TBitmap open = Shot("high-scores-name-box");
  const TRectF box = Form->HighScoresFrame->InputBoxRect->AbsoluteRect();
  // The patch is 22 by 40, or 880 pixels, near the left edge of the box; 700 light ones leave room
  // for something drawn over it.
  const int grey = Count(open, {box.Left + 8, box.Top + 60, box.Left + 30, box.Top + 100},
                         [](auto p) { return R(p) > 200 && G(p) > 200 && B(p) > 200; });
  EXPECT_GT(grey, 700) << "the light name box";
  // The whole picture has 200330 pixels, so about a tenth of them must change.
  EXPECT_GT(Differing(before, open, {0, 0, 598, 335}), 20000) << "the screen is dimmed behind the box";
}

}  // namespace
}  // namespace qi::test
