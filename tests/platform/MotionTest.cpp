/*
 * These tests check that sprites are painted smoothly between ticks while the game rules keep
 * seeing only whole-tick positions. A tick run by the scheduler gives the motion each control's
 * old and new place, and a blend from 0 to 1 then picks a point between them for painting.
 * Controls that jump, change parent, are shown again or are moved between ticks must be painted at
 * their current place instead. MotionScene supplies the clock, timer and small control tree, and
 * each tick runs whatever rules the test passes in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Canvas.h"
#include "platform/Control.h"
#include "platform/Motion.h"
#include "platform/Scheduler.h"
#include "support/Pixels.h"

namespace qi {
namespace {

// A root with one sprite and a second root outside the scene (a pool), followed by a motion.
struct MotionScene {
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TTimer Tick{Scheduler};
  TMotion Motion;
  TLayout Root;
  TLayout Pool;
  // Plain pointers to controls made through CreateComponent; the scene itself never deletes them.
  TRectangle* Sprite = nullptr;
  TRectangle* Child = nullptr;
  std::function<void()> Rules;  // what the next tick does

  MotionScene() {
    Root.SetSize(200, 100);
    Sprite = Root.CreateComponent<TRectangle>();
    Sprite->SetParent(&Root);
    Sprite->SetBounds(20, 40, 10, 10);
    Sprite->Fill.Color = 0xFFFF0000;
    Sprite->Stroke.Kind = TBrushKind::None;
    Child = Sprite->CreateComponent<TRectangle>();
    Child->SetParent(Sprite);
    Child->SetBounds(2, 2, 4, 4);
    Tick.Interval = 36;
    // The callback keeps the scene's address, so a MotionScene must stay where it was built and
    // not be copied or moved. The check matters because calling an empty std::function throws.
    Tick.OnTimer = [this](TObject*) {
      if (Rules) Rules();
    };
    Motion.SetRoot(&Root);
    // Ties the motion to this timer, so that running the tick also updates the motion's places and
    // tick count.
    Scheduler.SetTickTimer(&Tick, &Motion);
    Tick.SetEnabled(true);
  }

  // Runs the timer's next tick with these rules.
  void RunTick(std::function<void()> rules = {}) {
    // Stored until the next call replaces it. Rules often capture a test's locals by reference, so
    // they must not outlive that test's use of the scene.
    Rules = std::move(rules);
    Clock.Set(Tick.DueAt());
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(Scheduler.RunTimers(), 1);
  }

  // Maps the control's own origin through its paint matrix, so the result includes the parents'
  // painted offsets too.
  static float DrawnX(const TControl& c, float blend) {
    return static_cast<float>(c.PaintMatrix(blend).Map({0, 0}).X);
  }
};

struct MotionCase {
  const char* Name;
  std::function<void(MotionScene&)> During;  // inside the tick
  // May be null, when nothing happens between the tick and the frame.
  std::function<void(MotionScene&)> After;   // between that tick and the frame
  float DrawnX;                              // where the sprite is painted half way to the next tick
};

class MotionCases : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionCases, PaintsTheSpriteWhereAPlayerShouldSeeIt) {
  const MotionCase& c = GetParam();
  MotionScene s;
  s.RunTick();  // a first tick sees the sprite where it stands
  s.RunTick([&] { c.During(s); });
  if (c.After) c.After(s);
  EXPECT_FLOAT_EQ(MotionScene::DrawnX(*s.Sprite, 0.5f), c.DrawnX);
  // The rules only ever see the tick's own place.
  EXPECT_FLOAT_EQ(s.Sprite->AbsoluteRect().Left, s.Sprite->Position.X);
  // A child goes wherever its parent is painted.
  EXPECT_FLOAT_EQ(MotionScene::DrawnX(*s.Child, 0.5f), c.DrawnX + 2);
}

// The sprite starts at 20. A move of 12 ends at 32 and is painted at 20 + 12 / 2 = 26, but with
// SnapMotion at 32 at once. Coming back from the pool or from being hidden at 150 must paint at
// 150; blending would put it at 85, a place it never was.
INSTANTIATE_TEST_SUITE_P(
    Table, MotionCases,
    ::testing::Values(MotionCase{"StandingStill", [](MotionScene&) {}, nullptr, 20},
                      MotionCase{"MovedByTheTickGlidesHalfWay",
                                 [](MotionScene& s) { s.Sprite->Position.X += 12; }, nullptr, 26},
                      MotionCase{"JumpIsDrawnAtItsNewPlace",
                                 [](MotionScene& s) {
                                   s.Sprite->Position.X += 12;
                                   s.Sprite->SnapMotion();
                                 },
                                 nullptr, 32},
                      MotionCase{"BackFromThePoolIsNotSmeared",
                                 [](MotionScene& s) {
                                   s.Sprite->SetParent(&s.Pool);
                                   s.Sprite->Position.X = 150;
                                   s.Sprite->SetParent(&s.Root);
                                 },
                                 nullptr, 150},
                      MotionCase{"ShownAgainIsNotSmeared",
                                 [](MotionScene& s) {
                                   s.Sprite->SetVisible(false);
                                   s.Sprite->Position.X = 150;
                                   s.Sprite->SetVisible(true);
                                 },
                                 nullptr, 150},
                      MotionCase{"MovedBetweenTicksIsDrawnWhereItIs",
                                 [](MotionScene& s) { s.Sprite->Position.X += 12; },
                                 [](MotionScene& s) { s.Sprite->Position.X = 100; }, 100}),
    [](const auto& info) { return std::string(info.param.Name); });

// The sprite stands at 20 + 12 = 32. Leaving and rejoining the root drops its earlier place, so
// even a half blend gives 32.
TEST(Motion, JoiningTheSceneBetweenTicksIsDrawnWhereItIs) {
  MotionScene s;
  s.RunTick([&] { s.Sprite->Position.X += 12; });
  s.Sprite->SetParent(&s.Pool);
  s.Sprite->SetParent(&s.Root);
  EXPECT_FLOAT_EQ(s.Sprite->PaintPosition(0.5f).X, 32);
}

TEST(Motion, BlendRunsFromTheTicksDueTimeToTheNextTick) {
  MotionScene s;
  EXPECT_EQ(s.Motion.Blend(s.Clock.NowMicros()), 1) << "before any tick everything is where it is";
  s.RunTick();
  const std::int64_t tick = s.Clock.NowMicros();
  // A tick that ran late still counts from when it was due.
  s.Clock.Set(s.Tick.DueAt() + 3'000);
  ASSERT_EQ(s.Scheduler.RunTimers(), 1);
  const std::int64_t due = tick + 36'000;
  EXPECT_FLOAT_EQ(s.Motion.Blend(due), 0);
  EXPECT_FLOAT_EQ(s.Motion.Blend(due + 9'000), 0.25f);
  EXPECT_FLOAT_EQ(s.Motion.Blend(due + 36'000), 1);
  EXPECT_FLOAT_EQ(s.Motion.Blend(due + 500'000), 1) << "a stopped tick leaves everything at its last place";
  EXPECT_EQ(s.Motion.Ticks(), 2u);
  s.Motion.SetEnabled(false);
  EXPECT_FLOAT_EQ(s.Motion.Blend(due + 9'000), 1);
}

TEST(Motion, SwitchedOffItOnlyCountsTicks) {
  MotionScene s;
  s.Motion.SetEnabled(false);
  s.RunTick();
  s.RunTick([&] { s.Sprite->Position.X += 12; });
  EXPECT_EQ(s.Motion.Ticks(), 2u);
  // The clock still stands at the tick's time, where an enabled motion would give blend 0 and the
  // old place. Switched off, the blend is 1 and the sprite is at 32.
  EXPECT_FLOAT_EQ(s.Sprite->PaintPosition(s.Motion.Blend(s.Clock.NowMicros())).X, 32);
}

TEST(Motion, PaintTreePutsAMovingSpriteBetweenItsTwoPlaces) {
  MotionScene s;
  // Leaves the sprite's red as the only colour on the root.
  s.Child->SetVisible(false);
  s.RunTick();
  s.RunTick([&] { s.Sprite->Position.X += 40; });  // from 20 to 60
  for (const auto& [blend, left] : {std::pair{0.0f, 20}, {0.5f, 40}, {1.0f, 60}}) {
    const TBitmap out = RenderToBitmap(s.Root, 200, 100, 1, blend);
    // The sprite is 10 wide and row 45 runs through its middle. Samples at 1 and 8 lie inside it,
    // those at -2 and 11 outside, and all keep clear of the edge pixels, which may be partly
    // covered.
    EXPECT_TRUE(ColoursNear(out.PixelAt(left + 1, 45), 0xFFFF0000, 3)) << "blend " << blend;
    EXPECT_TRUE(ColoursNear(out.PixelAt(left + 8, 45), 0xFFFF0000, 3)) << "blend " << blend;
    EXPECT_TRUE(ColoursNear(out.PixelAt(left - 2, 45), 0xFF000000, 3)) << "blend " << blend;
    EXPECT_TRUE(ColoursNear(out.PixelAt(left + 11, 45), 0xFF000000, 3)) << "blend " << blend;
  }
}

}  // namespace
}  // namespace qi
