#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/PlayfieldHelpers.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

// A game in play at level 1 on the design playfield (608 x 345 at (-5, -5)).
class TickTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    ASSERT_EQ(Form->CurrentStage, stPlaying);
  }
  TPlayerData& Player() { return *Form->PlayerData; }
};

// ---------------------------------------------------------------- phase 1: end tests

struct EndCase {
  const char* name;
  int lives;
  float bottom;
  int destroyed;
  TStage stage;  // after the tick
  int fails;
  int wins;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndTests : public TickTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTests, FirstTestThatHoldsEndsTheTickAtOnce) {
  const EndCase& c = GetParam();
  Player().Lives = c.lives;
  Form->BottomMostEnemyY = c.bottom;
  Form->EnemyDestroyedCount = c.destroyed;
  const int fireInterval = Player().FireInterval;
  const int restarts = static_cast<int>(Music.CurrentTimesSet.size());

  Tick();

  EXPECT_EQ(Form->CurrentStage, c.stage);
  EXPECT_EQ(Played(Waves, "fail.wav"), c.fails);
  EXPECT_EQ(Played(Waves, "win.wav"), c.wins);
  const bool ended = c.stage != stPlaying;
  EXPECT_EQ(Form->GameLoop->Enabled(), !ended);
  if (ended) {
    // No later phase ran: no fire counter, no music restart.
    EXPECT_EQ(Player().FireInterval, fireInterval);
    EXPECT_EQ(static_cast<int>(Music.CurrentTimesSet.size()), restarts);
  } else {
    EXPECT_EQ(Player().FireInterval, fireInterval + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Phase1, EndTests,
                         ::testing::Values(EndCase{"NoLives", 0, 201, 0, stHighScores, 1, 0},
                                           EndCase{"NegativeLives", -1, 201, 0, stHighScores, 1, 0},
                                           EndCase{"FormationPastTheBottom", 3, 345.5f, 0, stHighScores, 1,
                                                   0},
                                           EndCase{"FormationAtTheBottomGoesOn", 3, 345, 0, stPlaying, 0, 0},
                                           EndCase{"FormationCleared", 3, 201, 21, stLevelComplete, 0, 1},
                                           EndCase{"TwentyGoneGoesOn", 3, 201, 20, stPlaying, 0, 0},
                                           EndCase{"NoLivesBeatsCleared", 0, 201, 21, stHighScores, 1, 0},
                                           EndCase{"TooLowBeatsCleared", 3, 400, 21, stHighScores, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last cell dies in one tick; the level ends in the next. If the last life goes in that same
// tick, the next tick ends the game instead.
class LastCell : public TickTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LastCell, NextTickEndsTheLevelUnlessTheLastLifeWentToo) {
  const bool lastLifeToo = GetParam();
  Form->EnemyDestroyedCount = 20;
  KeepOnlyCells(*Form, {0});
  TRectangle* cell = Cell(*Form, 0);
  PlaceCell(*Form, cell, 100, 60);
  AddPlayerShot(*Form, 110, 80 + kPlayerShotSpeed);  // after its move the shot's span lies inside the cell
  if (lastLifeToo) {
    Player().Lives = 1;
    Player().Health = 1;
    AddEnemyShot(*Form, Form->Ship->Position.X + 4, 270);  // falls onto the ship
  }

  Tick();
  EXPECT_EQ(Form->EnemyDestroyedCount, 21);
  EXPECT_FALSE(cell->Visible());
  EXPECT_EQ(Player().Lives, lastLifeToo ? 0 : 3);
  EXPECT_EQ(Form->CurrentStage, stPlaying) << "the tick that clears the formation does not end the level";
  EXPECT_EQ(Played(Waves, "fail.wav"), 0) << "losing the last life plays no fail sound by itself";

  Tick();
  EXPECT_EQ(Form->CurrentStage, lastLifeToo ? stHighScores : stLevelComplete);
  EXPECT_EQ(Played(Waves, "fail.wav"), lastLifeToo ? 1 : 0);
  EXPECT_EQ(Played(Waves, "win.wav"), lastLifeToo ? 0 : 1);
  EXPECT_FALSE(Form->GameLoop->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Phase1, LastCell, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LastLifeToo" : "LastCellOnly"; });

// ---------------------------------------------------------------- phase 2: formation step

TEST_F(TickTest, FormationStepIsOneUntilLevelTimesDistancePassesTen) {
  struct Case {
    int level, distance;
    float step;
  } cases[] = {{1, 1, 1}, {1, 10, 1}, {10, 1, 1}, {2, 5, 1}, {1, 11, 1.1f}, {3, 4, 1.2f}, {4, 7, 2.8f}};
  RemoveAllCells(*Form);
  for (const Case& c : cases) {
    Player().Level = c.level;
    Form->EnemyDistance = c.distance;
    SetFormationMovingLeft(*Form->Enemies, false);
    Form->Enemies->Position = {100, 8};
    Tick();
    EXPECT_FLOAT_EQ(Form->FormationStep, c.step) << c.level << " x " << c.distance;
    EXPECT_FLOAT_EQ(Form->Enemies->Position.X, 100 + c.step);
  }
}

// Recordings so far were played with the step worked out in x86's 80-bit long double; the double
// the step is worked out in now gives the same float for every level and turn count a game
// reaches, and far beyond.
TEST(FormationStep, DoubleGivesTheStepThatLongDoubleGave) {
  int differ = 0;
  for (std::int32_t level = 1; level <= 300; ++level)
    for (std::int32_t turns = 1; turns <= 3000; ++turns) {
      const long double wide = static_cast<long double>(level) * 0.1L * turns;
      const float before = wide <= kFormationLeastStepPx ? kFormationLeastStepPx : static_cast<float>(wide);
      if (FormationStepPx(level, turns) != before && ++differ <= 5)
        ADD_FAILURE() << level << " x " << turns << ": " << FormationStepPx(level, turns) << " vs " << before;
    }
  EXPECT_EQ(differ, 0);
}

// ---------------------------------------------------------------- phase 4: the ship

// Rules 1 test each limit before the move, so the ship stops up to a step past it, partly out of
// the window; from rules 2 it stops wholly inside the window.
TEST_F(TickTest, ShipStopsAtEitherLimitAsItsRulesSay) {
  RemoveAllCells(*Form);
  struct Case {
    std::uint8_t rules;
    bool left;
    float limit;
  } cases[] = {{1, true, -9}, {1, false, 581}, {2, true, 0}, {2, false, kDesignWidth - 26}};
  ASSERT_FLOAT_EQ(Form->Ship->Width(), 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("rules ") + std::to_string(c.rules) + (c.left ? ", left" : ", right"));
    Form->PlayRules = c.rules;
    Form->CenterShip();
    ASSERT_FLOAT_EQ(Form->Ship->Position.X, 291);
    if (c.left) {
      Form->LeftPressed();
    } else {
      Form->RightPressed();
    }
    Tick(70);
    EXPECT_FLOAT_EQ(Form->Ship->Position.X, c.limit);
    Tick(5);
    EXPECT_FLOAT_EQ(Form->Ship->Position.X, c.limit) << "held against the limit it stays";
    Form->LeftReleased();
    Form->RightReleased();
  }
  Form->PlayRules = kReplayRules;
}

TEST_F(TickTest, ThrustersFollowTheHeldDirections) {
  RemoveAllCells(*Form);
  struct Case {
    bool left, right;
    float dx;
    bool thruster, thruster2;
  } cases[] = {{false, false, 0, false, false},
               {true, false, -5, false, true},
               {false, true, 5, true, false},
               {true, true, 0, true, false}};  // both held: 5 left, then 5 right
  for (const Case& c : cases) {
    Form->CenterShip();
    Form->LeftButtonDown = c.left;  // the input routines never set both; the tick must cope
    Form->RightButtonDown = c.right;
    Tick();
    EXPECT_FLOAT_EQ(Form->Ship->Position.X, 291 + c.dx) << c.left << c.right;
    EXPECT_EQ(Form->Thruster->Visible(), c.thruster) << c.left << c.right;
    EXPECT_EQ(Form->Thruster2->Visible(), c.thruster2) << c.left << c.right;
  }
}

// A tick played from a given input, as a replay plays one, is steered by that input alone and
// leaves the controls held on the form as they were; the game loop's next tick reads those again.
TEST_F(TickTest, TickIsSteeredByTheInputItIsGiven) {
  RemoveAllCells(*Form);
  Form->CenterShip();
  Form->LeftPressed();
  const TTickInput held = Form->TickInput();
  EXPECT_EQ(held, (TTickInput{.LeftButtonDown = true}));

  Form->PlayTick(TTickInput{.RightButtonDown = true, .FireButtonDown = true});
  EXPECT_FLOAT_EQ(Form->Ship->Position.X, 291 + 5);
  EXPECT_TRUE(Form->Thruster->Visible());
  EXPECT_FALSE(Form->Thruster2->Visible());
  EXPECT_EQ(Form->ProjList->Count(), 1) << "fire came from the given input";
  EXPECT_EQ(Form->TickInput(), held);

  Tick();
  EXPECT_FLOAT_EQ(Form->Ship->Position.X, 291);
  EXPECT_TRUE(Form->Thruster2->Visible());
  EXPECT_NE(Form->TickInput(), TTickInput{});
}

// ---------------------------------------------------------------- phases 4 and 6: firing and shots

// Under a standing wall a shot hits it in the tick after it was fired; the next shot waits until
// the fire counter passes 5. Once the wall has fallen the shot flies to the top and leaves in its
// 25th tick, and the next one goes on the tick after.
TEST_F(TickTest, HeldFireFollowsTheShotsAndTheFireCounter) {
  RemoveAllCells(*Form);
  TRectangle* wall = WallAt(*Form, 1);
  const TRectF w = wall->AbsoluteRect();
  Form->Ship->Position.X = w.Left + 12;
  Form->FirePressed();

  std::vector<int> fired, wallHits, removed;
  int fires = 0;
  float hits = 0;
  for (int t = 1; t <= 52; ++t) {
    const int inFlight = Form->ProjList->Count();
    Tick();
    if (Played(Waves, "fire.wav") > fires) fired.push_back(t);
    fires = Played(Waves, "fire.wav");
    if (Hits(*wall) > hits) wallHits.push_back(t);
    hits = Hits(*wall);
    // A shot fired and removed in the same tick would not show here; none is.
    if (inFlight + (fired.empty() || fired.back() != t ? 0 : 1) > Form->ProjList->Count())
      removed.push_back(t);
  }
  EXPECT_EQ(fired, (std::vector<int>{1, 7, 13, 19, 25, 50}));
  EXPECT_EQ(wallHits, (std::vector<int>{2, 8, 14, 20}));
  EXPECT_EQ(removed, (std::vector<int>{2, 8, 14, 20, 49}))
      << "the shot fired in tick 25 leaves in its 25th tick";
  EXPECT_FALSE(wall->Visible());
  EXPECT_EQ(Hits(*wall), kWallStrength) << "a fallen wall takes no more hits";
  EXPECT_EQ(Form->ProjList->Count() + Form->ProjPool->Count(), 1) << "one rectangle served every shot";
  EXPECT_EQ(Played(Waves, "explosion.wav"), 4);
}

TEST_F(TickTest, ShotLeavesThroughTheTopInItsTwentyFifthTick) {
  RemoveAllCells(*Form);
  Player().FireInterval = 6;
  Form->FireShot();
  ASSERT_EQ(Form->ProjList->Count(), 1);
  TRectangle* shot = (*Form->ProjList)[0];
  EXPECT_FLOAT_EQ(shot->Position.Y, 283.5f);
  // The tick in which a shot is fired counts as its first; firing outside a tick, as here, makes
  // the next tick the first.
  Tick(23);
  EXPECT_FLOAT_EQ(shot->Position.Y, 283.5f - kPlayerShotSpeed * 23);
  EXPECT_EQ(Form->ProjList->Count(), 1);
  Tick();
  EXPECT_FLOAT_EQ(shot->Position.Y, -4.5f);
  EXPECT_EQ(Form->ProjList->Count(), 1) << "-4.5 is still inside the playfield";
  Tick();
  EXPECT_EQ(Form->ProjList->Count(), 0);
  EXPECT_EQ(Form->ProjPool->Count(), 1);
  EXPECT_EQ(shot->Parent(), nullptr) << "a pooled shot is out of the scene";
}

TEST_F(TickTest, ShotHittingAnEnemyAndAWallDamagesBothWithOneExplosionAtTheWall) {
  KeepOnlyCells(*Form, {0});
  Form->Ship->Position.X = 450;  // out of the way of the alien
  TRectangle* wall = WallAt(*Form, 1);
  const TRectF w = wall->AbsoluteRect();
  TRectangle* cell = Cell(*Form, 0);
  // The alien stands just right of the wall, without touching it; the shot's 3-pixel span
  // straddles the gap, and its height fits both.
  PlaceCell(*Form, cell, w.Right + 0.75f, w.Top - 5);
  TRectangle* shot = AddPlayerShot(*Form, w.Right - 12.25f, w.Top + 13 + kPlayerShotSpeed);
  const TPointF cellCentre{Form->Enemies->Position.X + cell->Position.X + 25,
                           Form->Enemies->Position.Y + cell->Position.Y + 25};

  Tick();

  EXPECT_FLOAT_EQ(Hits(*wall), 1);
  EXPECT_TRUE(wall->Visible());
  EXPECT_EQ(Form->EnemyDestroyedCount, 1);
  EXPECT_FALSE(cell->Visible());
  EXPECT_EQ(Form->EnemyList->Count(), 0);
  EXPECT_EQ(Player().Score, 100);
  EXPECT_EQ(Form->ScoreLBL->Text, "100");
  EXPECT_EQ(Form->ProjList->Count(), 0);
  ASSERT_EQ(Form->ExplosionList->Count(), 2);
  // First the wall's explosion at the shot's centre (phase 6), then the alien's (phase 7).
  const TPointF first = Centre((*Form->ExplosionList)[0]);
  EXPECT_NEAR(first.X, shot->Position.X + 12.5f, 1e-3);
  EXPECT_NEAR(first.Y, shot->Position.Y + 1.5f, 1e-3);
  const TPointF second = Centre((*Form->ExplosionList)[1]);
  EXPECT_NEAR(second.X, cellCentre.X, 1e-3);
  EXPECT_NEAR(second.Y, cellCentre.Y, 1e-3);
}

TEST_F(TickTest, ShotAgainstWallsWithFewerThanFourHitsOnly) {
  RemoveAllCells(*Form);
  struct Case {
    float before;
    float after;
    bool visible;
    bool shotStopped;
  } cases[] = {{0, 1, true, true},
               {2, 3, true, true},
               {3, 4, false, true},
               {4, 4, false, false},
               {6, 6, false, false}};
  TRectangle* wall = WallAt(*Form, 2);
  const TRectF w = wall->AbsoluteRect();
  for (const Case& c : cases) {
    SetHits(*wall, c.before);
    wall->SetVisible(c.before < kWallStrength);
    AddPlayerShot(*Form, w.Left + 20, w.Top + 13 + kPlayerShotSpeed);
    const int explosions = Played(Waves, "explosion.wav");
    Tick();
    EXPECT_FLOAT_EQ(Hits(*wall), c.after) << "hits before: " << c.before;
    EXPECT_EQ(wall->Visible(), c.visible) << "hits before: " << c.before;
    EXPECT_EQ(Form->ProjList->Count(), c.shotStopped ? 0 : 1) << "hits before: " << c.before;
    EXPECT_EQ(Played(Waves, "explosion.wav") - explosions, c.shotStopped ? 1 : 0);
    while (Form->ProjList->Count() > 0) Tick();
  }
}

// Against the bonus the shot counts with its unturned 25 x 3 box, not its turned picture.
TEST_F(TickTest, ShotHittingTheBonusScoresAtOnceAndTheBonusLeavesInTheSameTick) {
  RemoveAllCells(*Form);
  struct Case {
    float x, y;  // the shot after its move; the bonus covers 300..350 x 100..150
    bool hit;
  } cases[] = {{310, 120, true},  {285, 120, true},  {340, 120, true}, {310, 98, true},
               {274, 120, false}, {350, 120, false}, {310, 97, false}, {310, 150, false}};
  int score = 0;
  for (const Case& c : cases) {
    TRectangle* item = AddCollectible(*Form, 300, 100, 0);
    SetSpeed(*item, 0);  // keep it still for the table
    AddPlayerShot(*Form, c.x, c.y + kPlayerShotSpeed);
    const int collects = Played(Waves, "collect.wav");
    Tick();
    score += c.hit ? kBonusPoints : 0;
    EXPECT_EQ(Player().Score, score) << c.x << ", " << c.y;
    EXPECT_EQ(Form->ScoreLBL->Text, std::to_string(score));
    EXPECT_EQ(Played(Waves, "collect.wav") - collects, c.hit ? 1 : 0);
    EXPECT_EQ(Form->ProjList->Count(), c.hit ? 0 : 1) << c.x << ", " << c.y;
    EXPECT_EQ(Form->CollectList->Count(), c.hit ? 0 : 1) << "a hit bonus is gone by the end of the tick";
    EXPECT_EQ(Form->ExplosionList->Count(), 0) << "the bonus leaves without an explosion";
    if (!c.hit) {
      Form->CollectList->Delete(0);
      Form->ReturnToPool(*Form->CollectPool, item);
      while (Form->ProjList->Count() > 0) Tick();
    }
    ASSERT_EQ(Form->CollectPool->Count(), 1);
    EXPECT_EQ((*Form->CollectPool)[0], item);
  }
}

// ---------------------------------------------------------------- phase 5: explosions

TEST_F(TickTest, ExplosionStaysTwentyTicksAndItsRectangleIsReused) {
  RemoveAllCells(*Form);
  Form->Explode(200, 150);
  ASSERT_EQ(Form->ExplosionList->Count(), 1);
  TRectangle* explosion = (*Form->ExplosionList)[0];
  const int sprites = Form->LevelSpriteCount();
  Tick(19);
  EXPECT_EQ(Form->ExplosionList->Count(), 1);
  EXPECT_NEAR(Age(*explosion), 1.9f, 1e-5);
  Tick();
  EXPECT_EQ(Form->ExplosionList->Count(), 0);
  ASSERT_EQ(Form->ExplosionPool->Count(), 1);

  Form->Explode(10, 10);
  EXPECT_EQ((*Form->ExplosionList)[0], explosion);
  EXPECT_EQ(Form->LevelSpriteCount(), sprites);
  EXPECT_TRUE(explosion->Visible());
  EXPECT_FLOAT_EQ(Age(*explosion), 0);
}

// ---------------------------------------------------------------- phase 7: enemies

TEST(RandomDrawTest, RangedDrawBetweenOneAndFiveHundredGivesOneToFourNinetyNine) {
  TRandom random(99);
  int low = 1000, high = 0, ones = 0;
  const int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    const int d = random.RandomRange(1, 500);
    low = std::min(low, d);
    high = std::max(high, d);
    ones += d == 1;
  }
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 499);
  EXPECT_NEAR(ones, draws / 499, 4 * 20);  // about 401, with a standard deviation near 20
  EXPECT_EQ(random.RandomRange(7, 7), 7);
  for (int i = 0; i < 1000; ++i) {
    const int d = random.RandomRange(10, 3);
    ASSERT_TRUE(d >= 3 && d <= 9) << d;
    ASSERT_LT(random.Random(3), 3);
  }
  EXPECT_EQ(random.Random(0), 0);
}

// A twin of the game's random source predicts which alien fires when: every cell draws once a
// tick, last listed first, and fires on a 1 from the draw between 1 and 500.
TEST_F(TickTest, AliensFireWhenTheirDrawGivesOne) {
  const int cells = Form->EnemyList->Count();
  ASSERT_EQ(cells, kFormationCells);
  struct Prediction {
    int tick = 0;
    std::vector<int> shooters;  // list indices, in firing order
  };
  auto predict = [cells](std::uint64_t seed) {
    TRandom twin(seed);
    Prediction p;
    for (int t = 1; t <= 400; ++t) {
      for (int i = cells - 1; i >= 0; --i)
        if (twin.RandomRange(1, kEnemyFireDrawEnd) == 1) p.shooters.push_back(i);
      // A saucer or bonus would add draws of its own; such a seed is not used here.
      if (twin.Random(kSaucerDrawRange) == 1 || twin.Random(kBonusDrawRange) == 1) return Prediction{};
      if (!p.shooters.empty()) {
        p.tick = t;
        return p;
      }
    }
    return Prediction{};
  };
  std::uint64_t seed = 1;
  Prediction p = predict(seed);
  while (p.tick < 2) p = predict(++seed);
  Random.Seed(seed);

  Tick(p.tick - 1);
  EXPECT_EQ(Form->EnemyProjList->Count(), 0);
  EXPECT_EQ(Played(Waves, "alien.wav"), 0);
  const TPointF layout{Form->Enemies->Position.X, Form->Enemies->Position.Y};
  Tick();
  ASSERT_EQ(Form->EnemyProjList->Count(), static_cast<int>(p.shooters.size()));
  EXPECT_EQ(Played(Waves, "alien.wav"), static_cast<int>(p.shooters.size()));
  for (size_t k = 0; k < p.shooters.size(); ++k) {
    // Launched from the middle of the alien's bottom edge, then moved down in the same tick.
    const TRectangle* cell = (*Form->EnemyList)[p.shooters[k]];
    const TRectangle* shot = (*Form->EnemyProjList)[static_cast<int>(k)];
    EXPECT_NEAR(shot->Position.X, layout.X + cell->Position.X + 11.5f, 1e-3);
    EXPECT_NEAR(shot->Position.Y, layout.Y + cell->Position.Y + 46 + kEnemyShotSpeed, 1e-3);
  }
}

TEST_F(TickTest, SaucerFiresFromBelowItself) {
  RemoveAllCells(*Form);
  // A seed whose saucer draw gives 1 within its first 80 ticks, with no bonus appearing first.
  auto firstShot = [](std::uint64_t seed) {
    TRandom r(seed);
    for (int t = 1; t <= 80; ++t) {
      if (r.RandomRange(1, kEnemyFireDrawEnd) == 1) return t;
      if (r.Random(kSaucerDrawRange) == 1) return 0;
    }
    return 0;
  };
  std::uint64_t seed = 1;
  while (firstShot(seed) == 0) ++seed;
  const int tick = firstShot(seed);
  Random.Seed(seed);
  TRectangle* saucer = AddSaucer(*Form, kSaucerSpeed, 100, 20);
  Tick(tick - 1);
  EXPECT_EQ(Form->EnemyProjList->Count(), 0);
  Tick();
  ASSERT_EQ(Form->EnemyProjList->Count(), 1);
  EXPECT_EQ(Played(Waves, "alien.wav"), 1);
  const TRectangle* shot = (*Form->EnemyProjList)[0];
  EXPECT_NEAR(shot->Position.X, saucer->Position.X + 11.5f, 1e-3);
  EXPECT_NEAR(shot->Position.Y, saucer->Position.Y + 46 + kEnemyShotSpeed, 1e-3);
}

struct ContactCase {
  const char* name;
  bool saucer;
  bool atShip;  // else at wall 0
  int invulnerable;
  float wallHitsBefore;
  int health;  // after
  int score;
  bool enemyGone;
  float wallHitsAfter;
};

void PrintTo(const ContactCase& c, std::ostream* os) {
  *os << c.name;
}

class EnemyContacts : public TickTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(EnemyContacts, BodiesHurtTheShipAndKnockWallsDown) {
  const ContactCase& c = GetParam();
  if (c.saucer) {
    RemoveAllCells(*Form);
  } else {
    KeepOnlyCells(*Form, {16});
  }
  Player().Invulnerable = c.invulnerable;
  TRectangle* wall = WallAt(*Form, 0);
  SetHits(*wall, c.wallHitsBefore);
  wall->SetVisible(c.wallHitsBefore < kWallStrength);
  const TRectF w = wall->AbsoluteRect();
  const TRectangle* ship = Form->Ship;
  const TPointF at =
      c.atShip ? TPointF{ship->Position.X - 10, ship->Position.Y - 5} : TPointF{w.Left + 5, w.Top - 20};
  TRectangle* enemy;
  if (c.saucer) {
    enemy =
        AddSaucer(*Form, kSaucerSpeed, at.X - kSaucerSpeed, at.Y);  // it flies right before the contact tests
  } else {
    enemy = Cell(*Form, 16);
    PlaceCell(*Form, enemy, at.X, at.Y);
  }

  Tick();

  EXPECT_EQ(Player().Health, c.health);
  EXPECT_EQ(Player().Score, c.score);
  EXPECT_FLOAT_EQ(Hits(*wall), c.wallHitsAfter);
  EXPECT_EQ(wall->Visible(), c.wallHitsAfter < kWallStrength);
  bool listed = false;
  for (TRectangle* e : Form->EnemyList->Items()) listed = listed || e == enemy;
  EXPECT_EQ(listed, !c.enemyGone);
  if (c.saucer) {
    EXPECT_EQ(Form->FlyingSaucer, c.enemyGone ? 0 : 1);
  } else {
    EXPECT_EQ(Form->EnemyDestroyedCount, c.enemyGone ? 1 : 0);
    EXPECT_EQ(enemy->Visible(), !c.enemyGone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Phase7, EnemyContacts,
    ::testing::Values(
        ContactCase{"CellHitsShip", false, true, 0, 0, 2, kCellPoints, true, 0},
        ContactCase{"SaucerHitsShip", true, true, 0, 0, 2, kSaucerPoints, true, 0},
        ContactCase{"CellPassesInvulnerableShip", false, true, 2, 0, 3, 0, false, 0},
        ContactCase{"SaucerPassesInvulnerableShip", true, true, 1, 0, 3, 0, false, 0},
        ContactCase{"CellKnocksDownWholeWall", false, false, 0, 0, 3, kCellPoints, true, kWallStrength},
        ContactCase{"CellKnocksDownDamagedWall", false, false, 0, 2, 3, kCellPoints, true, 2 + kWallStrength},
        ContactCase{"CellKnocksDownWallWhileShipInvulnerable", false, false, 2, 0, 3, kCellPoints, true,
                    kWallStrength},
        ContactCase{"CellPassesFallenWall", false, false, 0, kWallStrength, 3, 0, false, kWallStrength}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- phase 8: enemy shots

// An enemy shot hits a wall when its top-left corner lies in the wall's rectangle, edges
// included; its picture (turned, 8 wide, 27 tall) counts for nothing there.
TEST_F(TickTest, EnemyShotHitsAWallByItsTopLeftCorner) {
  RemoveAllCells(*Form);
  TRectangle* wall = WallAt(*Form, 1);
  const TRectF w = wall->AbsoluteRect();
  struct Case {
    float dx, dy;  // the corner, from the wall's top-left, after the shot's move
    bool hit;
  } cases[] = {{0, 0, true},    {50, 30, true},     {25, 15, true},  {0, 30, true},      {-0.5f, 10, false},
               {-5, 10, false}, {25, -0.5f, false}, {25, -9, false}, {50.5f, 15, false}, {25, 30.5f, false}};
  for (const Case& c : cases) {
    SetHits(*wall, 0);
    TRectangle* shot = AddEnemyShot(*Form, w.Left + c.dx, w.Top + c.dy - kEnemyShotSpeed);
    Tick();
    EXPECT_FLOAT_EQ(Hits(*wall), c.hit ? 1 : 0) << c.dx << ", " << c.dy;
    bool listed = false;
    for (TRectangle* s : Form->EnemyProjList->Items()) listed = listed || s == shot;
    EXPECT_EQ(listed, !c.hit) << c.dx << ", " << c.dy;
    while (Form->EnemyProjList->Count() > 0) Tick();
  }
  EXPECT_EQ(Player().Score, 0);
  EXPECT_EQ(Form->ExplosionList->Count(), 0) << "enemy shots leave no explosion";
}

TEST_F(TickTest, EnemyShotHitsTheShipOnlyWithItsSpanInsideAndNotWhileInvulnerable) {
  RemoveAllCells(*Form);
  const float sx = Form->Ship->Position.X;  // the ship spans sx .. sx + 26
  struct Case {
    float x;  // the shot's picture spans x + 9.5 .. x + 17.5
    int invulnerable;
    bool hit;
  } cases[] = {{sx - 9.5f + 1, 0, true},
               {sx + 26 - 17.5f - 1, 0, true},
               {sx - 9.5f, 0, false},
               {sx + 26 - 17.5f + 0.5f, 0, false},
               {sx, 2, false}};
  for (const Case& c : cases) {
    Player().Invulnerable = c.invulnerable;
    Player().Health = kFullHealth;
    TRectangle* shot = AddEnemyShot(*Form, c.x, 270);
    Tick();
    EXPECT_EQ(Player().Health, c.hit ? kFullHealth - 1 : kFullHealth) << "x " << c.x;
    bool listed = false;
    for (TRectangle* s : Form->EnemyProjList->Items()) listed = listed || s == shot;
    EXPECT_EQ(listed, !c.hit) << "x " << c.x;
    while (Form->EnemyProjList->Count() > 0) {
      Player().Invulnerable = 1;  // let it fall past
      Tick();
    }
  }
}

// ---------------------------------------------------------------- phases 9 to 11: saucer and bonus

TEST_F(TickTest, SaucerCrossesInEightyEightTicksUnscored) {
  RemoveAllCells(*Form);
  struct Case {
    int direction;
    float x;
  } cases[] = {{kSaucerSpeed, -4}, {-kSaucerSpeed, 607}};
  for (const Case& c : cases) {
    TRectangle* saucer = AddSaucer(*Form, c.direction, c.x, 20);
    int ticks = 0;
    while (Form->FlyingSaucer > 0 && ticks < 200) {
      Tick();
      ++ticks;
    }
    EXPECT_EQ(ticks, 88) << "direction " << c.direction;
    EXPECT_EQ(Player().Score, 0);
    EXPECT_EQ(Form->EnemyList->Count(), 0);
    EXPECT_EQ((*Form->EnemyPool)[Form->EnemyPool->Count() - 1], saucer);
  }
}

// With no aliens in play the only draws of a tick are the saucer's and the bonus's, so a twin of
// the random source says when each appears, on which side and where.
TEST_F(TickTest, SaucerAndBonusAppearAsTheDrawsSay) {
  RemoveAllCells(*Form);
  struct Launch {
    int tick = 0;
    float x = 0, y = 0, angle = 0;
    int direction = 0;
  };
  struct Prediction {
    Launch saucer, bonus;  // the first of each
  };
  auto predict = [](TRandom twin) {
    Prediction p;
    int bonusGoneAt = -1;  // -1: no bonus in play
    for (int t = 1; t <= 20000 && p.saucer.tick == 0; ++t) {
      if (twin.Random(kSaucerDrawRange) == 1) {
        const bool right = twin.Random(kSaucerSideDrawRange) == 1;
        p.saucer = {t, right ? 607.0f : -4.0f,
                    static_cast<float>(twin.RandomRange(1, 345 / kSaucerBandDivisor)), 0,
                    right ? -kSaucerSpeed : kSaucerSpeed};
      }
      if (t == bonusGoneAt) bonusGoneAt = -1;  // aged out in this tick, before the launch draw
      if (bonusGoneAt < 0 && twin.Random(kBonusDrawRange) == 1) {
        const float x = static_cast<float>(twin.RandomRange(1, 607));
        const float y = static_cast<float>(twin.RandomRange(1, 345 / kBonusBandDivisor - 1));
        const float angle = static_cast<float>(twin.Random(kBonusHeadingRangeDeg));
        if (p.bonus.tick == 0) p.bonus = {t, x, y, angle, 0};
        bonusGoneAt = t + 240;
      }
    }
    return p;
  };
  // A seed that shows one bonus, still in play, when the first saucer comes.
  std::uint64_t seed = 1;
  Prediction p = predict(TRandom(seed));
  while (!(p.bonus.tick > 0 && p.saucer.tick > p.bonus.tick && p.saucer.tick < p.bonus.tick + 240))
    p = predict(TRandom(++seed));
  Random.Seed(seed);

  Tick(p.bonus.tick - 1);
  EXPECT_EQ(Form->CollectList->Count(), 0);
  Tick();
  ASSERT_EQ(Form->CollectList->Count(), 1);
  const TRectangle* item = (*Form->CollectList)[0];
  EXPECT_FLOAT_EQ(item->Position.X, p.bonus.x);
  EXPECT_FLOAT_EQ(item->Position.Y, p.bonus.y);
  EXPECT_FLOAT_EQ(item->RotationAngle, p.bonus.angle);
  EXPECT_EQ(Played(Waves, "alien.wav"), 0) << "the bonus arrives silently";

  Tick(p.saucer.tick - p.bonus.tick - 1);
  EXPECT_EQ(Form->FlyingSaucer, 0);
  Tick();
  ASSERT_EQ(Form->FlyingSaucer, 1);
  ASSERT_EQ(Form->EnemyList->Count(), 1);
  const TRectangle* s = (*Form->EnemyList)[0];
  EXPECT_EQ(Speed(*s), p.saucer.direction);
  EXPECT_FLOAT_EQ(s->Position.X, p.saucer.x);
  EXPECT_FLOAT_EQ(s->Position.Y, p.saucer.y);
  EXPECT_EQ(Played(Waves, "alien.wav"), 1);
}

// Leaving one side brings the bonus back beyond the opposite side: -29, -29, 607, 344 here.
TEST_F(TickTest, BonusWrapsAroundThePlayfield) {
  RemoveAllCells(*Form);
  struct Case {
    float x, y, angle;
    float wantX, wantY;
  } cases[] = {
      {607.5f, 100, 0, -29, 100},       // centre X 633.5: out at the right
      {607, 100, 0, -29, 100},          // centre X exactly 633
      {606.5f, 100, 0, 607.5f, 100},    // centre X 632.5 stays
      {100, 344.5f, 90, 100, -29},      // out at the bottom
      {-54.5f, 100, 180, 607, 100},     // centre X -30.5: out at the left
      {-54, 100, 180, 607, 100},        // centre X exactly -30
      {-53.5f, 100, 180, -54.5f, 100},  // centre X -29.5 stays
      {100, -54.5f, 270, 100, 344},     // out at the top
      {607.5f, 344.5f, 45, -29, -29},   // out at the bottom right corner: both wrap
  };
  for (const Case& c : cases) {
    TRectangle* item = AddCollectible(*Form, c.x, c.y, c.angle);
    Tick();
    EXPECT_NEAR(item->Position.X, c.wantX, 1e-3) << c.x << ", " << c.y << " at " << c.angle;
    EXPECT_NEAR(item->Position.Y, c.wantY, 1e-3) << c.x << ", " << c.y << " at " << c.angle;
    Form->CollectList->Delete(0);
    Form->ReturnToPool(*Form->CollectPool, item);
  }
}

TEST_F(TickTest, BonusDriftsTwoHundredFortyTicks) {
  RemoveAllCells(*Form);
  AddCollectible(*Form, 200, 100, 30);
  Tick(239);
  EXPECT_EQ(Form->CollectList->Count(), 1);
  Tick();
  EXPECT_EQ(Form->CollectList->Count(), 0);
  EXPECT_EQ(Form->CollectPool->Count(), 1);
}

// ---------------------------------------------------------------- phase 7: the formation's depth

TEST_F(TickTest, LowestAlienBottomOnlyRisesAndOnlyFromSurvivors) {
  Player().Invulnerable = 1000;
  ASSERT_FLOAT_EQ(Form->BottomMostEnemyY, 201);
  const float lowRow = Cell(*Form, 14)->Position.Y;  // the bottom row's relative Y
  Form->Enemies->Position.Y = 50;                    // the bottom row stays clear of the walls
  Tick();
  EXPECT_NEAR(Form->BottomMostEnemyY, 50 + lowRow + 50, 1e-3);
  Form->Enemies->Position.Y = 8;
  Tick();
  EXPECT_NEAR(Form->BottomMostEnemyY, 50 + lowRow + 50, 1e-3) << "it never falls back";
  ASSERT_EQ(Form->EnemyDestroyedCount, 0);

  // A destroyed alien is not measured, however low it was.
  // Cell 0 goes lower than before, between two walls; cell 20 would be past the bottom.
  KeepOnlyCells(*Form, {0, 20});
  SetHits(*Cell(*Form, 20), 1);
  Form->Ship->Position.X = 450;
  Form->Enemies->Position = {254, 250};
  Tick();
  EXPECT_NEAR(Form->BottomMostEnemyY, 250 + Cell(*Form, 0)->Position.Y + 50, 1e-3) << "only cell 0 counts";
  EXPECT_EQ(Form->EnemyDestroyedCount, 1);
  Tick();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
}

TEST_F(TickTest, FormationPastTheBottomEndsTheGameOnTheNextTick) {
  Player().Invulnerable = 1000;
  KeepOnlyCells(*Form, {0});
  PlaceCell(*Form, Cell(*Form, 0), 20, 296);  // its bottom edge at 346, past the playfield's 345
  Tick();
  EXPECT_NEAR(Form->BottomMostEnemyY, 346, 1e-3);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  Tick();
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Player().Invulnerable, 0);
}

// ---------------------------------------------------------------- phase 12: the march

// Level 1 with the full formation: the first turn at the right drops it on three ticks in a row,
// 3 pixels each, while EnemyDistance goes from 1 to 4; the turn at the left drops it once.
TEST_F(TickTest, FormationDropsThreeTimesAtTheRightAndOnceAtTheLeft) {
  Player().Invulnerable = 1000;  // keep stray alien fire from ending the game
  struct Drop {
    int tick;
    float y;
    int distance, direction;
  };
  std::vector<Drop> drops;
  float y = Form->Enemies->Position.Y;
  float xBeforeFirstDrop = 0;
  for (int t = 1; t <= 700 && drops.size() < 5; ++t) {
    const float x = Form->Enemies->Position.X;
    Tick();
    if (Form->Enemies->Position.Y != y) {
      if (drops.empty()) xBeforeFirstDrop = x;
      // The grid's Tag itself, on purpose: the direction is stored as 1 for left and 0 for right.
      drops.push_back({t, Form->Enemies->Position.Y, Form->EnemyDistance, Form->Enemies->Tag});
    }
    y = Form->Enemies->Position.Y;
  }
  ASSERT_GE(drops.size(), 5u);
  ASSERT_EQ(Form->EnemyList->Count(), kFormationCells);
  // The right edge first passes 603 when the layout stands at the first X with
  // X + (rightmost cell X) + 50 > 603, after marching 1 pixel a tick from X 32.
  const float rightmost = Cell(*Form, 6)->Position.X;
  EXPECT_GT(xBeforeFirstDrop + rightmost + 50, 603);
  EXPECT_LE(xBeforeFirstDrop - 1 + rightmost + 50, 603);
  EXPECT_EQ(drops[0].tick, static_cast<int>(xBeforeFirstDrop - 32) + 1);

  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(drops[k].tick, drops[0].tick + k);
    EXPECT_FLOAT_EQ(drops[k].y, 8 + 3 * (k + 1));
    EXPECT_EQ(drops[k].distance, 2 + k);
    EXPECT_EQ(drops[k].direction, 1);
  }
  EXPECT_GT(drops[3].tick, drops[2].tick + 1);
  EXPECT_FLOAT_EQ(drops[3].y, 20);
  EXPECT_EQ(drops[3].distance, 5);
  EXPECT_EQ(drops[3].direction, 0);
  EXPECT_GT(drops[4].tick, drops[3].tick + 1) << "the left turn drops once";
}

// ---------------------------------------------------------------- phase 13: music

TEST_F(TickTest, MusicRestartsWhenItHasEndedOrStopped) {
  RemoveAllCells(*Form);
  Music.ExistingFiles.insert("level.mp3");
  Music.SetFileName("level.mp3");
  Music.Play();
  struct Case {
    const char* name;
    TMediaState state;
    TMediaTime time;
    bool restarts;
  } cases[] = {{"playing", TMediaState::Playing, 5 * MediaTimeScale, false},
               {"stopped midway", TMediaState::Stopped, 5 * MediaTimeScale, true},
               {"at its end", TMediaState::Playing, 60 * MediaTimeScale, true}};
  for (const Case& c : cases) {
    Music.ForceCurrentTime(c.time);
    Music.ForceState(c.state);
    const int plays = Music.PlayCalls;
    Music.CurrentTimesSet.clear();
    Tick();
    EXPECT_EQ(Music.PlayCalls - plays, c.restarts ? 1 : 0) << c.name;
    EXPECT_EQ(Music.CurrentTimesSet, c.restarts ? std::vector<TMediaTime>{0} : std::vector<TMediaTime>{})
        << c.name;
    EXPECT_EQ(Music.State(), TMediaState::Playing) << c.name;
  }
}

// ---------------------------------------------------------------- small operations

TEST_F(TickTest, PlayfieldBoundsUseThePositionAndTheSize) {
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{-5, -5, true},      {608, 345, true},   {0, 0, true},        {-5.01f, 0, false},
               {608.01f, 0, false}, {0, -5.01f, false}, {0, 345.01f, false}, {603, 340, true}};
  TRectangle* probe = Form->SpawnPlayerShot(Form->Ship, 0, 0, 0);
  for (const Case& c : cases) {
    probe->Position = {c.x, c.y};
    EXPECT_EQ(Form->InPlayfield(probe), c.inside) << c.x << ", " << c.y;
  }
  Form->ReturnToPool(*Form->ProjPool, probe);
}

TEST_F(TickTest, RightmostFormationXSkipsSaucersAndStartsAtZero) {
  TSpriteList list;
  EXPECT_FLOAT_EQ(TGameForm::RightmostFormationX(list), 0);
  TRectangle* a = Cell(*Form, 0);
  TRectangle* b = Cell(*Form, 3);
  list.Add(a);
  list.Add(b);
  EXPECT_FLOAT_EQ(TGameForm::RightmostFormationX(list), b->Position.X);
  TRectangle* saucer = Form->SpawnSaucer(-kSaucerSpeed, 500, 10, 0);
  list.Add(saucer);
  EXPECT_FLOAT_EQ(TGameForm::RightmostFormationX(list), b->Position.X);
  TSpriteList negative;
  TRectangle* n = Cell(*Form, 1);
  const TPointF keep = n->Position;
  n->Position.X = -3;
  negative.Add(n);
  EXPECT_FLOAT_EQ(TGameForm::RightmostFormationX(negative), 0);
  n->Position = keep;
  Form->ReturnToPool(*Form->EnemyPool, saucer);
}

TEST_F(TickTest, SpritesMoveTheirSpeedAlongTheirAngle) {
  struct Case {
    float angle;
    int speed;
    float dx, dy;
  } cases[] = {{-90, 12, 0, -12}, {90, 10, 0, 10}, {0, 7, 7, 0},
               {0, -7, -7, 0},    {180, 1, -1, 0}, {60, 2, 1, 1.7320508f}};
  TRectangle* probe = Form->SpawnPlayerShot(Form->Ship, 0, 0, 0);
  for (const Case& c : cases) {
    probe->Position = {100, 200};
    probe->RotationAngle = c.angle;
    SetSpeed(*probe, c.speed);
    TGameForm::MoveSprite(probe);
    EXPECT_NEAR(probe->Position.X, 100 + c.dx, 1e-4) << c.angle;
    EXPECT_NEAR(probe->Position.Y, 200 + c.dy, 1e-4) << c.angle;
  }
  Form->ReturnToPool(*Form->ProjPool, probe);
}

}  // namespace
}  // namespace qi::test
