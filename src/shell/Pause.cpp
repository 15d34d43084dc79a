#include "game/GameForm.h"

namespace qi {

void TGameForm::PausePlay() {
  if (CurrentStage != stPlaying || FPaused) return;
  FPaused = true;
  Recorder.Event(TReplayOp::Pause);
  PauseAnimations(true);
  PauseLoop();
  // Stop keeps the position, so the music picks up where it stopped.
  if (MusicPlayer().HasMedia()) MusicPlayer().Stop();
  PausedRect->SetVisible(true);
  PausedRect->BringToFront();
  FEnv.Platform.Invalidate();
}

void TGameForm::ResumePlay() {
  if (!FPaused) return;
  Recorder.Event(TReplayOp::Resume);
  FPaused = false;
  PausedRect->SetVisible(false);
  if (CurrentStage != stPlaying || !PlayerData) return;
  if (FHeldByMessage) {
    // The open message still holds play; its closing lets it go on.
    PlayMusic();
    FEnv.Platform.Invalidate();
    return;
  }
  ResumeLoop();
  PauseAnimations(false);
  PlayMusic();
  FEnv.Platform.Invalidate();
}

void TGameForm::TogglePause() {
  // The exit question is answered first: play neither stops nor resumes behind it.
  if (ExitQuestionOpen()) return;
  if (FPaused)
    ResumePlay();
  else
    PausePlay();
}

void TGameForm::FormDeactivate() {
  PausePlay();
}

void TGameForm::PausedRectClick(TObject*) {
  if (ExitQuestionOpen()) return;
  ResumePlay();
}

}  // namespace qi
