/*
 * Shows the score and the rows of life and health marks, and answers the music and sound buttons,
 * which set a flag, show or hide its line and then keep the settings.
 */
#include "game/GameForm.h"

namespace qi {

void TGameForm::ShowScore() {
  if (PlayerData) ScoreLBL->Text = std::to_string(PlayerData->Score);
}

// Shows the first `count` marks and hides the rest; a count beyond the marks there are adds more,
// each with the picture of the first.
void TGameForm::ShowMarks(std::vector<TRectangle*>& marks, TRectangle* (TGameScene::*add)(), const TBitmap& picture,
                          int count) {
  while (static_cast<int>(marks.size()) < count) CopyBitmapFill(picture, (this->*add)());
  // Marks are hidden, not removed: going from 5 to 3 leaves marks 0 to 2 visible and hides 3 and
  // 4.
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i]->SetVisible(static_cast<int>(i) < count);
}

void TGameForm::ShowLives(int count) {
  // AddLifeIcon has to append to LifeIcons, or the loop in ShowMarks would never end.
  ShowMarks(LifeIcons, &TGameScene::AddLifeIcon, Ship->Fill.Bitmap.Bitmap, count);
}

void TGameForm::ShowHealth(int count) {
  ShowMarks(HealthBars, &TGameScene::AddHealthBar, HealthBar->Fill.Bitmap.Bitmap, count);
}

void TGameForm::PlayMusic() {
  IMediaPlayer& player = MusicPlayer();
  if (!player.HasMedia()) return;
  // Playback starts even with music off, at volume 0, so the player keeps running silently.
  player.Play();
  const float wanted = MusicEnabled ? MusicVolume() : 0.0f;
  if (player.Volume() != wanted) player.SetVolume(wanted);
}

void TGameForm::SilenceMusic() {
  IMediaPlayer& player = MusicPlayer();
  if (!player.FileName().empty() && player.Volume() != 0) player.SetVolume(0);
}

void TGameForm::MusicBTNClick(TObject*) {
  if (MusicEnabled) {
    MusicEnabled = false;
    MusicOffLine->SetVisible(true);
    SilenceMusic();
  } else {
    MusicEnabled = true;
    MusicOffLine->SetVisible(false);
    PlayMusic();
  }
  KeepChangedSettings();
}

void TGameForm::SoundBTNClick(TObject*) {
  SoundEnabled = !SoundEnabled;
  SoundOffLine->SetVisible(!SoundEnabled);
  KeepChangedSettings();
}

}  // namespace qi
