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
