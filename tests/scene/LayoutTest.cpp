/*
 * Builds a fresh game scene for each test and checks where its controls lie, which of them are
 * outlined, and which control a point hits. Bounds are checked at the design size of 598 by 335,
 * again after SetClientSize has changed the window, and once more after returning to the design
 * size. Position is relative to the parent, so the tests that compare pieces across parents use
 * absolute rectangles instead. The hit tests ask the scene's root for the control at a point and
 * depend on which screens are visible and on their stacking order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "scene/Scene.h"

namespace qi {
namespace {

class SceneLayout : public ::testing::Test {
 protected:
  // Declaration order matters here: the scheduler is built on the clock and the scene on the
  // scheduler, and they are destroyed in the reverse order.
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TGameScene Scene{Scheduler};
};

// Compares the position within the parent, not within the window: MusicSwitch is expected at (431,
// 0) although its row starts at (50, 157). The tolerance absorbs float rounding, and the trace
// puts the control's name into a failure message.
void ExpectBounds(const TControl* c, float x, float y, float w, float h) {
  SCOPED_TRACE(c->Name);
  EXPECT_NEAR(c->Position.X, x, 0.01);
  EXPECT_NEAR(c->Position.Y, y, 0.01);
  EXPECT_NEAR(c->Width(), w, 0.01);
  EXPECT_NEAR(c->Height(), h, 0.01);
}

// The arrow buttons keep the default outline, thin and black; the other round buttons have none.
TEST_F(SceneLayout, OnlyTheArrowButtonsAreOutlined) {
  struct Case {
    const TRectangle* button;
    bool outlined;
  } cases[] = {{Scene.LeftBTN, true},
               {Scene.RightBTN, true},
               {Scene.FireBTN, false},
               {Scene.MusicBTN, false},
               {Scene.SoundBTN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button->Name);
    EXPECT_EQ(c.button->Stroke.Kind, c.outlined ? TBrushKind::Solid : TBrushKind::None);
    // Colour and thickness are compared only where an outline is drawn; with kind None they are
    // left unchecked.
    if (!c.outlined) continue;
    EXPECT_EQ(c.button->Stroke.Color, 0xFF000000u);
    EXPECT_EQ(c.button->Stroke.Thickness, 1.0f);
  }
}

TEST_F(SceneLayout, DesignSizePlacesEverythingAsDrawn) {
  // The layout reaches 5 past the window on each side: 598 + 10 = 608 and 335 + 10 = 345.
  ExpectBounds(Scene.ScreenLayout, -5, -5, 608, 345);
  ExpectBounds(Scene.HUDLayout, 0, 0, 598, 335);
  ExpectBounds(Scene.WallLayout, 0, 245, 598, 30);
  ExpectBounds(Scene.Enemies, 32, 8, 433, 193);
  // Each wall is centred in a quarter of the width: 598 / 4 = 149.5, and (149.5 - 50) / 2 = 49.75
  // for the first, with 149.5 more for each following one.
  const float wallX[] = {49.75f, 199.25f, 348.75f, 498.25f};
  for (int i = 0; i < 4; ++i) ExpectBounds(Scene.WallLayout->ControlCollection()[i], wallX[i], 0, 50, 30);
  ExpectBounds(Scene.MainMenuFrame->PlayBTN, 50, 198, 498, 41);
  ExpectBounds(Scene.MainMenuFrame->HighScoresBTN, 50, 249, 498, 33);
  ExpectBounds(Scene.MainMenuFrame->Layout1, 50, 292, 498, 33);
  ExpectBounds(Scene.MainMenuFrame->Rectangle2, 197, 31.5f, 204, 272);
  ExpectBounds(Scene.GameOverFrame->PlayAgainBTN, 50, 241, 498, 41);
  ExpectBounds(Scene.HighScoresFrame->ContinueBTN, 50, 293, 498, 32);
  ExpectBounds(Scene.HighScoresFrame->ListView1, 20, 89, 558, 194);
  ExpectBounds(Scene.InstructionsFrame->Text1, 50, 89, 498, 204);
  ExpectBounds(Scene.LevelCompleteFrame->InfoText, 50, 89, 498, 194);
  ExpectBounds(Scene.SettingsFrame->FullScreenLayout, 50, 89, 498, 24);
  ExpectBounds(Scene.SettingsFrame->SoundLayout, 50, 123, 498, 24);
  ExpectBounds(Scene.SettingsFrame->MusicLayout, 50, 157, 498, 24);
  // Switch and label are placed inside their row and fill it together: 431 + 67 = 498.
  ExpectBounds(Scene.SettingsFrame->MusicSwitch, 431, 0, 67, 24);
  ExpectBounds(Scene.SettingsFrame->MusicLabel, 0, 0, 431, 24);
  ExpectBounds(Scene.HighScoresFrame->Line1, 10, 45, 299, 4);
  ExpectBounds(Scene.HighScoresFrame->InputEdit, 36.5f, 69, 246, 37);
}

TEST_F(SceneLayout, A800By400WindowStretchesScreensAndKeepsAnchors) {
  Scene.SetClientSize(800, 400);
  for (TControl* f :
       std::initializer_list<TControl*>{Scene.GameOverFrame, Scene.HighScoresFrame, Scene.InstructionsFrame,
                                        Scene.LevelCompleteFrame, Scene.MainMenuFrame, Scene.SettingsFrame})
    ExpectBounds(f, 0, 0, 800, 400);
  // The side margins of 50 stay, so the width becomes 800 - 100 = 700. The distance to the bottom
  // edge stays too: the window is 65 taller, so 292 becomes 357.
  ExpectBounds(Scene.GameOverFrame->MainMenuBTN, 50, 357, 700, 33);
  ExpectBounds(Scene.InstructionsFrame->ContinueBTN, 50, 358, 700, 32);
  // The name box keeps its size and is centred: (800 - 319) / 2 = 240.5 and (400 - 175) / 2 =
  // 112.5.
  ExpectBounds(Scene.HighScoresFrame->InputBoxRect, 240.5f, 112.5f, 319, 175);
  ExpectBounds(Scene.ScreenLayout, -5, -5, 810, 410);
  ExpectBounds(Scene.Enemies, 32, 8, 433, 193);
  const float wallX[] = {75, 275, 475, 675};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(Scene.WallLayout->ControlCollection()[i]->Position.X, wallX[i], 0.01);
  // Anchored to the bottom right corner with a gap of 8: 800 - 50 - 8 = 742 and 400 - 50 - 8 =
  // 342.
  ExpectBounds(Scene.FireBTN, 742, 342, 50, 50);
  ExpectBounds(Scene.LeftBTN, 8, 342, 50, 50);
  ExpectBounds(Scene.RightBTN, 64, 342, 50, 50);
  // Measures the gap to the right edge, counting 33 for the button's width. The second gap is 8 +
  // 33 + 6 = 47.
  EXPECT_NEAR(800 - (Scene.MusicBTN->Position.X + 33), 8, 0.01);
  EXPECT_NEAR(800 - (Scene.SoundBTN->Position.X + 33), 47, 0.01);
  // And back: nothing drifts.
  Scene.SetClientSize(598, 335);
  ExpectBounds(Scene.FireBTN, 540, 277, 50, 50);
  ExpectBounds(Scene.GameOverFrame->MainMenuBTN, 50, 292, 498, 33);
}

// The main menu is one picture: in a larger window it grows as a whole, centred, and keeps its
// proportions, where its buttons alone used to stretch across the screen under a small mascot.
TEST_F(SceneLayout, TheMainMenuGrowsAsAWholeInALargerWindow) {
  TFrameMainMenu* menu = Scene.MainMenuFrame;
  const std::initializer_list<TControl*> pieces = {menu->LogoImage, menu->Rectangle2, menu->PlayBTN,
                                                   menu->HighScoresBTN, menu->SettingsBTN};
  std::vector<TRectF> design;
  // Taken before the first resize, in the order of the pieces, because the loop below pairs the
  // two lists by index.
  for (TControl* c : pieces) design.push_back(c->AbsoluteRect());
  struct TCase {
    float W, H;
    float Scale;  // the smaller of the two ratios to the design size
  };
  // The smaller ratio decides, so that the menu fits both ways. For 1920x600 the ratios are 3.21
  // and 1.79, so the height limits it; in the other two cases the width does.
  const TCase cases[] = {{2560, 1440, 2560 / 598.0f}, {1920, 600, 600 / 335.0f}, {800, 1600, 800 / 598.0f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    Scene.SetClientSize(c.W, c.H);
    ExpectBounds(menu, 0, 0, c.W, c.H);
    ExpectBounds(menu->Rectangle1, 0, 0, c.W, c.H);  // the dimmer still covers the whole window
    // The design's menu scaled, in the middle of the window.
    const float dx = (c.W - 598 * c.Scale) / 2, dy = (c.H - 335 * c.Scale) / 2;
    std::size_t i = 0;
    for (TControl* piece : pieces) {
      SCOPED_TRACE(piece->Name);
      // At 1920x600, dx is (1920 - 598 * 1.791) / 2 = 424.5, so a piece whose left edge was at 50
      // lands at 424.5 + 89.6 = 514.0.
      const TRectF was = design[i++], now = piece->AbsoluteRect();
      EXPECT_NEAR(now.Left, dx + was.Left * c.Scale, 0.05);
      EXPECT_NEAR(now.Top, dy + was.Top * c.Scale, 0.05);
      EXPECT_NEAR(now.Width(), was.Width() * c.Scale, 0.05);
      EXPECT_NEAR(now.Height(), was.Height() * c.Scale, 0.05);
    }
    EXPECT_NEAR(menu->PlayBTN->TextSettings.FontSize, 16 * c.Scale, 0.01);
    EXPECT_NEAR(menu->SettingsBTN->TextSettings.FontSize, 16 * c.Scale, 0.01);
  }
  Scene.SetClientSize(598, 335);
  ExpectBounds(menu->PlayBTN, 50, 198, 498, 41);
  ExpectBounds(menu->Rectangle2, 197, 31.5f, 204, 272);
  // Compared exactly: after three resizes the font must be back at 16, with no rounding left over
  // from scaling.
  EXPECT_EQ(menu->PlayBTN->TextSettings.FontSize, 16);
}

TEST_F(SceneLayout, LayoutsAndLabelsLetThePointerThroughButShapesAndScreensDoNot) {
  TWindowRoot& root = *Scene.Root;
  Scene.AssetLayout->SetVisible(false);
  Scene.Enemies->SetVisible(true);
  // The points follow from the design bounds. For example, (300, 230) lies below the formation,
  // which ends at 8 + 193 = 201, and above the walls, which start at 245; (60, 250) is inside the
  // first wall, which spans 49.75 to 99.75. A null result means that nothing takes the pointer.
  struct Case {
    const char* what;
    TPointF at;
    TControl* expected;
  } cases[] = {
      {"empty playfield: only layouts", {300, 230}, nullptr},
      {"score label", {20, 15}, nullptr},
      {"life icon", {10, 50}, nullptr},
      {"music button", {570, 20}, Scene.MusicBTN},
      {"fire button", {560, 300}, Scene.FireBTN},
      {"formation grid", {40, 12}, Scene.Enemies},
      {"a wall", {60, 250}, Scene.WallLayout->ControlCollection()[0]},
  };
  for (const auto& c : cases) EXPECT_EQ(root.ObjectAtPoint(c.at), c.expected) << c.what;

  Scene.MainMenuFrame->SetVisible(true);
  EXPECT_EQ(root.ObjectAtPoint({100, 180}), Scene.MainMenuFrame->Rectangle1)
      << "the screen's dimmer takes it";
  EXPECT_EQ(root.ObjectAtPoint({300, 215}), Scene.MainMenuFrame->PlayBTN);
  EXPECT_EQ(root.ObjectAtPoint({300, 305}), Scene.MainMenuFrame->SettingsBTN) << "through the row layout";
}

TEST_F(SceneLayout, TheNameBoxBackgroundCatchesEveryClickOutsideTheBox) {
  auto* f = Scene.HighScoresFrame;
  f->SetVisible(true);
  EXPECT_EQ(Scene.Root->ObjectAtPoint({300, 305}), f->ContinueBTN);
  f->InputBGRect->SetVisible(true);
  // The order of the two BringToFront calls matters: the background goes above the screen's
  // buttons first, then the box above the background. The other way round the background would
  // cover the box and its button.
  f->InputBGRect->BringToFront();
  f->InputBoxRect->SetVisible(true);
  f->InputBoxRect->BringToFront();
  EXPECT_EQ(Scene.Root->ObjectAtPoint({300, 305}), f->InputBGRect);
  // A point just inside the button, converted to window coordinates so that the test need not know
  // where the box stands.
  const TPointF okay = f->OkayBTN->LocalToAbsolute({10, 10});
  EXPECT_EQ(Scene.Root->ObjectAtPoint(okay), f->OkayBTN);
}

}  // namespace
}  // namespace qi
