#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/PlayfieldHelpers.h"
#include "platform/Canvas.h"
#include "platform/FramePacer.h"
#include "platform/Motion.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

// A game whose ticks come from its timer, with painting placed between them as the window does.
class SmoothGame : public GameFixture {
 public:
  TMotion Motion;

  void SetUp() override {
    GameFixture::SetUp();
    Motion.SetRoot(Form->Root.get());
    Scheduler.SetTickTimer(Form->GameLoop, &Motion);
  }

  // Runs the game timer's next tick, as the loop would when it comes due.
  void TimerTick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(Form->GameLoop->Enabled());
      Clock.Set(Form->GameLoop->DueAt());
      Scheduler.RunTimers();
      Scheduler.StepAnimations();
    }
  }
};

// The centre of a control as painted at blend, less where the rules have it now.
TPointF DrawnOffset(const TControl& c, float blend) {
  const TPointF mid{c.Width() / 2, c.Height() / 2};
  const TPointF drawn = c.PaintMatrix(blend).Map(mid), actual = c.AbsoluteMatrix().Map(mid);
  return {drawn.X - actual.X, drawn.Y - actual.Y};
}

struct Seen {
  const TControl* Sprite;
  TPointF Offset;  // drawn half way to the next tick, against its place at this tick
};

struct SmoothCase {
  const char* Name;
  // Plays up to a moment between two ticks; says which sprites to look at and where.
  std::function<std::vector<Seen>(SmoothGame&)> Play;
};

class SmoothMotion : public SmoothGame, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(SmoothMotion, SpritesAreDrawnBetweenTicksUnlessTheyJumped) {
  StartGame();
  const std::vector<Seen> seen = GetParam().Play(*this);
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) {
    const TPointF off = DrawnOffset(*s.Sprite, 0.5f);
    EXPECT_NEAR(off.X, s.Offset.X, 1e-3) << s.Sprite->Name;
    EXPECT_NEAR(off.Y, s.Offset.Y, 1e-3) << s.Sprite->Name;
    // From one interval after the tick on, everything is where the rules put it.
    const TPointF settled = DrawnOffset(*s.Sprite, 1);
    EXPECT_EQ(settled.X, 0);
    EXPECT_EQ(settled.Y, 0);
  }
}

std::vector<Seen> ShotBetweenTicks(SmoothGame& g) {
  g.Form->FirePressed();
  g.TimerTick();  // fired: a new shot starts where it is
  g.Form->FireReleased();
  TRectangle* shot = (*g.Form->ProjList)[0];
  const TPointF fired = shot->Position;
  EXPECT_EQ(DrawnOffset(*shot, 0.5f).Y, 0) << "a shot just fired is not smeared from its last flight";
  g.TimerTick();
  EXPECT_FLOAT_EQ(shot->Position.Y, fired.Y - 12);
  return {{shot, {0, 6}}};
}

std::vector<Seen> ShipSteering(SmoothGame& g) {
  g.Form->RightPressed();
  g.TimerTick(2);
  return {{g.Form->Ship, {-2.5f, 0}}};
}

std::vector<Seen> ShotFromThePool(SmoothGame& g) {
  g.Form->FirePressed();
  g.TimerTick();
  TRectangle* first = (*g.Form->ProjList)[0];
  g.Form->FireReleased();
  // Flies out through the top and goes back to the pool.
  TPointF last = first->Position;
  while (g.Form->ProjList->Count() > 0) {
    last = first->Position;
    g.TimerTick();
  }
  g.Form->FirePressed();
  g.TimerTick();
  EXPECT_EQ((*g.Form->ProjList)[0], first) << "the same rectangle again";
  EXPECT_GT(first->Position.Y - last.Y, 50) << "far from where its last flight ended";
  return {{first, {0, 0}}};
}

std::vector<Seen> FormationMarch(SmoothGame& g) {
  g.TimerTick(2);
  const float step = g.Form->FormationStep;
  const float half = FormationMovingLeft(*g.Form->Enemies) ? step / 2 : -step / 2;
  return {{g.Form->Enemies, {half, 0}}, {Cell(*g.Form, 0), {half, 0}}, {Cell(*g.Form, 20), {half, 0}}};
}

std::vector<Seen> FormationDrop(SmoothGame& g) {
  for (int i = 0; i < 1000; ++i) {
    const float y = g.Form->Enemies->Position.Y;
    g.TimerTick();
    if (g.Form->Enemies->Position.Y != y) break;
  }
  EXPECT_GT(g.Form->EnemyDistance, 1) << "the formation dropped";
  return {{g.Form->Enemies, {0, 0}}, {Cell(*g.Form, 3), {0, 0}}};
}

std::vector<Seen> LevelStart(SmoothGame& g) {
  g.Form->RightPressed();
  g.TimerTick(6);
  g.Form->RightReleased();
  std::uint16_t key = 0;
  char16_t ch = u'J';
  g.Form->FormKeyDown(nullptr, key, ch, 0);  // the level ends at once
  g.Form->LevelCompleteFrameContinueBTNClick(nullptr);
  EXPECT_EQ(g.Form->CurrentStage, stPlaying);
  EXPECT_FLOAT_EQ(g.Form->Enemies->Position.X, 32);
  return {{g.Form->Ship, {0, 0}}, {g.Form->Enemies, {0, 0}}, {Cell(*g.Form, 10), {0, 0}}};
}

std::vector<Seen> ResizeBetweenTicks(SmoothGame& g) {
  g.Form->RightPressed();
  g.TimerTick(3);
  g.Form->Root->SetSize(800, 400);
  g.Form->FormResize(nullptr);
  return {{g.Form->Ship, {0, 0}}, {WallAt(*g.Form, 3), {0, 0}}, {g.Form->FireBTN, {0, 0}}};
}

std::vector<Seen> LostLifeInTheTick(SmoothGame& g) {
  RemoveAllCells(*g.Form);
  g.Form->RightPressed();
  g.TimerTick(3);
  g.Form->PlayerData->Health = 1;
  const TRectangle* ship = g.Form->Ship;
  AddEnemyShot(*g.Form, ship->Position.X + 5, ship->Position.Y);
  g.TimerTick();
  EXPECT_EQ(g.Form->PlayerData->Lives, 2);
  return {{g.Form->Ship, {0, 0}}};
}

std::vector<Seen> BonusWrapsAround(SmoothGame& g) {
  TRectangle* bonus = g.Form->SpawnCollectible(0, 40);
  g.Form->CollectList->Add(bonus);
  bonus->RotationAngle = 0;  // drifts one pixel right a tick
  bonus->Position.X = g.Form->ScreenLayout->Width() + 8;
  g.TimerTick();
  EXPECT_LT(bonus->Position.X, 0) << "came back in at the left";
  return {{bonus, {0, 0}}};
}

INSTANTIATE_TEST_SUITE_P(Table, SmoothMotion,
                         ::testing::Values(SmoothCase{"ShotBetweenTicks", ShotBetweenTicks},
                                           SmoothCase{"ShipSteering", ShipSteering},
                                           SmoothCase{"ShotFromThePool", ShotFromThePool},
                                           SmoothCase{"FormationMarch", FormationMarch},
                                           SmoothCase{"FormationDrop", FormationDrop},
                                           SmoothCase{"LevelStart", LevelStart},
                                           SmoothCase{"ResizeBetweenTicks", ResizeBetweenTicks},
                                           SmoothCase{"LostLifeInTheTick", LostLifeInTheTick},
                                           SmoothCase{"BonusWrapsAround", BonusWrapsAround}),
                         [](const auto& info) { return std::string(info.param.Name); });

// What the rules leave after a game, to compare two runs of the same ticks.
struct RulesState {
  int Ticks, Score, Lives, Health, Destroyed, Distance, Shots, EnemyShots;
  float ShipX, EnemiesX, EnemiesY;
  bool operator==(const RulesState&) const = default;
};

RulesState RulesOf(const TGameForm& f, int ticks) {
  return {ticks,
          f.PlayerData->Score,
          f.PlayerData->Lives,
          f.PlayerData->Health,
          f.EnemyDestroyedCount,
          f.EnemyDistance,
          f.ProjList->Count(),
          f.EnemyProjList->Count(),
          f.Ship->Position.X,
          f.Enemies->Position.X,
          f.Enemies->Position.Y};
}

class PacedGame : public SmoothGame {};

TEST_F(PacedGame, PaintingAndAStalledFrameLeaveTheRulesAsTheTicksAlone) {
  StartGame();
  Form->RightPressed();
  Form->FirePressed();
  // The window's loop, on the manual clock: frames at 60 Hz painted with the real painter, one
  // of them stalling for longer than a tick.
  TFramePacer pacer;
  pacer.SetPeriod(16'667);
  int frames = 0;
  std::uint64_t ticksBeforeStall = 0, ticksAfterStall = 0;
  const std::int64_t end = Clock.NowMicros() + 1'500'000;
  while (Clock.NowMicros() < end && Form->GameLoop->Enabled()) {
    const std::int64_t now = Clock.NowMicros();
    const std::int64_t wake =
        std::min(pacer.PaintAt(now, Scheduler.NextTickDue()), now + Scheduler.MicrosUntilNextDue());
    Clock.Set(std::max(now, wake));
    Scheduler.RunTimers();
    Scheduler.StepAnimations();
    if (!pacer.ShouldPaint(Clock.NowMicros(), Scheduler.NextTickDue())) continue;
    const std::int64_t start = Clock.NowMicros();
    // The real painter around the stall; elsewhere only where it would put things.
    if (frames >= 36 && frames <= 44) {
      ASSERT_FALSE(RenderToBitmap(*Form->Root, 598, 335, 1, Motion.Blend(start)).IsEmpty());
    } else {
      for (const TControl* c : Form->Root->Children()) c->PaintMatrix(Motion.Blend(start));
    }
    if (frames == 40) ticksBeforeStall = Motion.Ticks();
    Clock.Advance(frames == 40 ? 45'000 : 1'000);
    if (frames == 41) ticksAfterStall = Motion.Ticks();
    pacer.Painted(start, Clock.NowMicros(), Clock.NowMicros());
    ++frames;
  }
  ASSERT_GT(frames, 80);
  EXPECT_GT(ticksAfterStall, ticksBeforeStall) << "the tick due during the stall ran before the next frame";
  const int ticks = static_cast<int>(Motion.Ticks());
  const RulesState painted = RulesOf(*Form, ticks);

  // The same game with nothing painted: the timer's ticks alone.
  Motion.SetRoot(nullptr);
  Form.reset();
  Random = TRandom(1234);
  Clock.Set(1'000'000);
  CreateForm();
  StartGame();
  Form->RightPressed();
  Form->FirePressed();
  for (int i = 0; i < ticks; ++i) Tick();
  EXPECT_EQ(RulesOf(*Form, ticks), painted);
}

}  // namespace
}  // namespace qi::test
