#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/SdlHandles.h"

namespace qi {

// Why a file named .mp3 cannot be handed to the MP3 decoder, which writes what it thinks of a
// damaged stream straight to the terminal (and a piece that breaks off would repeat that every
// time it is replayed): not a regular file, no MP3 sound at all, or sound that breaks off. Tags
// (ID3, APE) and a last frame cut short are fine. Empty when the file is fit to play.
std::string CheckMp3File(const std::string& path);

// Media time in 100-nanosecond units.
using TMediaTime = int64_t;
inline constexpr TMediaTime MediaTimeScale = 10'000'000;  // units per second

enum class TMediaState { Stopped, Playing };

// The background music player. It plays a piece once; the caller rewinds and replays it.
class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;

  // Releases any media held, then opens the file. A file that cannot be opened throws
  // std::runtime_error and leaves the player without media. An empty name only releases.
  virtual void SetFileName(const std::string& path) = 0;
  virtual const std::string& FileName() const = 0;
  virtual bool HasMedia() const = 0;

  // Starts, or continues after Stop(); from the start once the piece has ended.
  virtual void Play() = 0;
  // Pauses: CurrentTime() stays where it was.
  virtual void Stop() = 0;
  virtual TMediaState State() const = 0;

  // 0..1; reads 1 without media, and setting it without media does nothing.
  virtual float Volume() const = 0;
  virtual void SetVolume(float volume) = 0;

  // 0 without media. SetCurrentTime clamps to 0..Duration().
  virtual TMediaTime CurrentTime() const = 0;
  virtual void SetCurrentTime(TMediaTime time) = 0;
  virtual TMediaTime Duration() const = 0;
};

// SDL_mixer music is global, so only one of these should exist at a time.
// Without an audio device the mixer cannot decode; the player then holds any readable file with
// duration 0, remembers Play/Stop as its state, and stays silent. A file named .mp3 is checked
// (CheckMp3File) before the decoder sees it. A piece the mixer refuses to start is reported once
// in the log and not tried again until a file is set.
class TMixerMediaPlayer : public IMediaPlayer {
 public:
  TMixerMediaPlayer() = default;
  ~TMixerMediaPlayer() override;
  TMixerMediaPlayer(const TMixerMediaPlayer&) = delete;
  TMixerMediaPlayer& operator=(const TMixerMediaPlayer&) = delete;

  void SetFileName(const std::string& path) override;
  const std::string& FileName() const override { return fFileName; }
  bool HasMedia() const override { return fHasMedia; }

  void Play() override;
  void Stop() override;
  TMediaState State() const override;

  float Volume() const override { return fHasMedia ? fVolume : 1.0f; }
  void SetVolume(float volume) override;

  TMediaTime CurrentTime() const override;
  void SetCurrentTime(TMediaTime time) override;
  TMediaTime Duration() const override;

 private:
  void Release();
  // Ours is the mixer's current music (playing or paused), not ended or halted.
  bool IsActive() const;
  void ApplyVolume() const;

  std::string fFileName;
  bool fHasMedia = false;
  TMusicHandle fMusic;  // null with media only when there is no audio device
  bool fStarted = false;         // Mix_PlayMusic was called for fMusic
  bool fUnplayable = false;      // Mix_PlayMusic refused fMusic
  bool fSilentPlaying = false;   // the state without an audio device
  float fVolume = 1.0f;
  std::optional<TMediaTime> fPendingTime;  // a position set while the mixer could not take it
  // The file's length, read once: the game asks on every tick, and some decoders find an MP3's
  // length by decoding the whole file.
  mutable std::optional<TMediaTime> fDuration;
};

}  // namespace qi
