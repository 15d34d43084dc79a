#include <array>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>

#include "game/GameForm.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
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
  TellWhereFilesGo();
  SetStage(stMainMenu);
}

int TGameForm::CountLevelFolders() const {
  int count = 1;
  std::error_code ec;
  while (std::filesystem::is_directory(
      PathFromUtf8(DataFileBasePath + "Levels/" + std::to_string(count) + "/"), ec))
    ++count;
  return count - 1;
}

// The menu plays the data folder's music where there is one; else whatever the player holds.
void TGameForm::LoadMenuMusic() {
  const std::string menuMusic = DataFileBasePath + "music.wav";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathFromUtf8(menuMusic), ec)) return;
  try {
    MusicPlayer().SetFileName(menuMusic);
    SDL_LogDebug(LogAudio, "Menu music %s loaded", menuMusic.c_str());
  } catch (const std::exception& e) {
    // The menu plays on without its music.
    SDL_LogWarn(LogAudio, "Menu music %s failed to load: %s", menuMusic.c_str(), e.what());
  }
}

namespace {

// What a screen does with the music as it comes up.
enum class TScreenMusic { Play, Silence, Keep };

// One screen of the game: everything the stage switch, the Back key and the fire action need.
struct TScreen {
  TStage Stage;
  TFrame* Frame;         // null for play, which shows the playfield instead
  TControl* FirstFocus;  // where the keyboard starts on it
  TButton* MainButton;   // what the fire action presses; null for play, where it fires
  void (*Back)(TGameForm& form, TObject* sender);  // null: Back is left to the platform
  TScreenMusic Music;
  bool ToFront;                    // brought in front of the other screens
  void (*Shown)(TGameForm& form);  // anything else it does on coming up, before the music
};

// The name box opened while the screen was still hidden, or a watched game ended: now the box,
// or the watched row, can take the keyboard.
void FocusOnTheTable(TGameForm& form) {
  form.HighScores().Shown();
}

// What Back does, where a screen takes it.
void BackToTheMenu(TGameForm& form, TObject*) {
  form.ShowMainMenu();
}
void AskToExit(TGameForm& form, TObject* sender) {
  form.ExitDialog(sender);
}
// As the game-over screen's Main Menu button: the game is released.
void ReleaseTheGame(TGameForm& form, TObject* sender) {
  form.GameOverFrameMainMenuBTNClick(sender);
}
void LeaveTheTable(TGameForm& form, TObject*) {
  form.LeaveHighScores();
}

// Every screen, one row each. Adding a screen: a stage, its frame in the scene, a row here.
auto Screens(TGameForm& f) {
  auto* menu = f.MainMenuFrame;
  auto* intro = f.InstructionsFrame;
  auto* done = f.LevelCompleteFrame;
  auto* over = f.GameOverFrame;
  auto* scores = f.HighScoresFrame;
  auto* settings = f.SettingsFrame;
  using enum TScreenMusic;
  // stage, frame, first focus, main button, Back, music, to the front, also on coming up
  return std::to_array<TScreen>({
      {stMainMenu, menu, menu->PlayBTN, menu->PlayBTN, nullptr, Play, false,
       [](TGameForm& form) { form.LoadMenuMusic(); }},
      {stInstructions, intro, intro->ContinueBTN, intro->ContinueBTN, BackToTheMenu, Silence, false, nullptr},
      {stPlaying, nullptr, nullptr, nullptr, AskToExit, Play, false, nullptr},
      {stLevelComplete, done, done->ContinueBTN, done->ContinueBTN, AskToExit, Keep, false, nullptr},
      {stGameOver, over, over->PlayAgainBTN, over->PlayAgainBTN, ReleaseTheGame, Keep, false, nullptr},
      {stHighScores, scores, scores->ContinueBTN, scores->ContinueBTN, LeaveTheTable, Keep, true,
       FocusOnTheTable},
      {stSettings, settings, settings->FullScreenSwitch, settings->MainMenuBTN, nullptr, Silence, false,
       nullptr},
  });
}

const TScreen* FindScreen(std::span<const TScreen> screens, int stage) {
  for (const TScreen& s : screens)
    if (s.Stage == stage) return &s;
  return nullptr;
}

}  // namespace

void TGameForm::SetStage(int Stage) {
  // A start or a next level that waited for its data is given up when the player moves on.
  FWaitingFor = TWaitingFor::Nothing;
  // Leaving play (the exit question's Yes) ends a pause; nothing of it outlives the game.
  if (FPaused) {
    FPaused = false;
    PausedRect->SetVisible(false);
    PauseAnimations(false);
  }
  const auto screens = Screens(*this);
  const TScreen* screen = FindScreen(screens, Stage);
  if (!screen) return;
  // Exactly the new screen's frame shows.
  for (const TScreen& other : screens)
    if (other.Frame && other.Frame != screen->Frame) other.Frame->SetVisible(false);
  if (screen->Frame) {
    screen->Frame->FirstFocus = screen->FirstFocus;
    screen->Frame->SetVisible(true);
    if (screen->ToFront) screen->Frame->BringToFront();
    HidePlayfield();
  } else {
    ShowPlayfield();
  }
  if (screen->Shown) screen->Shown(*this);
  switch (screen->Music) {
    case TScreenMusic::Play:
      PlayMusic();
      break;
    case TScreenMusic::Silence:
      SilenceMusic();
      break;
    case TScreenMusic::Keep:
      break;
  }
  LastStage = CurrentStage;
  CurrentStage = Stage;
  FEnv.Platform.Invalidate();
}

void TGameForm::GoBack(TObject* Sender, std::uint16_t& Key) {
  const auto screens = Screens(*this);
  const TScreen* screen = FindScreen(screens, CurrentStage);
  if (!screen || !screen->Back) return;
  Key = 0;
  screen->Back(*this, Sender);
}

void TGameForm::PressMainButton() {
  const auto screens = Screens(*this);
  if (const TScreen* screen = FindScreen(screens, CurrentStage); screen && screen->MainButton)
    screen->MainButton->Click();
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
  HidePlaySprites();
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
  // Back with the name box open would leave a finished game's score behind: the player is asked
  // instead, and the screen stays until the box is closed.
  if (HighScores().InputBoxOpen()) {
    AskToSavePendingScore();
    return;
  }
  SetStage(LastStage != stMainMenu ? stGameOver : stMainMenu);
}

void TGameForm::AskToSavePendingScore() {
  TFrameHighScores& table = HighScores();
  const std::string text = "Save your score?\n" + std::to_string(PendingScore(*HighScoresFrame->InputEdit)) +
                           " points as \"" + TFrameHighScores::DisplayName(table.PendingName()) + "\"";
  // Yes stores it, No drops it, Cancel (Escape again) goes back to the box with nothing lost.
  FDialogs->MessageDialog(text, {mrYes, mrNo, mrCancel}, mrYes, [this](TModalResult answer) {
    TFrameHighScores& scores = HighScores();
    if (!scores.InputBoxOpen()) return;
    if (answer == mrYes)
      scores.SavePendingScore();
    else if (answer == mrNo)
      scores.CancelBTNClick(nullptr);
  });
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
