#include "platform/MediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "platform/AudioDevice.h"
#include "platform/Exception.h"

namespace qi {

namespace {

TMediaTime FromSeconds(double seconds) {
  return seconds > 0 ? static_cast<TMediaTime>(std::llround(seconds * MediaTimeScale)) : 0;
}

double ToSeconds(TMediaTime time) {
  return static_cast<double>(time) / MediaTimeScale;
}

[[noreturn]] void ThrowCannotOpen(const std::string& path, const char* reason) {
  throw Exception("Cannot open media file '" + path + "': " + reason);
}

}  // namespace

TMixerMediaPlayer::~TMixerMediaPlayer() {
  Release();
}

void TMixerMediaPlayer::Release() {
  if (fMusic && IsActive()) Mix_HaltMusic();
  fMusic.reset();
  fHasMedia = false;
  fFileName.clear();
  fStarted = false;
  fSilentPlaying = false;
  fVolume = 1.0f;
  fPendingTime.reset();
}

void TMixerMediaPlayer::SetFileName(const std::string& path) {
  Release();
  if (path.empty()) return;
  if (TAudioDevice::Open()) {
    fMusic.reset(Mix_LoadMUS(path.c_str()));
    if (!fMusic) ThrowCannotOpen(path, Mix_GetError());
  } else {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) ThrowCannotOpen(path, SDL_GetError());
    SDL_RWclose(file);
  }
  fFileName = path;
  fHasMedia = true;
}

bool TMixerMediaPlayer::IsActive() const {
  return fMusic && fStarted && Mix_PlayingMusic();
}

void TMixerMediaPlayer::ApplyVolume() const {
  Mix_VolumeMusic(static_cast<int>(std::lround(fVolume * MIX_MAX_VOLUME)));
}

void TMixerMediaPlayer::Play() {
  if (!fHasMedia) return;
  if (!fMusic) {
    fSilentPlaying = true;
    return;
  }
  if (IsActive()) {
    if (Mix_PausedMusic()) Mix_ResumeMusic();
    return;
  }
  ApplyVolume();
  if (Mix_PlayMusic(fMusic.get(), 0) != 0) return;
  fStarted = true;
  if (fPendingTime && *fPendingTime > 0) Mix_SetMusicPosition(ToSeconds(*fPendingTime));
  fPendingTime.reset();
}

void TMixerMediaPlayer::Stop() {
  fSilentPlaying = false;
  if (IsActive()) Mix_PauseMusic();
}

TMediaState TMixerMediaPlayer::State() const {
  bool playing = fMusic ? IsActive() && !Mix_PausedMusic() : fHasMedia && fSilentPlaying;
  return playing ? TMediaState::Playing : TMediaState::Stopped;
}

void TMixerMediaPlayer::SetVolume(float volume) {
  if (!fHasMedia) return;
  fVolume = volume > 1.0f ? 1.0f : (volume >= 0.0f ? volume : 0.0f);  // NaN reads as 0
  if (IsActive()) ApplyVolume();
}

TMediaTime TMixerMediaPlayer::CurrentTime() const {
  if (!fMusic) return 0;
  if (fPendingTime) return *fPendingTime;
  // Before the first play the decoder's position says nothing (a WAV reads as its end).
  if (!fStarted) return 0;
  return FromSeconds(Mix_GetMusicPosition(fMusic.get()));
}

void TMixerMediaPlayer::SetCurrentTime(TMediaTime time) {
  if (!fMusic) return;
  TMediaTime duration = Duration();
  if (time < 0) time = 0;
  // Some formats cannot tell their length; then only the lower bound applies.
  if (duration > 0 && time > duration) time = duration;
  if (!IsActive()) {
    fPendingTime = time;
    return;
  }
  // A format that cannot seek just plays on.
  Mix_SetMusicPosition(ToSeconds(time));
}

TMediaTime TMixerMediaPlayer::Duration() const {
  return fMusic ? FromSeconds(Mix_MusicDuration(fMusic.get())) : 0;
}

}  // namespace qi
