#include <filesystem>
#include <string>
#include <system_error>

#include "game/GameForm.h"
#include "platform/Paths.h"

namespace qi {

void TGameForm::PlaySoundEffect(int AIndex) {
  if (SoundEnabled && AudioManager) AudioManager->PlaySound(AIndex);
}

int TGameForm::LoadSoundEffect(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return -1;
  return AudioManager->AddSound(path);
}

void TGameForm::RegisterSound(const std::string& fileName) {
  // The level's own sound first, then the data folder's copy.
  const std::string audioFolder = AudioFolder();
  if (!audioFolder.empty() && LoadSoundEffect(audioFolder + fileName) >= 0) return;
  if (LoadSoundEffect(DataFileBasePath + fileName) >= 0) return;
  // Keep the effect's number: a sound found nowhere stays registered and plays as silence.
  AudioManager->AddSound((audioFolder.empty() ? DataFileBasePath : audioFolder) + fileName);
}

}  // namespace qi
