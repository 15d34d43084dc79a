#include "platform/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace qi {

namespace {

enum class TDeviceState { NotTried, Open, Failed };

TDeviceState gState = TDeviceState::NotTried;
std::string gError;

}  // namespace

bool TAudioDevice::Open() {
  if (gState != TDeviceState::NotTried) return gState == TDeviceState::Open;
  gState = TDeviceState::Failed;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    gError = SDL_GetError();
    return false;
  }
  // SDL picks its sample converters lazily on first use and unguarded, so the mixer's audio thread
  // and an effect decoded on the main thread could race for them; the loser's conversion fails.
  // Pick them here, before the audio thread exists.
  SDL_AudioCVT warmUp;
  SDL_BuildAudioCVT(&warmUp, AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 2, 44100);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    gError = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  gError.clear();
  gState = TDeviceState::Open;
  return true;
}

bool TAudioDevice::IsOpen() {
  return gState == TDeviceState::Open;
}

const std::string& TAudioDevice::Error() {
  return gError;
}

void TAudioDevice::Close() {
  if (gState == TDeviceState::Open) {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  gState = TDeviceState::NotTried;
  gError.clear();
}

}  // namespace qi
