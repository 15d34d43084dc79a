#include <filesystem>
#include <system_error>

#include "game/GameForm.h"
#include "highscores/FrameHighScores.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

void TGameForm::FormCreate() {
  AssetLayout->SetVisible(false);
  SettingsFilePath = FEnv.DocumentsFolder;
  DataFileBasePath = FEnv.ExecutableFolder;
  ScreenOrientation = CurrentOrientation();
  FFieldHeight = ScreenLayout->Height();
  // The window delivers orientation changes and application events straight to this form.
  OrientationChangedId = 1;
  LevelPaths = CountLevelFolders();
  SDL_LogDebug(LogLevels, "%d level folder(s) in %sLevels/", LevelPaths, DataFileBasePath.c_str());
  LoadSettings();
  SetStage(stMainMenu);
}

int TGameForm::CountLevelFolders() const {
  int count = 1;
  std::error_code ec;
  while (std::filesystem::is_directory(PathFromUtf8(DataFileBasePath + "Levels/" + std::to_string(count) + "/"), ec))
    ++count;
  return count - 1;
}

void TGameForm::SetStage(int Stage) {
  // Leaving play (the exit question's Yes) ends a pause; nothing of it outlives the game.
  if (FPaused) {
    FPaused = false;
    PausedRect->SetVisible(false);
    PauseAnimations(false);
  }
  switch (Stage) {
    case stMainMenu: {
      MainMenuFrame->SetVisible(true);
      GameOverFrame->SetVisible(false);
      InstructionsFrame->SetVisible(false);
      HighScoresFrame->SetVisible(false);
      SettingsFrame->SetVisible(false);
      LevelCompleteFrame->SetVisible(false);
      HidePlayfield();
      const std::string menuMusic = DataFileBasePath + "music.wav";
      std::error_code ec;
      if (std::filesystem::is_regular_file(PathFromUtf8(menuMusic), ec)) {
        try {
          MusicPlayer().SetFileName(menuMusic);
          SDL_LogDebug(LogAudio, "Menu music %s loaded", menuMusic.c_str());
        } catch (const std::exception& e) {
          // The menu plays on without its music.
          SDL_LogWarn(LogAudio, "Menu music %s failed to load: %s", menuMusic.c_str(), e.what());
        }
      }
      PlayMusic();
      break;
    }
    case stInstructions:
      MainMenuFrame->SetVisible(false);
      GameOverFrame->SetVisible(false);
      InstructionsFrame->SetVisible(true);
      HidePlayfield();
      SilenceMusic();
      break;
    case stPlaying:
      InstructionsFrame->SetVisible(false);
      LevelCompleteFrame->SetVisible(false);
      ShowPlayfield();
      PlayMusic();
      break;
    case stLevelComplete:
      LevelCompleteFrame->SetVisible(true);
      HidePlayfield();
      break;
    case stGameOver:
      HighScoresFrame->SetVisible(false);
      GameOverFrame->SetVisible(true);
      HidePlayfield();
      break;
    case stHighScores:
      MainMenuFrame->SetVisible(false);
      GameOverFrame->SetVisible(false);
      HighScoresFrame->SetVisible(true);
      HighScoresFrame->BringToFront();
      HidePlayfield();
      // The name box opened while the screen was still hidden; now it can take the keyboard.
      if (HighScores().InputBoxOpen()) FEnv.Platform.SetFocus(HighScoresFrame->InputEdit);
      break;
    case stSettings:
      MainMenuFrame->SetVisible(false);
      SettingsFrame->SetVisible(true);
      HidePlayfield();
      SilenceMusic();
      break;
    default:
      return;
  }
  LastStage = CurrentStage;
  CurrentStage = Stage;
  FEnv.Platform.Invalidate();
}

void TGameForm::ShowPlayfield() {
  Ship->SetVisible(true);
  HUDLayout->SetVisible(true);
  Enemies->SetVisible(true);
  WallLayout->SetVisible(true);
  HUDLayout->BringToFront();
}

void TGameForm::HidePlayfield() {
  Enemies->SetVisible(false);
  WallLayout->SetVisible(false);
  Ship->SetVisible(false);
  Thruster->SetVisible(false);
  Thruster2->SetVisible(false);
  HUDLayout->SetVisible(false);
}

void TGameForm::ShowMainMenu() {
  SetStage(stMainMenu);
}

void TGameForm::ShowInstructions() {
  SetStage(stInstructions);
}

void TGameForm::ShowHighScores() {
  HighScores().InitFrame();
  SetStage(stHighScores);
}

void TGameForm::LeaveHighScores() {
  // Leaving the screen (Back) with the name box open cancels the box, as Cancel does: left open in
  // the hidden screen, it would offer this game's score again at a later visit.
  if (HighScores().InputBoxOpen()) HighScores().CancelBTNClick(nullptr);
  SetStage(LastStage != stMainMenu ? stGameOver : stMainMenu);
}

void TGameForm::MainMenuFramePlayBTNClick(TObject*) {
  ShowInstructions();
}
void TGameForm::MainMenuFrameHighScoresBTNClick(TObject*) {
  ShowHighScores();
}
void TGameForm::MainMenuFrameSettingsBTNClick(TObject*) {
  ShowSettings();
}
void TGameForm::SettingsFrameMainMenuBTNClick(TObject*) {
  ApplySettings();
}
void TGameForm::InstructionsFrameContinueBTNClick(TObject*) {
  BeginGame();
}
void TGameForm::LevelCompleteFrameContinueBTNClick(TObject*) {
  NextLevel();
}

void TGameForm::GameOverFrameMainMenuBTNClick(TObject*) {
  ClearLevel(false);
  ShowMainMenu();
}

void TGameForm::GameOverFramePlayAgainBTNClick(TObject*) {
  ClearLevel(false);
  ShowInstructions();
}

void TGameForm::HighScoresFrameContinueBTNClick(TObject*) {
  LeaveHighScores();
}
void TGameForm::HighScoresFrameOkayBTNClick(TObject* Sender) {
  HighScores().OkayBTNClick(Sender);
}
void TGameForm::HighScoresFrameCancelBTNClick(TObject* Sender) {
  HighScores().CancelBTNClick(Sender);
}

}  // namespace qi
