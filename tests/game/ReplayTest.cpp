#include <gtest/gtest.h>

#include <vector>

#include "game/PlayfieldHelpers.h"
#include "highscores/FrameHighScores.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

enum class Input { LeftDown, LeftUp, RightDown, RightUp, FireDown, FireUp, Continue };

struct Step {
  int tick;  // within the script's period
  Input input;
};

// A script repeats every `period` ticks; its inputs reach the form through the keyboard handler
// before the tick of their number runs.
struct Script {
  int period;
  std::vector<Step> steps;
};

struct Outcome {
  int ticks = 0;  // ticks run
  int stage = stMainMenu;
  int score = 0, level = 0, lives = 0, health = 0;
  int destroyed = 0;  // EnemyDestroyedCount when play stopped
  float enemiesX = 0, enemiesY = 0;
  int distance = 0;
  // Tallied tick by tick, independently of the score.
  int cellKills = 0, saucerKills = 0, bonuses = 0;
  int countReached21At = 0;  // the tick in which the 21st cell went
  int fails = 0;
};

class ReplayTest : public GameFixture {
 protected:
  void Send(Input input) {
    std::uint16_t key = 0;
    char16_t ch = 0;
    bool up = false;
    switch (input) {
      case Input::LeftDown:
        key = vk::Left;
        break;
      case Input::LeftUp:
        key = vk::Left;
        up = true;
        break;
      case Input::RightDown:
        ch = u'd';
        break;
      case Input::RightUp:
        ch = u'd';
        up = true;
        break;
      case Input::FireDown:
        ch = u' ';
        break;
      case Input::FireUp:
        ch = u' ';
        up = true;
        break;
      case Input::Continue:
        Form->FireActionDownExecute(nullptr);
        return;
    }
    if (up) {
      Form->FormKeyUp(nullptr, key, ch, 0);
    } else {
      Form->FormKeyDown(nullptr, key, ch, 0);
    }
  }

  // Plays from the start of a game until play stops or maxTicks have run.
  // With goOn, a completed level is followed by the next one (the fire action on the
  // level-complete screen) until the game ends.
  Outcome Play(const Script& script, int maxTicks, bool goOn = false) {
    StartGame();
    Outcome o;
    int t = 0;
    while (t < maxTicks) {
      if (goOn && Form->CurrentStage == stLevelComplete) Send(Input::Continue);
      if (Form->CurrentStage != stPlaying) break;
      for (const Step& s : script.steps)
        if (t % script.period == s.tick) Send(s.input);
      const int destroyed = Form->EnemyDestroyedCount;
      const int collects = Played(Waves, "collect.wav");
      TRectangle* saucer = nullptr;
      for (TRectangle* e : Form->EnemyList->Items())
        if (IsSaucer(*e)) saucer = e;
      ++t;
      Tick();
      if (Form->CurrentStage != stPlaying) continue;
      o.cellKills += Form->EnemyDestroyedCount - destroyed;
      if (Form->EnemyDestroyedCount >= kFormationCells && destroyed < kFormationCells) o.countReached21At = t;
      o.bonuses += Played(Waves, "collect.wav") - collects;
      if (saucer && Form->FlyingSaucer == 0 && IsSpent(*saucer)) ++o.saucerKills;
    }
    o.ticks = t;
    o.stage = Form->CurrentStage;
    o.score = Form->PlayerData->Score;
    o.level = Form->PlayerData->Level;
    o.lives = Form->PlayerData->Lives;
    o.health = Form->PlayerData->Health;
    o.destroyed = Form->EnemyDestroyedCount;
    o.enemiesX = Form->Enemies->Position.X;
    o.enemiesY = Form->Enemies->Position.Y;
    o.distance = Form->EnemyDistance;
    o.fails = Played(Waves, "fail.wav");
    return o;
  }
};

// What must hold in any replay, whatever the pinned figures: every point is accounted for by a
// kill or a bonus counted tick by tick, the formation's depth matches its turns, and a fail
// sound came for every life lost and for the end of the game.
void CheckConsistency(const Outcome& o, int dropHeight) {
  EXPECT_EQ(o.score, kCellPoints * o.cellKills + kSaucerPoints * o.saucerKills + kBonusPoints * o.bonuses);
  EXPECT_EQ(o.cellKills, kFormationCells * (o.level - 1) + o.destroyed)
      << "every level before this one was cleared";
  EXPECT_FLOAT_EQ(o.enemiesY, kFormationStartYPx + static_cast<float>(dropHeight * (o.distance - 1)));
  EXPECT_EQ(o.fails, (kStartLives - o.lives) + (o.stage == stHighScores ? 1 : 0));
  EXPECT_TRUE(o.health >= 1 && o.health <= kFullHealth);
}

// Fire held throughout while the ship sweeps: right, left across the field, right back to the
// middle.
const Script kSweep{180,
                    {{0, Input::FireDown},
                     {0, Input::RightDown},
                     {45, Input::RightUp},
                     {45, Input::LeftDown},
                     {135, Input::LeftUp},
                     {135, Input::RightDown}}};

TEST_F(ReplayTest, SweepingFireClearsTheFirstLevel) {
  const Outcome o = Play(kSweep, 20000);
  CheckConsistency(o, Form->EnemyDropHeight);
  EXPECT_EQ(o.stage, stLevelComplete);
  EXPECT_EQ(o.destroyed, kFormationCells);
  EXPECT_EQ(o.ticks, o.countReached21At + 1) << "the level ends on the tick after the last alien goes";
  EXPECT_EQ(Form->LevelCompleteFrame->InfoText->Text, "Score: " + std::to_string(o.score) + "\r\n");

  EXPECT_EQ(o.ticks, 789);
  EXPECT_EQ(o.score, 7100);  // 21 aliens and one bonus
  EXPECT_EQ(o.level, 1);
  EXPECT_EQ(o.lives, 3);
  EXPECT_EQ(o.health, 1);
  EXPECT_EQ(o.bonuses, 1);
  EXPECT_EQ(o.saucerKills, 0);
  EXPECT_EQ(o.distance, 8);
  EXPECT_FLOAT_EQ(o.enemiesX, 272);
  EXPECT_FLOAT_EQ(o.enemiesY, 29);
}

// The same script, going on to the next level each time, until the game is lost. Under rules 1 the
// ship sweeps a step past the window's edges, from rules 2 it stops at them: the two games part.
struct PinnedSweep {
  std::uint8_t rules;
  int ticks;
  std::int64_t score;
  int level, destroyed, lives, health, saucerKills, bonuses, distance;
  float enemiesX, enemiesY;
};

void PrintTo(const PinnedSweep& p, std::ostream* os) {
  *os << "rules " << int{p.rules};
}

class SweepAcrossLevels : public ReplayTest, public ::testing::WithParamInterface<PinnedSweep> {};

TEST_P(SweepAcrossLevels, UntilTheGameIsLost) {
  const PinnedSweep& p = GetParam();
  Form->PlayRules = p.rules;
  const Outcome o = Play(kSweep, 200000, true);
  Form->PlayRules = kReplayRules;
  CheckConsistency(o, Form->EnemyDropHeight);
  EXPECT_EQ(o.stage, stHighScores);
  EXPECT_EQ(PendingScore(*Form->HighScoresFrame->InputEdit), o.score) << "the score is offered to the table";
  EXPECT_TRUE(o.lives <= 0 || Form->BottomMostEnemyY > Form->ScreenLayout->Height());

  EXPECT_EQ(o.ticks, p.ticks);
  EXPECT_EQ(o.score, p.score);
  EXPECT_EQ(o.level, p.level);
  EXPECT_EQ(o.destroyed, p.destroyed);
  EXPECT_EQ(o.lives, p.lives);
  EXPECT_EQ(o.health, p.health);
  EXPECT_EQ(o.saucerKills, p.saucerKills);
  EXPECT_EQ(o.bonuses, p.bonuses);
  EXPECT_EQ(o.distance, p.distance);
  EXPECT_FLOAT_EQ(o.enemiesX, p.enemiesX);
  EXPECT_FLOAT_EQ(o.enemiesY, p.enemiesY);
}

INSTANTIATE_TEST_SUITE_P(Rules, SweepAcrossLevels,
                         ::testing::Values(
                             // 188 aliens, a saucer and five bonuses
                             PinnedSweep{1, 8055, 44300, 9, 20, 2, 3, 1, 5, 96, 470.100098f, 293},
                             PinnedSweep{2, 6155, 31700, 8, 20, 2, 3, 0, 3, 73, 42.800079f, 224}),
                         [](const auto& info) { return "Rules" + std::to_string(info.param.rules); });

// Without input the ship only suffers: aliens die only against walls and the ship, and the
// formation reaches the bottom before the aliens' fire takes the third life.
TEST_F(ReplayTest, IdleShipLosesTheGame) {
  const Outcome o = Play(Script{1, {}}, 50000);
  CheckConsistency(o, Form->EnemyDropHeight);
  EXPECT_EQ(o.stage, stHighScores);
  EXPECT_EQ(o.bonuses + o.saucerKills, 0) << "nothing was shot";
  EXPECT_GT(Form->BottomMostEnemyY, Form->ScreenLayout->Height());

  EXPECT_EQ(o.ticks, 2348);
  EXPECT_EQ(o.score, 200);
  EXPECT_EQ(o.destroyed, 2);
  EXPECT_EQ(o.level, 1);
  EXPECT_EQ(o.lives, 2);
  EXPECT_EQ(o.health, 3);
  EXPECT_EQ(o.distance, 52);
  EXPECT_FLOAT_EQ(o.enemiesX, 168.000229f);
  EXPECT_FLOAT_EQ(o.enemiesY, 161);
}

}  // namespace
}  // namespace qi::test
