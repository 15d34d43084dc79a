#pragma once

// Recording stand-ins for the audio back ends, for tests of code that plays sounds and music.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MediaPlayer.h"
#include "platform/WaveSoundPlayer.h"

namespace qi {

class FakeWaveSoundPlayer : public IWaveSoundPlayer {
 public:
  void Play(const std::string& path) override {
    Played.push_back(path);
    if (OnPlay) OnPlay(path);
  }

  std::vector<std::string> Preload(const std::vector<std::string>& paths) override {
    Preloaded.push_back(paths);
    std::vector<std::string> refused;
    for (const auto& path : paths)
      if (Refused.count(path)) refused.push_back(path);
    return refused;
  }

  std::vector<std::string> Played;
  std::vector<std::vector<std::string>> Preloaded;  // every Preload's files, in order
  std::set<std::string> Refused;                    // files Preload reports as unplayable
  // Runs after recording, e.g. to throw like a failing back end.
  std::function<void(const std::string&)> OnPlay;
};

// Follows the IMediaPlayer contract in memory. A file "exists" if it is on disk or listed in
// ExistingFiles, and not listed in UnopenableFiles.
class FakeMediaPlayer : public IMediaPlayer {
 public:
  // --- test setup
  std::set<std::string> ExistingFiles;
  std::set<std::string> UnopenableFiles;
  std::map<std::string, TMediaTime> Durations;  // per file; others get DefaultDuration
  TMediaTime DefaultDuration = 60 * MediaTimeScale;

  // --- recorded calls
  int SetFileNameCalls = 0;
  int PlayCalls = 0;
  int StopCalls = 0;
  std::vector<std::string> FileNamesSet;    // every SetFileName argument, in order
  std::vector<TMediaTime> CurrentTimesSet;  // every SetCurrentTime argument, in order
  std::vector<float> VolumesSet;            // every SetVolume argument, in order

  // Moves the play position as if time passed while playing; reaching the end stops.
  void Advance(TMediaTime elapsed) {
    if (!HasMedia() || fState != TMediaState::Playing) return;
    fTime = std::min(fTime + elapsed, fDuration);
    if (fTime >= fDuration) fState = TMediaState::Stopped;
  }
  // Lets a test force what the player reports.
  void ForceState(TMediaState state) { fState = state; }
  void ForceCurrentTime(TMediaTime time) { fTime = time; }

  // --- IMediaPlayer
  void SetFileName(const std::string& path) override {
    ++SetFileNameCalls;
    FileNamesSet.push_back(path);
    fHasMedia = false;
    fFileName.clear();
    fState = TMediaState::Stopped;
    fVolume = 1.0f;
    fTime = 0;
    fDuration = 0;
    if (path.empty()) return;
    std::error_code ec;
    bool exists = ExistingFiles.count(path) != 0 || std::filesystem::is_regular_file(path, ec);
    if (!exists || UnopenableFiles.count(path) != 0) {
      throw std::runtime_error("Cannot open media file '" + path + "'");
    }
    auto duration = Durations.find(path);
    fDuration = duration != Durations.end() ? duration->second : DefaultDuration;
    fFileName = path;
    fHasMedia = true;
  }
  const std::string& FileName() const override { return fFileName; }
  bool HasMedia() const override { return fHasMedia; }

  void Play() override {
    ++PlayCalls;
    if (!fHasMedia) return;
    if (fTime >= fDuration) fTime = 0;
    fState = TMediaState::Playing;
  }
  void Stop() override {
    ++StopCalls;
    fState = TMediaState::Stopped;
  }
  TMediaState State() const override { return fHasMedia ? fState : TMediaState::Stopped; }

  float Volume() const override { return fHasMedia ? fVolume : 1.0f; }
  void SetVolume(float volume) override {
    VolumesSet.push_back(volume);
    if (!fHasMedia) return;
    fVolume = volume > 1.0f ? 1.0f : (volume >= 0.0f ? volume : 0.0f);
  }

  TMediaTime CurrentTime() const override { return fHasMedia ? fTime : 0; }
  void SetCurrentTime(TMediaTime time) override {
    CurrentTimesSet.push_back(time);
    if (!fHasMedia) return;
    fTime = std::clamp<TMediaTime>(time, 0, fDuration);
  }
  TMediaTime Duration() const override { return fHasMedia ? fDuration : 0; }

 private:
  std::string fFileName;
  bool fHasMedia = false;
  TMediaState fState = TMediaState::Stopped;
  float fVolume = 1.0f;
  TMediaTime fTime = 0;
  TMediaTime fDuration = 0;
};

}  // namespace qi
