/*
 * Plays a recorded game back on a TGameForm and judges whether it comes out the same. Step walks
 * the entries with FIndex: a tick entry feeds its input to PlayTick, and the others go through
 * Apply, which calls the form's own game methods. Start swaps the form's random state, formation
 * direction, orientation and rules for the recorded ones, and the destructor puts the form back. A
 * run ends either in Mismatch, at an entry the form's state rules out, or in Finish, which
 * compares the end reached with the recorded one.
 */
#include "game/ReplayDriver.h"

#include "game/SpriteTags.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

namespace qi {

namespace {

// Stand-ins for the window and the sound for a game nobody watches.
class TNullPlatform final : public IPlatformServices {
 public:
  void SetFullScreen(bool) override {}
  bool FullScreen() const override { return false; }
  void ProcessMessages() override {}
  TScreenOrientation CurrentOrientation() const override { return TScreenOrientation::Landscape; }
  bool HasApplicationEventService() const override { return false; }
  void Invalidate() override {}
  void SetFocus(TControl*) override {}
};

class TNullMusic final : public IMediaPlayer {
 public:
  void SetFileName(const std::string&) override {}
  const std::string& FileName() const override { return FName; }
  bool HasMedia() const override { return false; }
  void Play() override {}
  void Stop() override {}
  TMediaState State() const override { return TMediaState::Stopped; }
  float Volume() const override { return 1; }
  void SetVolume(float) override {}
  // With CurrentTime and Duration both 0, the restart test in TickMusicRestart (0 >= 0) holds
  // whenever it is put to this player; the calls that follow from it do nothing here.
  TMediaTime CurrentTime() const override { return 0; }
  void SetCurrentTime(TMediaTime) override {}
  TMediaTime Duration() const override { return 0; }

 private:
  // Stays empty, since SetFileName drops its argument; it exists because FileName returns a
  // reference and needs an object that outlives the call.
  std::string FName;
};

class TNullEffects final : public IWaveSoundPlayer {
 public:
  void Play(const std::string&) override {}
};

}  // namespace

// The form is held by reference and written to again by the destructor, so it must outlive the
// driver.
TReplayDriver::TReplayDriver(TGameForm& form, TReplay replay) : F(form), FReplay(std::move(replay)) {}

TReplayDriver::~TReplayDriver() {
  // Without Start nothing was saved, and restoring would overwrite the form with default values.
  if (!FStarted) return;
  F.ReplayDriven = false;
  F.ReplayGameOver = false;
  F.PlayRules = kReplayRules;
  // What the next real game starts from is as the replay found it.
  F.Rng().Restore(FSavedRandom);
  SetFormationMovingLeft(*F.Enemies, FSavedMovingLeft);
  F.ScreenOrientation = FSavedOrientation;
  F.Environment().Platform.SetFixedContentSize(0, 0);
}

void TReplayDriver::SetPlayfield(float width, float height) {
  // The recorded size is the field's; the touch buttons, hidden meanwhile, take no room from it.
  F.LayOutTouchButtons(false);
  // In a window the root keeps this size, drawn scaled to fit; headless it is simply the size.
  F.Environment().Platform.SetFixedContentSize(width, height);
  F.Root->SetSize(width, height);
}

// Saves the form's state before anything overwrites it, so it must run only once per driver: a
// second call would save the replay's own state as the one to put back. Step calls it when the
// caller has not.
void TReplayDriver::Start() {
  FSavedRandom = F.Rng().State();
  FSavedMovingLeft = FormationMovingLeft(*F.Enemies);
  FSavedOrientation = F.ScreenOrientation;
  FStarted = true;
  F.ReplayDriven = true;
  F.ReplayGameOver = false;
  F.PlayRules = FReplay.Rules;
  SetPlayfield(FReplay.Width, FReplay.Height);
  F.FollowFieldSize();  // the field the game began on is the one its first resize starts from
  // Restored after the layout, so that a draw made on the way here could not shift the sequence
  // BeginGame starts from.
  F.Rng().Restore(FReplay.Random);
  SetFormationMovingLeft(*F.Enemies, FReplay.FormationMovingLeft);
  F.BeginGame();
}

std::int64_t TReplayDriver::ScoreNow() const {
  return F.PlayerData ? F.PlayerData->Score : 0;
}

// The tick in the message is the number of ticks already played, so a refused tick after 40 good
// ones reads "(tick 40)". Setting FFinished keeps Finish from running later and replacing the
// problem.
void TReplayDriver::Mismatch(const std::string& problem) {
  FOutcome.Matched = false;
  FOutcome.Problem = problem + " (tick " + std::to_string(FOutcome.Ticks) + ")";
  FOutcome.Score = ScoreNow();
  FFinished = true;
}

bool TReplayDriver::Step() {
  if (!FStarted) Start();
  while (!FFinished) {
    if (FIndex >= FReplay.Steps.size()) {
      Finish();
      break;
    }
    const TReplayStep& step = FReplay.Steps[FIndex];
    if (step.Op != TReplayOp::Ticks) {
      // Moved on before Apply, which may end the run; the loop condition then sees FFinished and
      // Step returns false.
      ++FIndex;
      Apply(step);
      continue;
    }
    if (F.ReplayGameOver || FLeft) {
      Mismatch("the game ended before its recording did");
      break;
    }
    if (F.CurrentStage != stPlaying || !F.PlayerData) {
      Mismatch("the recording plays on where play had stopped");
      break;
    }
    F.PlayTick(step.Input);
    // The tick that finds the game lost or the level complete counts too: PlayTick records its
    // input before it runs the end tests.
    ++FOutcome.Ticks;
    // One entry stands for a run of ticks with the same input. With Count 3, FInRun goes 1, 2, 3
    // over three Step calls, and the third resets it and moves to the next entry.
    if (++FInRun >= step.Count) {
      FInRun = 0;
      ++FIndex;
    }
    return true;
  }
  return false;
}

void TReplayDriver::Apply(const TReplayStep& step) {
  const bool playing = F.CurrentStage == stPlaying && F.PlayerData && !F.ReplayGameOver && !FLeft;
  switch (step.Op) {
    case TReplayOp::NextLevel:
      if (F.CurrentStage != stLevelComplete || !F.PlayerData) return Mismatch("a level goes on that was not complete");
      F.NextLevel();
      break;
    case TReplayOp::SkipLevel:
      if (!playing) return Mismatch("a level is skipped where play had stopped");
      F.SkipLevel();
      break;
    case TReplayOp::FireTap:
      F.FireShot();
      break;
    // Protection counts down by entries of its own, between ticks. Their place matters, because a
    // tick lets the ship be hit only while Invulnerable is 0.
    case TReplayOp::ProtectionStep:
      if (!F.PlayerData || F.PlayerData->Invulnerable <= 0)
        return Mismatch("the protection counts down while the ship has none");
      F.ProtectionCountdownStep();
      break;
    case TReplayOp::Resize:
      SetPlayfield(step.Width, step.Height);
      F.FollowFieldSize(FReplay.Rules >= 2);
      break;
    case TReplayOp::Turn:
      if (!playing) return Mismatch("the screen turns where play had stopped");
      F.ReorientSprites(FReplay.Rules >= 2);
      F.ScreenOrientation = static_cast<TScreenOrientation>(step.Value);
      break;
    case TReplayOp::ExitAnswered:
      // Only the answer 1 leaves the game, and only while one is on. FLeft then turns any later
      // tick entry into a mismatch and tells Finish how the game ended.
      if (step.Value == 1 && F.PlayerData && !F.ReplayGameOver && !FLeft) {
        F.EndGame();
        FLeft = true;
      }
      break;
    case TReplayOp::Pause:
    case TReplayOp::Resume:
    case TReplayOp::Background:
    case TReplayOp::Foreground:
    case TReplayOp::ExitAsked:
      break;  // play stood still or went on: nothing of the game changed
    case TReplayOp::End:
    case TReplayOp::Ticks:
      break;
  }
}

// The checks run from coarse to fine and only the first difference is reported: ending, ticks,
// score, random draws. With equal ticks but 1150 points against a recorded 1200, the score is
// named and the draws are not looked at.
void TReplayDriver::Finish() {
  FFinished = true;
  FOutcome.Score = ScoreNow();
  const bool lost = FReplay.Ending == TReplayEnding::Lost;
  if (lost && !F.ReplayGameOver) {
    FOutcome.Problem = FLeft ? "the game was left, but its recording says it was lost"
                             : "the recording ends while the game goes on";
  } else if (!lost && !FLeft) {
    FOutcome.Problem = "the recording says the game was left, but it was not";
  } else if (FOutcome.Ticks != FReplay.Ticks) {
    FOutcome.Problem = "the game took " + std::to_string(FOutcome.Ticks) + " ticks, the recording " +
                       std::to_string(FReplay.Ticks);
  } else if (FOutcome.Score != FReplay.Score) {
    FOutcome.Problem = "the game reached " + std::to_string(FOutcome.Score) + " points, the recording " +
                       std::to_string(FReplay.Score);
  } else if (const std::uint64_t draws = F.Rng().State().Draws; draws != FReplay.EndDraws) {
    // Same score and length, yet another game: the random source was used differently.
    FOutcome.Problem = "the game drew " + std::to_string(draws) + " random numbers, the recording " +
                       std::to_string(FReplay.EndDraws);
  }
  FOutcome.Matched = FOutcome.Problem.empty();
}

// May follow single Step calls, since it carries on from the current entry; once finished, it
// returns the same outcome again.
const TReplayOutcome& TReplayDriver::Run() {
  while (Step()) {
  }
  return FOutcome;
}

TReplayOutcome VerifyReplay(const TReplay& replay) {
  TManualClock clock;
  TScheduler scheduler(clock);
  // The seed has no effect on the replayed game, as Start restores the recorded state over it.
  TRandom random(0);
  TNullPlatform platform;
  TNullMusic music;
  TNullEffects effects;
  TGameForm form(TGameEnvironment{scheduler, random, platform, music, effects, std::string(), std::string()});
  // Declared last and so destroyed first: its destructor still uses the form and the platform. The
  // outcome is copied out before that happens.
  TReplayDriver driver(form, replay);
  return driver.Run();
}

TReplayOutcome VerifyReplay(std::string_view bytes) {
  return VerifyReplay(ReadReplay(bytes));
}

}  // namespace qi
