#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "game/Heading.h"
#include "game/PlayfieldHelpers.h"
#include "platform/Dialogs.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

// Everything the invariants compare between two ticks of the same level.
struct Snapshot {
  int explosionsLive = 0, explosionsPooled = 0;
  int enemyShotsLive = 0, enemyShotsPooled = 0;
  float bottom = 0;
  int score = 0;
  int destroyed = 0;
};

class SoakTest : public GameFixture {
 protected:
  Snapshot Take() const {
    return {Form->ExplosionList->Count(), Form->ExplosionPool->Count(), Form->EnemyProjList->Count(),
            Form->EnemyProjPool->Count(), Form->BottomMostEnemyY,       Form->PlayerData->Score,
            Form->EnemyDestroyedCount};
  }

  // One play tick as the event loop runs it: a tick's time passes, due timers fire (the game loop and,
  // while it runs, the invulnerability countdown), animations step.
  void PlayTick() {
    Clock.Advance(kTickIntervalMs * 1000);
    Scheduler.RunTimers();
    Scheduler.StepAnimations();
  }

  // The invariants of a loaded level; returns what failed, empty when all hold.
  std::string Check(const Snapshot& before, int alienSounds, int explosionSounds) const {
    std::ostringstream bad;
    const TGameForm& f = *Form;
    const TPlayerData& p = *f.PlayerData;
    if (f.LeftButtonDown && f.RightButtonDown) bad << "both directions held; ";
    if (f.ProjList->Count() + f.ProjPool->Count() > 1) bad << "more than one player shot rectangle; ";
    if (f.CollectList->Count() + f.CollectPool->Count() > 1) bad << "more than one bonus rectangle; ";
    int saucers = 0, cells = 0;
    bool launched = false;
    for (const TRectangle* e : f.EnemyList->Items()) {
      if (IsSaucer(*e)) {
        ++saucers;
        launched = launched || e->Position.X == 607 || e->Position.X == -4;  // only where it enters
      } else {
        ++cells;
      }
    }
    if (f.FlyingSaucer < 0 || f.FlyingSaucer > 1 || f.FlyingSaucer != saucers) bad << "saucer count; ";
    if (saucers + f.EnemyPool->Count() > 1) bad << "more than one saucer rectangle; ";
    if (cells + f.EnemyDestroyedCount != kFormationCells) bad << "a cell neither listed nor counted; ";
    if (p.Lives > 0 && (p.Health < 1 || p.Health > kFullHealth)) bad << "health " << p.Health << "; ";
    if (p.Invulnerable < 0 || p.Invulnerable > p.InvulnerableInterval)
      bad << "invulnerable " << p.Invulnerable << "; ";
    if (f.Ship->Opacity != (p.Invulnerable > 0 ? 1.0f - kProtectedOpacityDrop : 1.0f)) bad << "opacity " << f.Ship->Opacity << "; ";
    if (f.BottomMostEnemyY < before.bottom) bad << "the formation's bottom went up; ";
    if (p.Score < before.score || p.Score % kCellPoints != 0) bad << "score " << p.Score << "; ";
    if (f.EnemyDestroyedCount < before.destroyed) bad << "destroyed count fell; ";
    // Everything that moves heads a whole number of degrees that the tables hold, so no build's
    // C library decides where it goes or where it overlaps.
    for (const TSpriteList* l : {f.ProjList.get(), f.EnemyProjList.get(), f.EnemyList.get(), f.CollectList.get()})
      for (const TRectangle* r : l->Items()) {
        if (l == f.EnemyList.get() && !IsSaucer(*r)) continue;
        const float a = r->RotationAngle;
        if (a != std::floor(a) || a < kFirstTabledDegrees || a > kLastTabledDegrees)
          bad << "heading " << a << " outside the table; ";
      }

    // Every rectangle made in this level sits in exactly one list or pool.
    std::vector<const TRectangle*> all;
    for (const TSpriteList* l :
         {f.ProjList.get(), f.ProjPool.get(), f.ExplosionList.get(), f.ExplosionPool.get(), f.EnemyPool.get(),
          f.EnemyProjList.get(), f.EnemyProjPool.get(), f.CollectList.get(), f.CollectPool.get()})
      all.insert(all.end(), l->Items().begin(), l->Items().end());
    for (const TRectangle* e : f.EnemyList->Items())
      if (IsSaucer(*e)) all.push_back(e);
    std::sort(all.begin(), all.end());
    if (std::adjacent_find(all.begin(), all.end()) != all.end()) bad << "a rectangle in two places; ";
    if (static_cast<int>(all.size()) != f.LevelSpriteCount()) bad << "a rectangle in no list or pool; ";

    // Rectangles are made only when the pool has run dry within the tick. Explosions leave in
    // phase 5, before any is made; enemy shots are made in phase 7, before any leaves in phase 8.
    const int explosionsMade = explosionSounds;
    const int explosionsLeft = before.explosionsLive + explosionsMade - f.ExplosionList->Count();
    const int explosionsNew = std::max(0, explosionsMade - (before.explosionsPooled + explosionsLeft));
    if (explosionsLeft < 0 || f.ExplosionList->Count() + f.ExplosionPool->Count() !=
                                  before.explosionsLive + before.explosionsPooled + explosionsNew)
      bad << "explosion rectangles made with idle ones at hand; ";
    const int shotsMade = alienSounds - (launched ? 1 : 0);
    const int shotsNew = std::max(0, shotsMade - before.enemyShotsPooled);
    if (f.EnemyProjList->Count() + f.EnemyProjPool->Count() !=
        before.enemyShotsLive + before.enemyShotsPooled + shotsNew)
      bad << "enemy shot rectangles made with idle ones at hand; ";
    return bad.str();
  }
};

enum Event {
  None,
  LeftDown,
  LeftUp,
  RightDown,
  RightUp,
  FireDown,
  FireUp,
  MouseMove,
  FireTap,
  Back,
  JKey,
  Away
};

TEST_F(SoakTest, RandomPlayKeepsTheInvariants) {
  std::mt19937 rng(20240611);
  // Mostly nothing; the held controls change every few ticks.
  std::discrete_distribution<int> pick({400, 12, 6, 12, 6, 14, 5, 2, 4, 0.15, 0.03, 0.1});
  auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

  // QI_SOAK_TICKS lengthens the run for scripts/soak; the test command keeps the default.
  const char* ticksOverride = std::getenv("QI_SOAK_TICKS");
  const int kTicks = ticksOverride ? std::max(120'000, std::atoi(ticksOverride)) : 120'000;
  int ticks = 0, levelsWon = 0, gamesLost = 0, exits = 0, reportedFailures = 0;
  int answerIn = -1;  // ticks until the open exit question is answered
  StartGame();
  Snapshot before = Take();
  while (ticks < kTicks && reportedFailures < 5) {
    Dialogs().CollectGarbage();
    if (answerIn == 0) {
      answerIn = -1;
      Dialogs().Answer(chance(0.5) ? mrYes : mrNo);
    }
    switch (Form->CurrentStage) {
      case 0:
        if (answerIn < 0) Form->MainMenuFramePlayBTNClick(nullptr);
        break;
      case 1:
        if (chance(0.5)) {
          Form->InstructionsFrameContinueBTNClick(nullptr);
        } else {
          Form->FireActionDownExecute(nullptr);
        }
        break;
      case 3:
        ++levelsWon;
        if (chance(0.5)) {
          Form->LevelCompleteFrameContinueBTNClick(nullptr);
        } else {
          Form->FireActionDownExecute(nullptr);
        }
        break;
      case 4:
        if (chance(0.5)) {
          Form->GameOverFramePlayAgainBTNClick(nullptr);
        } else {
          Form->FireActionDownExecute(nullptr);
        }
        break;
      case 5:
        ++gamesLost;
        Form->HighScoresFrameCancelBTNClick(nullptr);
        Form->HighScoresFrameContinueBTNClick(nullptr);
        break;
      case 2: {
        std::uint16_t key = 0;
        char16_t ch = 0;
        switch (pick(rng)) {
          case LeftDown:
            key = vk::Left;
            Form->FormKeyDown(nullptr, key, ch, 0);
            break;
          case LeftUp:
            ch = u'a';
            Form->FormKeyUp(nullptr, key, ch, 0);
            break;
          case RightDown:
            ch = u'D';
            Form->FormKeyDown(nullptr, key, ch, 0);
            break;
          case RightUp:
            key = vk::Right;
            Form->FormKeyUp(nullptr, key, ch, 0);
            break;
          case FireDown:
            ch = u' ';
            Form->FormKeyDown(nullptr, key, ch, 0);
            break;
          case FireUp:
            key = vk::Up;
            Form->FormKeyUp(nullptr, key, ch, 0);
            break;
          case MouseMove:
            Form->FormMouseMove(nullptr, 0, 300, 200);
            break;
          case FireTap:
            Form->FireBTNMouseDown(nullptr);
            Form->FireBTNClick(nullptr);
            Form->FireBTNMouseUp(nullptr);
            break;
          case Back:
            if (answerIn < 0) {
              key = vk::HardwareBack;
              Form->FormKeyDown(nullptr, key, ch, 0);
              answerIn = std::uniform_int_distribution<int>(0, 60)(rng);
              ++exits;
            }
            break;
          case JKey:
            ch = u'J';
            Form->FormKeyDown(nullptr, key, ch, 0);
            break;
          case Away:
            Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
            Form->HandleAppEvent(TApplicationEvent::BecameActive);
            break;
          default:
            break;
        }
        if (Form->CurrentStage != stPlaying) break;  // J won the level
        before = Take();
        Waves.Played.clear();
        const int fireInterval = Form->PlayerData->FireInterval;
        PlayTick();
        ++ticks;
        if (Form->CurrentStage == stPlaying && Form->PlayerData->FireInterval == fireInterval) {
          ADD_FAILURE() << "tick " << ticks << ": the game loop did not run";
          ++reportedFailures;
        }
        if (answerIn > 0) --answerIn;
        if (Form->CleanedUp) break;
        const std::string bad = Check(before, Played(Waves, "alien.wav"), Played(Waves, "explosion.wav"));
        if (!bad.empty()) {
          ADD_FAILURE() << "tick " << ticks << " (level " << Form->PlayerData->Level << "): " << bad;
          ++reportedFailures;
        }
        continue;
      }
      default:
        FAIL() << "stage " << Form->CurrentStage;
    }
    if (Form->CurrentStage == stPlaying) {
      // A level starts with empty pools: nothing is carried over from the one before.
      EXPECT_EQ(Form->LevelSpriteCount(), 0);
      before = Take();
    }
  }
  EXPECT_EQ(ticks, kTicks);
  // The run must have crossed plenty of level ends and new games to mean anything.
  EXPECT_GE(levelsWon, 20);
  EXPECT_GE(gamesLost, 5);
  EXPECT_GE(exits, 5);
  std::printf("soak: %d ticks, %d levels won, %d games lost, %d exit questions\n", ticks, levelsWon,
              gamesLost, exits);
}

}  // namespace
}  // namespace qi::test
