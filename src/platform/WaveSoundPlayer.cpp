#include "platform/WaveSoundPlayer.h"

#include <SDL_mixer.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/AudioDevice.h"
#include "platform/Log.h"

namespace qi {

namespace {

std::uint32_t LittleEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > MaxEffectBytes) return false;
  in.seekg(0);
  out.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  return in.gcount() == size;
}

}  // namespace

std::string CheckEffectFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "it is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return ec.message();
  if (size > MaxEffectBytes) return "it is larger than " + std::to_string(MaxEffectBytes >> 20) + " MB";
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return "it is not a wave file";
  // Walk the chunks up to the sound data; its size over the byte rate is the length.
  std::uint32_t bytesPerSecond = 0;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    const std::uint32_t length = LittleEndian32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (length < sizeof format || !in.read(reinterpret_cast<char*>(format), sizeof format)) break;
      bytesPerSecond = LittleEndian32(format + 8);
      in.seekg(static_cast<std::streamoff>(length - sizeof format + (length & 1)), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (bytesPerSecond == 0) return "it is not a wave file";
      const double seconds = static_cast<double>(std::min<std::uintmax_t>(length, size)) / bytesPerSecond;
      if (seconds > MaxEffectSeconds)
        return "it lasts longer than " + std::to_string(static_cast<int>(MaxEffectSeconds)) + " seconds";
      return {};
    } else {
      in.seekg(static_cast<std::streamoff>(length) + (length & 1), std::ios::cur);
    }
  }
  return "it is not a wave file";
}

TMixerWaveSoundPlayer::~TMixerWaveSoundPlayer() {
  if (fCurrent && TAudioDevice::IsOpen()) Mix_HaltChannel(EffectChannel);
}

std::size_t TMixerWaveSoundPlayer::DecodedCount() const {
  std::size_t n = 0;
  for (const auto& [path, chunk] : fChunks)
    if (chunk) ++n;
  return n;
}

TMixerWaveSoundPlayer::TChunkPtr TMixerWaveSoundPlayer::Decode(const std::string& path) {
  if (!CheckEffectFile(path).empty()) return nullptr;
  std::vector<unsigned char> bytes;
  if (!ReadWhole(path, bytes)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  TChunkPtr chunk(Mix_LoadWAV_RW(rw, 1));
  if (!chunk) return nullptr;
  // A header that understates the length is caught by what the decoder made of it.
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels)) {
    const double bytesPerSecond = static_cast<double>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    if (bytesPerSecond > 0 && chunk->alen / bytesPerSecond > MaxEffectSeconds + 1) return nullptr;
  }
  return chunk;
}

Mix_Chunk* TMixerWaveSoundPlayer::ChunkFor(const std::string& path) {
  auto found = fChunks.find(path);
  if (found == fChunks.end()) {
    found = fChunks.emplace(path, Decode(path)).first;
    if (!found->second) SDL_LogWarn(LogAudio, "Sound %s plays as silence", path.c_str());
  }
  return found->second.get();
}

std::vector<std::string> TMixerWaveSoundPlayer::Preload(const std::vector<std::string>& paths) {
  std::vector<std::string> refused;
  const bool device = TAudioDevice::Open();
  std::unordered_map<std::string, TChunkPtr> kept;
  for (const std::string& path : paths) {
    if (kept.count(path)) continue;
    auto found = fChunks.find(path);
    TChunkPtr chunk;
    if (found != fChunks.end() && found->second) {
      chunk = std::move(found->second);
    } else if (device) {
      chunk = Decode(path);
    }
    // Without a device nothing plays anyway, but a file that could never play is still news.
    if (!chunk && (device || !CheckEffectFile(path).empty())) refused.push_back(path);
    kept.emplace(path, std::move(chunk));
  }
  for (auto& [path, chunk] : fChunks) {
    if (chunk && chunk.get() == fCurrent) {
      Mix_HaltChannel(EffectChannel);
      fCurrent = nullptr;
    }
  }
  fChunks = std::move(kept);
  return refused;
}

void TMixerWaveSoundPlayer::Play(const std::string& path) {
  if (!TAudioDevice::Open()) return;
  // The decoded copy may stay, but a file that has gone plays as silence.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  Mix_Chunk* chunk = ChunkFor(path);
  if (!chunk) return;
  Mix_HaltChannel(EffectChannel);
  fCurrent = Mix_PlayChannel(EffectChannel, chunk, 0) == EffectChannel ? chunk : nullptr;
}

}  // namespace qi
