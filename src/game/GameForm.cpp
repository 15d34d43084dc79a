/*
 * Builds the game form on top of its scene, connects the scene's controls and timers to the form's
 * methods, and owns the sprites made for a level. The constructor creates the dialog and
 * high-score services first and binds the events last. From then on control enters through those
 * handlers. Sprites are handed out as plain pointers while the store here keeps them alive, so
 * whoever lists one must drop it before it is freed.
 */
#include "game/GameForm.h"

#include "game/ReplayDriver.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"

namespace qi {

// The scene base is initialised before FEnv, so env.Scheduler is read before env is moved from.
TGameForm::TGameForm(TGameEnvironment env) : TGameScene(env.Scheduler), FEnv(std::move(env)) {
  FDialogs = std::make_unique<TDialogService>(*Root);
  FHighScores = std::make_unique<TFrameHighScores>(
      *HighScoresFrame, [this] { return SettingsFilePath; },
      [this](const std::string& text) { ShowMsgBox(text); },
      [this](TControl* control) { FEnv.Platform.SetFocus(control); });
  FHighScores->OnWatch = [this](const std::string& recording, const std::string& title, std::int64_t score) {
    return WatchReplay(recording, title, score);
  };
  BindEvents();
}

TGameForm::~TGameForm() {
  // The replay driver plays on this form, so it goes first, while the sprites and the scene are
  // still there. The destructor is defined in this file because the header only forward-declares
  // the driver, dialog and high-score types, which their unique_ptrs need complete to delete.
  FWatch.reset();
  // Sprites leave the scene before the scene itself goes.
  FLevelSprites.clear();
}

void TGameForm::BindEvents() {
  // Turns a member function taking the sender into a callback on this form. It captures the bare
  // this pointer, so a callback must not run once the form is gone. Methods without a sender
  // parameter get their own lambdas below.
  auto bind = [this](auto method) { return [this, method](TObject* sender) { (this->*method)(sender); }; };
  GameLoop->OnTimer = bind(&TGameForm::GameLoopTimer);
  InvulnerableTimer->OnTimer = bind(&TGameForm::InvulnerableTimerTimer);
  ReplayTimer->OnTimer = bind(&TGameForm::ReplayTimerTimer);
  ReplayBackBTN->OnClick = [this](TObject*) { StopWatching(); };
  // Fast play lasts only while the button is held: the press turns it on, the release off.
  ReplayFastBTN->OnMouseDown = [this](TObject*) { SetReplayFast(true); };
  ReplayFastBTN->OnMouseUp = [this](TObject*) { SetReplayFast(false); };
  AnimateExplosion->OnFinish = bind(&TGameForm::AnimateExplosionFinish);

  MusicBTN->OnClick = bind(&TGameForm::MusicBTNClick);
  SoundBTN->OnClick = bind(&TGameForm::SoundBTNClick);
  PausedRect->OnClick = bind(&TGameForm::PausedRectClick);
  // Fire needs all three events: press and release set and clear the held flag that a tick reads,
  // while the click tries a single shot at once.
  FireBTN->OnClick = bind(&TGameForm::FireBTNClick);
  FireBTN->OnMouseDown = bind(&TGameForm::FireBTNMouseDown);
  FireBTN->OnMouseUp = bind(&TGameForm::FireBTNMouseUp);
  LeftBTN->OnMouseDown = bind(&TGameForm::LeftBTNMouseDown);
  LeftBTN->OnMouseUp = bind(&TGameForm::LeftBTNMouseUp);
  RightBTN->OnMouseDown = bind(&TGameForm::RightBTNMouseDown);
  RightBTN->OnMouseUp = bind(&TGameForm::RightBTNMouseUp);

  MainMenuFrame->PlayBTN->OnClick = bind(&TGameForm::MainMenuFramePlayBTNClick);
  MainMenuFrame->HighScoresBTN->OnClick = bind(&TGameForm::MainMenuFrameHighScoresBTNClick);
  MainMenuFrame->SettingsBTN->OnClick = bind(&TGameForm::MainMenuFrameSettingsBTNClick);
  SettingsFrame->MainMenuBTN->OnClick = bind(&TGameForm::SettingsFrameMainMenuBTNClick);
  SettingsFrame->FullScreenSwitch->OnSwitch = bind(&TGameForm::SettingsFrameFullScreenSwitchSwitch);
  SettingsFrame->MusicSwitch->OnSwitch = bind(&TGameForm::SettingsFrameSwitchSwitch);
  SettingsFrame->SoundSwitch->OnSwitch = bind(&TGameForm::SettingsFrameSwitchSwitch);
  InstructionsFrame->ContinueBTN->OnClick = bind(&TGameForm::InstructionsFrameContinueBTNClick);
  LevelCompleteFrame->ContinueBTN->OnClick = bind(&TGameForm::LevelCompleteFrameContinueBTNClick);
  GameOverFrame->MainMenuBTN->OnClick = bind(&TGameForm::GameOverFrameMainMenuBTNClick);
  GameOverFrame->PlayAgainBTN->OnClick = bind(&TGameForm::GameOverFramePlayAgainBTNClick);
  HighScoresFrame->ContinueBTN->OnClick = bind(&TGameForm::HighScoresFrameContinueBTNClick);
  HighScoresFrame->OkayBTN->OnClick = bind(&TGameForm::HighScoresFrameOkayBTNClick);
  HighScoresFrame->CancelBTN->OnClick = bind(&TGameForm::HighScoresFrameCancelBTNClick);
}

TRectangle* TGameForm::NewSprite() {
  // Each rectangle has its own heap allocation, so pointers given out earlier stay valid when the
  // vector grows.
  FLevelSprites.push_back(std::make_unique<TRectangle>());
  return FLevelSprites.back().get();
}

// Finds the sprite by address, and a pointer that is not in the store changes nothing. The sprite
// lists hold plain pointers and are not updated here, so the caller must take the sprite out of
// them.
void TGameForm::FreeSprite(TRectangle* sprite) {
  for (auto it = FLevelSprites.begin(); it != FLevelSprites.end(); ++it) {
    if (it->get() == sprite) {
      FLevelSprites.erase(it);
      // The erase invalidates the iterator, so the loop must end here.
      return;
    }
  }
}

}  // namespace qi
