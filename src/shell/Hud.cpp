#include "game/GameForm.h"

namespace qi {

void TGameForm::ShowScore() {
  if (PlayerData) ScoreLBL->Text = std::to_string(PlayerData->Score);
}

void TGameForm::ShowLives(int count) {
  Lives1->SetVisible(count >= 1);
  Lives2->SetVisible(count >= 2);
  Lives3->SetVisible(count >= 3);
}

void TGameForm::ShowHealth(int count) {
  Health1->SetVisible(count >= 1);
  Health2->SetVisible(count >= 2);
  Health3->SetVisible(count >= 3);
}

void TGameForm::PlayMusic() {
  IMediaPlayer& player = MusicPlayer();
  if (!player.HasMedia()) return;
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
