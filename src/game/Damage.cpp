#include <algorithm>
#include <cmath>
#include <string>

#include "game/GameForm.h"
#include "highscores/FrameHighScores.h"

namespace qi {

namespace {

// Opacity stays within 0..1, as the framework keeps it.
void ChangeOpacity(TControl* control, float delta) {
  control->Opacity = std::clamp(control->Opacity + delta, 0.0f, 1.0f);
}

}  // namespace

void TGameForm::DamagePlayer() {
  PlayerData->Health -= 1;
  ShowHealth(PlayerData->Health);
  // Felt on a pad: short for a hit, longer for a lost life.
  FEnv.Platform.Rumble(PlayerData->Health > 0 ? kHitRumbleStrength : kLifeLostRumbleStrength,
                       PlayerData->Health > 0 ? kHitRumbleMs : kLifeLostRumbleMs);
  Explode(Ship->Position.X + Ship->Width() / 2, Ship->Position.Y + Ship->Height() / 2);
  if (PlayerData->Health > 0) return;

  // The life is lost: a second blast somewhere on the ship (X drawn before Y).
  const float x =
      Ship->Position.X + static_cast<float>(Rng().RandomRange(1, static_cast<int>(Ship->Width())));
  const float y =
      Ship->Position.Y + static_cast<float>(Rng().RandomRange(1, static_cast<int>(Ship->Height())));
  Explode(x, y);

  PlayerData->Lives -= 1;
  PlayerData->Health = kFullHealth;
  ShowHealth(PlayerData->Health);
  ShowLives(PlayerData->Lives);
  // The next tick ends the game; no invulnerability and no fail sound from here.
  if (PlayerData->Lives <= 0) return;

  PlayerData->Invulnerable = PlayerData->InvulnerableInterval;
  ChangeOpacity(Ship, -kProtectedOpacityDrop);
  InvulnerableTimer->SetEnabled(true);
  CenterShip();
  PlaySoundEffect(seFail);
}

void TGameForm::InvulnerableTimerTimer(TObject* Sender) {
  if (ReplayDriven) return;  // the replay steps the countdown where it was recorded
  Recorder.Event(TReplayOp::ProtectionStep);
  ProtectionCountdownStep();
}

void TGameForm::ProtectionCountdownStep() {
  PlayerData->Invulnerable -= 1;
  if (PlayerData->Invulnerable <= 0) {
    InvulnerableTimer->SetEnabled(false);
    ChangeOpacity(Ship, kProtectedOpacityDrop);
  }
}

void TGameForm::EndGame() {
  // A game left by the exit question has finished its recording already.
  if (PlayerData) Recorder.Finish(TReplayEnding::Lost, PlayerData->Score, Rng().State().Draws);
  PauseLoop();
  // The exit question may be answered after the game has already ended and its record is gone.
  if (PlayerData && PlayerData->Invulnerable > 0) {
    ChangeOpacity(Ship, kProtectedOpacityDrop);
    PlayerData->Invulnerable = 0;
  }
  PlaySoundEffect(seFail);
}

void TGameForm::RecordScore() {
  if (ReplayDriven) {
    ReplayGameOver = true;
    return;
  }
  // Left open, the question would take the Enter meant for the name box and throw the score away.
  WithdrawExitQuestions();
  SetStage(stGameOver);
  // A game-over button handled among the pending events frees the record: keep the score first.
  const std::int32_t score = PlayerData->Score;
  Environment().Platform.ProcessMessages();
  HighScores().InitFrame();
  HighScores().AddScore("", score, Recorder.Take());
  SetStage(stHighScores);
}

void TGameForm::CompleteLevel() {
  PauseLoop();
  PlaySoundEffect(seWin);
  LevelCompleteFrame->InfoText->Text = "Score: " + std::to_string(PlayerData->Score) + "\r\n";
  SetStage(stLevelComplete);
}

void TGameForm::AnimateExplosionFinish(TObject* Sender) {
  // The explosion rectangle owns its animation; it stays listed until its age runs out.
  if (auto* explosion = dynamic_cast<TControl*>(Sender->Owner())) explosion->SetVisible(false);
}

}  // namespace qi
