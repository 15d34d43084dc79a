#include <gtest/gtest.h>

#include "game/PlayfieldHelpers.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

class DamageTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    ASSERT_EQ(Form->CurrentStage, stPlaying);
  }
  TPlayerData& Player() { return *Form->PlayerData; }
  // Runs the invulnerability timer's handler as its 1-second ticks would.
  void InvulnerabilityTick() { Form->InvulnerableTimerTimer(Form->InvulnerableTimer); }
};

// Three lives of three hits: the 3rd and 6th hits cost a life and start two timer ticks of
// protection; the 9th leaves no life, and the game ends on the next tick.
TEST_F(DamageTest, EightHitsAreSurvivedAndTheNinthEndsTheGameNextTick) {
  struct Hit {
    int lives, health, invulnerable, explosions, fails;
  } hits[] = {{3, 2, 0, 1, 0}, {3, 1, 0, 1, 0}, {2, 3, 2, 2, 1}, {2, 2, 0, 1, 1}, {2, 1, 0, 1, 1},
              {1, 3, 2, 2, 2}, {1, 2, 0, 1, 2}, {1, 1, 0, 1, 2}, {0, 3, 0, 2, 2}};
  int n = 0;
  for (const Hit& h : hits) {
    ++n;
    SCOPED_TRACE("hit " + std::to_string(n));
    Form->Ship->Position.X = 100;  // a life lost brings the ship back to the centre
    const int explosions = Played(Waves, "explosion.wav");
    const int listed = Form->ExplosionList->Count();
    Form->DamagePlayer();
    EXPECT_EQ(Player().Lives, h.lives);
    EXPECT_EQ(Player().Health, h.health);
    EXPECT_EQ(Player().Invulnerable, h.invulnerable);
    EXPECT_EQ(Played(Waves, "explosion.wav") - explosions, h.explosions);
    EXPECT_EQ(Form->ExplosionList->Count() - listed, h.explosions);
    EXPECT_EQ(Played(Waves, "fail.wav"), h.fails);
    EXPECT_EQ(Form->HealthBars[0]->Visible(), h.health >= 1);
    EXPECT_EQ(Form->HealthBars[1]->Visible(), h.health >= 2);
    EXPECT_EQ(Form->HealthBars[2]->Visible(), h.health >= 3);
    EXPECT_EQ(Form->LifeIcons[0]->Visible(), h.lives >= 1);
    EXPECT_EQ(Form->LifeIcons[2]->Visible(), h.lives >= 3);
    EXPECT_FLOAT_EQ(Form->Ship->Position.X, h.invulnerable > 0 ? 291 : 100);
    if (h.explosions == 2) {
      // The second blast lands at a random point inside the ship where it stood when hit.
      const TPointF c = Centre((*Form->ExplosionList)[Form->ExplosionList->Count() - 1]);
      EXPECT_TRUE(c.X >= 101 && c.X <= 125) << c.X;
      EXPECT_TRUE(c.Y >= 286 && c.Y <= 334) << c.Y;
    }
    if (h.invulnerable > 0) {
      EXPECT_FLOAT_EQ(Form->Ship->Opacity, 0.75f);
      EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
      InvulnerabilityTick();
      EXPECT_EQ(Player().Invulnerable, 1);
      EXPECT_FLOAT_EQ(Form->Ship->Opacity, 0.75f);
      EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
      InvulnerabilityTick();
      EXPECT_EQ(Player().Invulnerable, 0);
      EXPECT_FLOAT_EQ(Form->Ship->Opacity, 1.0f);
      EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
    }
  }
  EXPECT_FLOAT_EQ(Form->Ship->Opacity, 1.0f) << "the last life lost starts no protection";
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Form->CurrentStage, stPlaying);

  Tick();
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Form->LastStage, stGameOver);
  EXPECT_EQ(Played(Waves, "fail.wav"), 3) << "the fail sound of the end comes from EndGame";
  EXPECT_FALSE(Form->GameLoop->Enabled());
}

// The HUD's marks named `prefix`1, `prefix`2, ... in that order, read by name so that the test
// sees what the window holds whatever keeps them.
std::vector<const TControl*> HudMarks(const TControl& hud, const std::string& prefix) {
  std::vector<const TControl*> marks;
  for (int n = 1;; ++n) {
    const TControl* found = nullptr;
    for (const TControl* c : hud.Children())
      if (c->Name == prefix + std::to_string(n)) found = c;
    if (!found) return marks;
    marks.push_back(found);
  }
}

// As many life icons and health bars show as the game has lives and hits left, more than the
// three a game starts with too: the first ones, a step apart in one row, each with its picture.
TEST_F(DamageTest, HudShowsEveryLifeAndHitLeftHoweverMany) {
  struct Case {
    int lives, health;
  } cases[] = {{6, 5}, {2, 1}, {4, 4}, {1, 2}, {kStartLives, kFullHealth}};
  auto expectShown = [this](const char* prefix, int count) {
    const std::vector<const TControl*> marks = HudMarks(*Form->HUDLayout, prefix);
    ASSERT_GE(static_cast<int>(marks.size()), count) << prefix;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      SCOPED_TRACE(marks[i]->Name);
      EXPECT_EQ(marks[i]->Visible(), static_cast<int>(i) < count);
      if (i == 0) continue;
      EXPECT_FLOAT_EQ(marks[i]->Position.X - marks[i - 1]->Position.X, 24);
      EXPECT_FLOAT_EQ(marks[i]->Position.Y, marks[0]->Position.Y);
      EXPECT_EQ(marks[i]->Width(), marks[0]->Width());
      const auto* r = dynamic_cast<const TRectangle*>(marks[i]);
      ASSERT_NE(r, nullptr);
      EXPECT_FALSE(r->Fill.Bitmap.Bitmap.IsEmpty()) << "the mark has its picture";
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lives) + " lives, " + std::to_string(c.health) + " hits");
    // A hit on the last health point takes a life...
    Player().Lives = c.lives + 1;
    Player().Health = 1;
    Form->DamagePlayer();
    ASSERT_EQ(Player().Lives, c.lives);
    expectShown("Lives", c.lives);
    // ...and any other hit a health point.
    Player().Invulnerable = 0;
    Player().Health = c.health + 1;
    Form->DamagePlayer();
    ASSERT_EQ(Player().Health, c.health);
    expectShown("Health", c.health);
  }
}

TEST_F(DamageTest, InvulnerableShipLetsShotsAndAliensPassButWallsStillTakeHits) {
  KeepOnlyCells(*Form, {16});
  Form->DamagePlayer();
  Form->DamagePlayer();
  Form->DamagePlayer();
  ASSERT_EQ(Player().Invulnerable, 2);
  const TRectangle* ship = Form->Ship;
  TRectangle* cell = Cell(*Form, 16);
  PlaceCell(*Form, cell, ship->Position.X - 10, ship->Position.Y - 5);
  AddEnemyShot(*Form, ship->Position.X + 4, 270);
  TRectangle* wall = WallAt(*Form, 1);
  const TRectF w = wall->AbsoluteRect();
  AddEnemyShot(*Form, w.Left + 10, w.Top);
  Tick();
  EXPECT_EQ(Player().Health, 3);
  EXPECT_EQ(Player().Lives, 2);
  EXPECT_TRUE(cell->Visible());
  EXPECT_EQ(Form->EnemyDestroyedCount, 0);
  EXPECT_EQ(Form->EnemyProjList->Count(), 1) << "the shot over the ship flies on; the one at the wall stops";
  EXPECT_FLOAT_EQ(Hits(*wall), 1);
}

TEST_F(DamageTest, LoopPausesAndResumesWithTheInvulnerabilityCountdown) {
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled()) << "no protection, no countdown";
  Form->PauseLoop();
  EXPECT_FALSE(Form->GameLoop->Enabled());
  Form->ResumeLoop();
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());

  Player().Health = 1;
  Form->DamagePlayer();
  ASSERT_TRUE(Form->InvulnerableTimer->Enabled());
  Form->PauseLoop();
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_EQ(Player().Invulnerable, 2) << "a pause suspends the countdown without ending it";
  Form->ResumeLoop();
  EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
  EXPECT_TRUE(Form->GameLoop->Enabled());

  // Driven by the scheduler: the countdown runs out after two seconds of play.
  Form->PauseLoop();
  Form->InvulnerableTimer->SetEnabled(true);
  RunFor(2100);
  EXPECT_EQ(Player().Invulnerable, 0);
  EXPECT_FLOAT_EQ(Form->Ship->Opacity, 1.0f);
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
}

TEST_F(DamageTest, LevelWonWhileInvulnerableCarriesTheCountdownIntoTheNextLevel) {
  Player().Health = 1;
  Form->DamagePlayer();
  InvulnerabilityTick();
  ASSERT_EQ(Player().Invulnerable, 1);
  Form->CompleteLevel();
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Player().Invulnerable, 1);
  EXPECT_FLOAT_EQ(Form->Ship->Opacity, 0.75f);

  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Player().Level, 2);
  EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
  InvulnerabilityTick();
  EXPECT_EQ(Player().Invulnerable, 0);
  EXPECT_FLOAT_EQ(Form->Ship->Opacity, 1.0f);
}

TEST_F(DamageTest, GameLostByTheFormationWhileInvulnerableEndsAtFullOpacity) {
  Player().Health = 1;
  Form->DamagePlayer();
  ASSERT_FLOAT_EQ(Form->Ship->Opacity, 0.75f);
  Form->BottomMostEnemyY = 346;
  Tick();
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Player().Invulnerable, 0);
  EXPECT_FLOAT_EQ(Form->Ship->Opacity, 1.0f);
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Played(Waves, "fail.wav"), 2) << "one for the lost life, one for the end";
}

TEST_F(DamageTest, GameOverOffersTheScoreToTheTable) {
  Player().Score = 4200;
  Player().Lives = 0;
  Tick();
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Form->LastStage, stGameOver);
  EXPECT_EQ(Platform.ProcessMessagesCalls, 1);
  EXPECT_TRUE(Form->HighScores().Loaded());
  EXPECT_TRUE(Form->HighScores().InputBoxOpen());
  EXPECT_EQ(PendingScore(*Form->HighScoresFrame->InputEdit), 4200);
  ASSERT_NE(Form->PlayerData, nullptr) << "the record lasts until the player leaves the game-over screen";
}

// A click on the game-over screen handled while pending events run frees the player's record;
// the score offered to the table must survive it.
TEST_F(DamageTest, ScoreSurvivesARecordFreedWhilePendingEventsRun) {
  Player().Score = 777;
  Player().Lives = 0;
  Platform.OnProcessMessages = [this] {
    ASSERT_EQ(Form->CurrentStage, stGameOver);
    Form->GameOverFrameMainMenuBTNClick(nullptr);
  };
  Tick();
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_EQ(PendingScore(*Form->HighScoresFrame->InputEdit), 777);
  EXPECT_TRUE(Form->HighScores().InputBoxOpen());
  EXPECT_EQ(Form->CurrentStage, stHighScores);
}

// The exit question stays open while play goes on; its Yes may come after the game has ended
// and its record is gone.
TEST_F(DamageTest, ExitQuestionOpenWhenTheGameEndsIsWithdrawnUnanswered) {
  std::uint16_t key = vk::HardwareBack;
  char16_t ch = 0;
  Form->FormKeyDown(nullptr, key, ch, 0);
  ASSERT_TRUE(Dialogs().IsOpen());
  Player().Lives = 0;
  Tick();
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_FALSE(Dialogs().IsOpen()) << "nothing is left to exit";
  const int fails = Played(Waves, "fail.wav");

  Dialogs().Answer(mrYes);  // no box: nothing answers

  EXPECT_EQ(Played(Waves, "fail.wav"), fails);
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_NE(Form->PlayerData, nullptr);
}

TEST_F(DamageTest, EndGameWithoutARecordOnlyStopsAndSounds) {
  Form->ClearLevel(false);
  ASSERT_EQ(Form->PlayerData, nullptr);
  Form->InvulnerableTimer->SetEnabled(true);
  Form->EndGame();
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Played(Waves, "fail.wav"), 1);
}

TEST_F(DamageTest, CompletedLevelShowsTheScoreWithALineBreak) {
  Player().Score = 12345;
  Form->EnemyDestroyedCount = kFormationCells;
  Tick();
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_EQ(Form->LevelCompleteFrame->InfoText->Text, "Score: 12345\r\n");
  EXPECT_EQ(Played(Waves, "win.wav"), 1);
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_NE(Form->ProjList, nullptr) << "the level stays loaded until Continue";
}

TEST_F(DamageTest, FinishedExplosionHidesButStaysListed) {
  RemoveAllCells(*Form);
  Form->PauseLoop();  // only the animation runs here
  Form->Explode(200, 100);
  TRectangle* explosion = (*Form->ExplosionList)[0];
  ASSERT_TRUE(explosion->Visible());
  RunFor(100);
  EXPECT_TRUE(explosion->Visible()) << "0.2 seconds have not passed";
  RunFor(150);
  EXPECT_FALSE(explosion->Visible());
  EXPECT_EQ(Form->ExplosionList->Count(), 1);
  EXPECT_EQ(explosion->Parent(), Form->Root.get());

  // Reused from the pool, the rectangle shows again and its animation runs from the start.
  Form->ResumeLoop();
  Tick(20);
  ASSERT_EQ(Form->ExplosionPool->Count(), 1);
  Form->PauseLoop();
  Form->Explode(50, 50);
  EXPECT_EQ((*Form->ExplosionList)[0], explosion);
  EXPECT_TRUE(explosion->Visible());
  RunFor(250);
  EXPECT_FALSE(explosion->Visible());
}

}  // namespace
}  // namespace qi::test
