#pragma once

#include <memory>
#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace qi {

// Plays short sound effects by file path.
class IWaveSoundPlayer {
 public:
  virtual ~IWaveSoundPlayer() = default;
  // Returns at once while the sound plays on; a missing or unplayable file is silent.
  virtual void Play(const std::string& path) = 0;
};

// One effect at a time: a new sound cuts off the one still playing. Each file is decoded once
// and kept until the player goes away.
class TMixerWaveSoundPlayer : public IWaveSoundPlayer {
 public:
  static constexpr int EffectChannel = 0;

  TMixerWaveSoundPlayer() = default;
  ~TMixerWaveSoundPlayer() override;
  TMixerWaveSoundPlayer(const TMixerWaveSoundPlayer&) = delete;
  TMixerWaveSoundPlayer& operator=(const TMixerWaveSoundPlayer&) = delete;

  void Play(const std::string& path) override;

  // The sound most recently started on EffectChannel, or null.
  const Mix_Chunk* CurrentChunk() const { return fCurrent; }

 private:
  struct TChunkDeleter {
    void operator()(Mix_Chunk* chunk) const;
  };
  using TChunkPtr = std::unique_ptr<Mix_Chunk, TChunkDeleter>;

  Mix_Chunk* ChunkFor(const std::string& path);

  // Files that failed to decode stay here as null, so they are not read again on every shot.
  std::unordered_map<std::string, TChunkPtr> fChunks;
  Mix_Chunk* fCurrent = nullptr;
};

}  // namespace qi
