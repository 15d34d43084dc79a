#include "platform/WaveSoundPlayer.h"

#include <SDL_mixer.h>

#include "platform/AudioDevice.h"
#include "platform/Log.h"

namespace qi {

void TMixerWaveSoundPlayer::TChunkDeleter::operator()(Mix_Chunk* chunk) const {
  Mix_FreeChunk(chunk);
}

TMixerWaveSoundPlayer::~TMixerWaveSoundPlayer() {
  if (fCurrent && TAudioDevice::IsOpen()) Mix_HaltChannel(EffectChannel);
}

Mix_Chunk* TMixerWaveSoundPlayer::ChunkFor(const std::string& path) {
  auto found = fChunks.find(path);
  if (found == fChunks.end()) {
    found = fChunks.emplace(path, TChunkPtr(Mix_LoadWAV(path.c_str()))).first;
    if (!found->second) SDL_LogWarn(LogAudio, "Sound %s plays as silence: %s", path.c_str(), Mix_GetError());
  }
  return found->second.get();
}

void TMixerWaveSoundPlayer::Play(const std::string& path) {
  if (!TAudioDevice::Open()) return;
  Mix_Chunk* chunk = ChunkFor(path);
  if (!chunk) return;
  Mix_HaltChannel(EffectChannel);
  fCurrent = Mix_PlayChannel(EffectChannel, chunk, 0) == EffectChannel ? chunk : nullptr;
}

}  // namespace qi
