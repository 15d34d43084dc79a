#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/SdlHandles.h"

namespace qi {

// Sound effects are short wave files: at most this long and this big. Longer ones are no effect,
// and decoding them would cost seconds and hundreds of megabytes.
constexpr double MaxEffectSeconds = 30;
constexpr std::uintmax_t MaxEffectBytes = 16u << 20;

// Why the file cannot serve as a sound effect (not a regular file, not a RIFF wave file, or
// beyond the limits above), judged from its size and header alone; empty when it can.
std::string CheckEffectFile(const std::string& path);

// Plays short sound effects by file path.
class IWaveSoundPlayer {
 public:
  virtual ~IWaveSoundPlayer() = default;
  // Returns at once while the sound plays on; a missing or unplayable file is silent, and so is a
  // file that has gone since it was loaded.
  virtual void Play(const std::string& path) = 0;
  // Decodes these files now, so that no shot waits for a decoder, and lets go of every other
  // decoded sound. Returns the files that cannot be played (see CheckEffectFile, or the decoder
  // failed); playing them is silent.
  virtual std::vector<std::string> Preload(const std::vector<std::string>& paths) {
    (void)paths;
    return {};
  }
};

// One effect at a time: a new sound cuts off the one still playing. Each file is decoded once
// and kept until a Preload leaves it out or the player goes away.
class TMixerWaveSoundPlayer : public IWaveSoundPlayer {
 public:
  static constexpr int EffectChannel = 0;

  TMixerWaveSoundPlayer() = default;
  ~TMixerWaveSoundPlayer() override;
  TMixerWaveSoundPlayer(const TMixerWaveSoundPlayer&) = delete;
  TMixerWaveSoundPlayer& operator=(const TMixerWaveSoundPlayer&) = delete;

  void Play(const std::string& path) override;
  std::vector<std::string> Preload(const std::vector<std::string>& paths) override;

  // The sound most recently started on EffectChannel, or null.
  const Mix_Chunk* CurrentChunk() const { return fCurrent; }
  // Files decoded and held.
  std::size_t DecodedCount() const;

 private:
  using TChunkPtr = TChunkHandle;

  // Null when the file cannot be played. Decodes it on first use when no Preload did.
  Mix_Chunk* ChunkFor(const std::string& path);
  static TChunkPtr Decode(const std::string& path);

  // Files that failed to decode stay here as null, so they are not read again on every shot.
  std::unordered_map<std::string, TChunkPtr> fChunks;
  Mix_Chunk* fCurrent = nullptr;
};

}  // namespace qi
