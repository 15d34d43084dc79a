#pragma once

#include <cstdint>
#include <string>

#include "game/GameForm.h"
#include "game/Replay.h"

namespace qi {

// What playing a recording back came to.
struct TReplayOutcome {
  bool Matched = false;     // it played to its end and reached exactly the recorded end
  std::int64_t Score = 0;   // the score the replayed game reached
  std::uint64_t Ticks = 0;  // ticks played back
  std::string Problem;      // when it did not match: where it went its own way, in words
};

// Plays a recording back on a form: the form's random source, playfield and formation are put
// where the game began, then its entries are applied in order. Nothing else steers the form
// meanwhile (see TGameForm::ReplayDriven). A recording that asks for something the game could not
// have done (a tick after play stopped, a countdown step with no protection) ends as a mismatch
// at that point rather than playing on as a different game.
class TReplayDriver {
 public:
  TReplayDriver(TGameForm& form, TReplay replay);
  // The form's random source goes back to where it stood before Start, and the form is no
  // longer driven.
  ~TReplayDriver();
  TReplayDriver(const TReplayDriver&) = delete;
  TReplayDriver& operator=(const TReplayDriver&) = delete;

  // Begins the recorded game on the form (with the recorded playfield size).
  void Start();
  // Applies the entries up to the next tick and plays it; false once the recording is over (and
  // at once after a mismatch).
  bool Step();
  bool Finished() const { return FFinished; }
  const TReplayOutcome& Outcome() const { return FOutcome; }
  const TReplay& Replay() const { return FReplay; }
  // Plays to the end.
  const TReplayOutcome& Run();

 private:
  void Apply(const TReplayStep& step);
  void SetPlayfield(float width, float height);
  void Mismatch(const std::string& problem);
  void Finish();
  std::int64_t ScoreNow() const;

  TGameForm& F;
  TReplay FReplay;
  TRandomState FSavedRandom;
  bool FSavedMovingLeft = false;
  TScreenOrientation FSavedOrientation = TScreenOrientation::Landscape;
  bool FStarted = false;
  bool FFinished = false;
  bool FLeft = false;  // the exit question was answered Yes
  std::size_t FIndex = 0;
  std::uint32_t FInRun = 0;
  TReplayOutcome FOutcome;
};

// Plays a recording back on a form of its own, headless and as fast as it goes, without level
// packs (the rules do not depend on them). Throws TReplayError for a recording it cannot read.
TReplayOutcome VerifyReplay(const TReplay& replay);
TReplayOutcome VerifyReplay(std::string_view bytes);

}  // namespace qi
