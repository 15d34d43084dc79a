#include "platform/MediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

namespace {

TMediaTime FromSeconds(double seconds) {
  return seconds > 0 ? static_cast<TMediaTime>(std::llround(seconds * MediaTimeScale)) : 0;
}

double ToSeconds(TMediaTime time) {
  return static_cast<double>(time) / MediaTimeScale;
}

[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason) {
  throw Exception("Cannot open media file '" + path + "': " + reason);
}

bool EndsWithMp3(const std::string& path) {
  return path.size() >= 4 && SDL_strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
}

// Reads a file front to back in large pieces, for a walk that mostly moves forward.
class TForwardReader {
 public:
  explicit TForwardReader(const std::filesystem::path& path) : FIn(path, std::ios::binary) {}
  bool Good() const { return FIn.is_open(); }

  // Bytes [at, at + count) of the file, or null when they cannot be read.
  const unsigned char* At(std::uintmax_t at, std::size_t count) {
    if (at >= FStart && at + count <= FStart + FBuffer.size()) return FBuffer.data() + (at - FStart);
    FIn.clear();
    FIn.seekg(static_cast<std::streamoff>(at));
    FBuffer.resize(std::max<std::size_t>(count, 64 * 1024));
    FIn.read(reinterpret_cast<char*>(FBuffer.data()), static_cast<std::streamsize>(FBuffer.size()));
    FBuffer.resize(static_cast<std::size_t>(std::max<std::streamsize>(FIn.gcount(), 0)));
    FStart = at;
    return FBuffer.size() >= count ? FBuffer.data() : nullptr;
  }

 private:
  std::ifstream FIn;
  std::vector<unsigned char> FBuffer;
  std::uintmax_t FStart = 0;
};

struct TMpegFrame {
  int Length = 0;   // bytes, header included
  int Samples = 0;  // per channel
  int Rate = 0;     // samples a second
  int Version = 0;  // the header's version and layer bits, which one stream keeps
  int Layer = 0;
};

// The MPEG audio frame whose 4-byte header starts at h, if it is one.
std::optional<TMpegFrame> MpegFrameAt(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
  const int layer = (h[1] >> 1) & 3;    // 3: layer I, 2: layer II, 1: layer III
  const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  // Reserved values, and the free format, whose frames cannot be measured from the header.
  if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3) return std::nullopt;
  static constexpr int kKbps[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int layerNumber = 4 - layer;
  TMpegFrame f;
  f.Version = version;
  f.Layer = layer;
  f.Rate = kRates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int bitsPerSecond = kKbps[mpeg1 ? 0 : 1][layerNumber - 1][bitrate] * 1000;
  if (layerNumber == 1) {
    f.Samples = 384;
    f.Length = (12 * bitsPerSecond / f.Rate + padding) * 4;
  } else {
    f.Samples = layerNumber == 3 && !mpeg1 ? 576 : 1152;
    f.Length = f.Samples / 8 * bitsPerSecond / f.Rate + padding;
  }
  return f;
}

// What a file that holds no MP3 sound seems to be, for the message.
std::string KindOf(const unsigned char* head, std::size_t size) {
  auto starts = [&](const char* magic) {
    const std::size_t n = std::strlen(magic);
    return size >= n && std::memcmp(head, magic, n) == 0;
  };
  if (starts("RIFF")) return " (it looks like a WAV file)";
  if (starts("OggS")) return " (it looks like an Ogg file)";
  if (starts("fLaC")) return " (it looks like a FLAC file)";
  if (size > 0 && std::all_of(head, head + size, [](unsigned char c) {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0x7F);
      }))
    return " (it looks like text)";
  return "";
}

}  // namespace

std::string CheckMp3File(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, ec)) return "it is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  TForwardReader in(file);
  if (!in.Good()) return "it cannot be read";
  std::uintmax_t at = 0;
  std::optional<TMpegFrame> first;
  double seconds = 0;
  while (at < size) {
    const std::uintmax_t left = size - at;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(left, 10));
    const unsigned char* h = in.At(at, want);
    if (!h) return "it cannot be read";
    auto is = [&](const char* magic, std::size_t n) { return want >= n && std::memcmp(h, magic, n) == 0; };
    // An ID3v2 tag, before the sound or between pieces of it: header, syncsafe size, footer.
    if (is("ID3", 3) && want == 10 && h[3] != 0xFF && h[4] != 0xFF &&
        ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0) {
      const std::uintmax_t body = (std::uintmax_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
      at += 10 + body + ((h[5] & 0x10) ? 10 : 0);
      continue;
    }
    // Tags that follow the sound end it.
    if (first && (is("APETAGEX", 8) || (left == 128 && is("TAG", 3)))) break;
    std::optional<TMpegFrame> frame = want >= 4 ? MpegFrameAt(h) : std::nullopt;
    if (frame && first && (frame->Version != first->Version || frame->Layer != first->Layer || frame->Rate != first->Rate))
      frame.reset();
    if (!frame) {
      if (!first) {
        const unsigned char* head = in.At(0, static_cast<std::size_t>(std::min<std::uintmax_t>(size, 64)));
        return "it holds no MP3 sound" + (head ? KindOf(head, static_cast<std::size_t>(std::min<std::uintmax_t>(size, 64))) : std::string());
      }
      char buffer[96];
      std::snprintf(buffer, sizeof buffer, "its MP3 sound is damaged after %.1f seconds", seconds);
      return buffer;
    }
    if (!first) first = frame;
    // The last frame cut short: the decoder stops there without a word.
    if (static_cast<std::uintmax_t>(frame->Length) > left) break;
    at += static_cast<std::uintmax_t>(frame->Length);
    seconds += static_cast<double>(frame->Samples) / frame->Rate;
  }
  if (seconds <= 0) return "it holds no MP3 sound";
  return {};
}

TMixerMediaPlayer::~TMixerMediaPlayer() {
  Release();
}

void TMixerMediaPlayer::Release() {
  if (fMusic && IsActive()) Mix_HaltMusic();
  fMusic.reset();
  fHasMedia = false;
  fFileName.clear();
  fStarted = false;
  fUnplayable = false;
  fSilentPlaying = false;
  fVolume = 1.0f;
  fPendingTime.reset();
  fDuration.reset();
}

void TMixerMediaPlayer::SetFileName(const std::string& path) {
  Release();
  if (path.empty()) return;
  if (TAudioDevice::Open()) {
    if (EndsWithMp3(path))
      if (const std::string why = CheckMp3File(path); !why.empty()) ThrowCannotOpen(path, why);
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
  if (fUnplayable) return;
  ApplyVolume();
  if (Mix_PlayMusic(fMusic.get(), 0) != 0) {
    // Asking again would only fail again, as often as the caller asks.
    fUnplayable = true;
    SDL_LogWarn(LogAudio, "Music %s cannot be played: %s", fFileName.c_str(), Mix_GetError());
    return;
  }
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
  if (!fMusic) return 0;
  if (!fDuration) fDuration = FromSeconds(Mix_MusicDuration(fMusic.get()));
  return *fDuration;
}

}  // namespace qi
