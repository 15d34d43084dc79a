#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "game/ReplayDriver.h"
#include "game/SpriteTags.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
#include "support/BuildPaths.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// Everything of the game's state that play can change, exactly (floats in hexadecimal).
std::string GameState(TGameForm& f) {
  std::ostringstream s;
  // A replayed game ends where it is, without the high-score screen.
  const bool over = f.ReplayGameOver || f.CurrentStage == stGameOver || f.CurrentStage == stHighScores;
  s << std::hexfloat << "stage " << (over ? -1 : f.CurrentStage);
  if (!f.PlayerData || !f.EnemyList) return s.str();
  const TPlayerData& p = *f.PlayerData;
  s << " score " << p.Score << " lives " << p.Lives << " health " << p.Health << " protected " << p.Invulnerable
    << " level " << p.Level << " fire " << p.FireInterval << " destroyed " << f.EnemyDestroyedCount << " distance "
    << f.EnemyDistance << " saucers " << f.FlyingSaucer << " bottom " << f.BottomMostEnemyY << " draws "
    << f.Rng().State().Draws << " field " << f.ScreenLayout->Width() << "x" << f.ScreenLayout->Height() << " ship "
    << f.Ship->Position.X << "," << f.Ship->Position.Y << " grid " << f.Enemies->Position.X << ","
    << f.Enemies->Position.Y << (FormationMovingLeft(*f.Enemies) ? " left" : " right");
  const std::pair<const char*, const TSpriteList*> lists[] = {
      {"shots", f.ProjList.get()},       {"enemies", f.EnemyList.get()}, {"enemy shots", f.EnemyProjList.get()},
      {"explosions", f.ExplosionList.get()}, {"bonus", f.CollectList.get()}, {"walls", f.WallList.get()}};
  for (const auto& [name, list] : lists) {
    s << " | " << name;
    for (const TRectangle* r : list->Items())
      s << " " << r->Position.X << "," << r->Position.Y << "@" << r->RotationAngle << "/" << r->Tag << "/"
        << r->TagFloat;
  }
  return s.str();
}

// A second, separate game environment to play recordings back in: no level packs, another seed.
struct Playback {
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{99};
  FakePlatform Platform;
  FakeMediaPlayer Music;
  FakeWaveSoundPlayer Waves;
  TempDir Docs;
  TGameForm Form{TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), std::string()}};
};

struct PropertyCase {
  bool packs;           // the default level packs beside the game
  float width, height;  // the window at the start
  unsigned seed;        // the random play's
};
void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << (c.packs ? "packs " : "built-in ") << c.width << "x" << c.height << " seed " << c.seed;
}

class ReplayProperty : public GameFixture, public ::testing::WithParamInterface<PropertyCase> {
 protected:
  void SetUp() override {
    const std::string runtime = std::string(RuntimeDir()) + "/";
    if (GetParam().packs && !std::filesystem::is_directory(runtime + "Levels/3"))
      GTEST_SKIP() << "the level packs were not generated";
    Form = std::make_unique<TGameForm>(TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(),
                                                        GetParam().packs ? runtime : Data.Folder()});
    Form->FormCreate();
  }
};

// Random play as the soak plays it (held controls, taps, the pointer letting go, the level-skip
// key, pauses, the exit question, resizes, turns, the background), timers and all, until the game
// ends; then the recording plays back on a separate form without level packs and must pass
// through the same state at every tick and reach the same end.
TEST_P(ReplayProperty, RandomGamesReplayTickForTick) {
  const PropertyCase c = GetParam();
  std::mt19937 rng(c.seed);
  auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto between = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  // Mostly nothing; the held controls change every few ticks.
  std::discrete_distribution<int> pick({400, 12, 6, 12, 6, 14, 5, 2, 4, 0.6, 0.3, 0.3, 0.5, 0.3, 0.3});

  int games = 0, lost = 0, left = 0, levels = 0, resizes = 0, turns = 0, pauses = 0, questions = 0;
  std::uint64_t ticksCompared = 0;
  std::vector<std::string> states;  // the state right after each tick of a game, by its number
  const auto loop = Form->GameLoop->OnTimer;
  Form->GameLoop->OnTimer = [&](TObject* sender) {
    loop(sender);
    states.push_back(GameState(*Form));
  };
  for (int game = 0; game < 3; ++game) {
    Form->Root->SetSize(c.width, c.height);
    Form->FormResize(Form->Root.get());
    StartGame();
    ASSERT_EQ(Form->CurrentStage, stPlaying);
    states.clear();
    int answerIn = -1, resumeIn = -1, foregroundIn = -1;
    for (int step = 0; step < 200000; ++step) {
      Dialogs().CollectGarbage();
      if (answerIn == 0) Dialogs().Answer(chance(0.15) ? mrYes : mrNo);
      if (answerIn >= 0) --answerIn;
      if (Form->CurrentStage == stLevelComplete) {
        ++levels;
        Form->LevelCompleteFrameContinueBTNClick(nullptr);
      }
      if (Form->CurrentStage != stPlaying) break;
      if (resumeIn == 0) Form->TogglePause();
      if (resumeIn >= 0) --resumeIn;
      if (foregroundIn == 0) Form->HandleAppEvent(TApplicationEvent::BecameActive);
      if (foregroundIn >= 0) --foregroundIn;
      std::uint16_t key = 0;
      char16_t ch = 0;
      switch (pick(rng)) {
        case 1: key = vk::Left, Form->FormKeyDown(nullptr, key, ch, 0); break;
        case 2: ch = u'a', Form->FormKeyUp(nullptr, key, ch, 0); break;
        case 3: ch = u'D', Form->FormKeyDown(nullptr, key, ch, 0); break;
        case 4: key = vk::Right, Form->FormKeyUp(nullptr, key, ch, 0); break;
        case 5: ch = u' ', Form->FormKeyDown(nullptr, key, ch, 0); break;
        case 6: key = vk::Up, Form->FormKeyUp(nullptr, key, ch, 0); break;
        case 7: Form->FormMouseMove(nullptr, 0, 300, 200); break;
        case 8:
          Form->FireBTNMouseDown(nullptr);
          Form->FireBTNClick(nullptr);
          Form->FireBTNMouseUp(nullptr);
          break;
        case 9: ch = u'J', Form->FormKeyDown(nullptr, key, ch, 0); break;
        case 10:
          if (answerIn < 0) {
            key = vk::HardwareBack;
            Form->FormKeyDown(nullptr, key, ch, 0);
            answerIn = between(0, 60);
            ++questions;
          }
          break;
        case 11:
          if (resumeIn < 0 && !Form->Paused()) {
            ch = u'p';
            Form->FormKeyDown(nullptr, key, ch, 0);
            resumeIn = between(1, 40);
            ++pauses;
          }
          break;
        case 12: {
          const bool narrow = c.width < c.height;
          // Never below the smallest window a game is played in, the narrow screen's width and the
          // design height, as the window (or the page drawn scaled down) keeps it.
          Form->Root->SetSize(static_cast<float>(narrow ? between(320, 420) : between(500, 900)),
                              static_cast<float>(narrow ? between(420, 700) : between(335, 600)));
          Form->FormResize(Form->Root.get());
          ++resizes;
          break;
        }
        case 13:
          Platform.Orientation = Platform.Orientation == TScreenOrientation::Landscape ? TScreenOrientation::Portrait
                                                                                      : TScreenOrientation::Landscape;
          Form->OrientationChanged();
          ++turns;
          break;
        case 14:
          if (foregroundIn < 0) {
            Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
            foregroundIn = between(1, 30);
          }
          break;
        default: break;
      }
      if (Form->CurrentStage == stLevelComplete) continue;  // the level-skip key ended the level
      if (Form->CurrentStage != stPlaying) break;
      Clock.Advance(kTickIntervalMs * 1000);
      Scheduler.RunTimers();
      Scheduler.StepAnimations();
      if (Form->CurrentStage == stLevelComplete) continue;
      if (Form->CurrentStage != stPlaying) break;
    }
    // The recording: a lost game's is saved with its score and read back from the table.
    std::string recording;
    std::int64_t finalScore = 0;
    if (Form->CurrentStage == stHighScores) {
      ++lost;
      finalScore = PendingScore(*Form->HighScoresFrame->InputEdit);
      Form->HighScoresFrame->InputEdit->SetText("Tester");
      Form->HighScoresFrameOkayBTNClick(nullptr);
      const auto entries = Form->HighScores().Store().ReadEntries();
      for (const auto& e : entries)
        if (e.Row.Score == finalScore && e.HasReplay) recording = Form->HighScores().Store().ReadReplay(e);
      Form->HighScoresFrameContinueBTNClick(nullptr);
      Form->GameOverFramePlayAgainBTNClick(nullptr);
    } else {
      ASSERT_EQ(Form->CurrentStage, stMainMenu) << "the game ended by the exit question";
      ++left;
      recording = Form->Recorder.Take();
    }
    ++games;
    ASSERT_FALSE(recording.empty());

    const TReplay replay = ReadReplay(recording);
    if (!Form->PlayerData) finalScore = replay.Score;
    EXPECT_EQ(replay.Score, finalScore);
    Playback back;
    TReplayDriver driver(back.Form, replay);
    while (driver.Step()) {
      const std::uint64_t tick = driver.Outcome().Ticks - 1;
      if (tick >= states.size()) break;
      ++ticksCompared;
      const std::string now = GameState(back.Form);
      if (now != states[tick]) {
        ADD_FAILURE() << "game " << game << " tick " << tick << "\n played:   " << states[tick]
                      << "\n replayed: " << now;
        break;
      }
    }
    EXPECT_TRUE(driver.Outcome().Matched) << driver.Outcome().Problem;
    EXPECT_EQ(driver.Outcome().Ticks, replay.Ticks);
    EXPECT_EQ(driver.Outcome().Score, finalScore);
    // The headless verifier, on its own form, comes to the same end.
    const TReplayOutcome verified = VerifyReplay(recording);
    EXPECT_TRUE(verified.Matched) << verified.Problem;
    EXPECT_EQ(verified.Score, finalScore);
    if (Form->CurrentStage == stMainMenu) Form->MainMenuFramePlayBTNClick(nullptr);
  }
  std::printf("replayed %d games (%d lost, %d left): %llu ticks compared, %d levels, %d resizes, %d turns, "
              "%d pauses, %d exit questions\n",
              games, lost, left, static_cast<unsigned long long>(ticksCompared), levels, resizes, turns, pauses,
              questions);
  EXPECT_GT(ticksCompared, 3000u);
  EXPECT_GE(levels, 1);
}

INSTANTIATE_TEST_SUITE_P(Games, ReplayProperty,
                         ::testing::Values(PropertyCase{true, 598, 335, 1}, PropertyCase{true, 598, 335, 2},
                                           PropertyCase{false, 598, 335, 3}, PropertyCase{true, 320, 520, 4},
                                           PropertyCase{false, 320, 560, 5}));

}  // namespace
}  // namespace qi::test
