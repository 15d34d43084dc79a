/*
 * Vets, decodes, caches and plays wave effects on one mixer channel. A path goes through
 * CheckEffectFile, which reads only headers, then ReadWhole and the mixer's decoder, and the
 * result lands in fChunks, where null marks a file that failed. fCurrent borrows a chunk that
 * fChunks owns, so the channel is halted before that chunk is freed. Preload swaps in a new set of
 * chunks, while Play fills gaps on demand.
 */
#include "platform/WaveSoundPlayer.h"

#include <SDL_mixer.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/AudioDevice.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

namespace {

std::uint16_t LittleEndian16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
  // overflow a signed int. Bytes 44 AC 00 00 (hex) give 44100.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the cast to unsigned.
  if (size < 0 || static_cast<std::uintmax_t>(size) > MaxEffectBytes) return false;
  in.seekg(0);
  out.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  return in.gcount() == size;
}

}  // namespace

std::string CheckEffectFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, ec)) return "it is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  if (size > MaxEffectBytes) return "it is larger than " + std::to_string(MaxEffectBytes >> 20) + " MB";
  std::ifstream in(file, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return "it is not a wave file";
  // Walk the chunks up to the sound data; its size over the byte rate is the length.
  std::uint32_t bytesPerSecond = 0;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    const std::uint32_t length = LittleEndian32(chunk + 4);
    // The decoder sizes its buffers by what a chunk claims: a claim beyond the file is damage.
    const auto at = static_cast<std::uintmax_t>(in.tellg());
    // Subtracting from the size avoids overflow. With 1000 bytes in the file and the position at
    // 44, a claim of 956 passes and 957 is refused.
    if (length > size - std::min(at, size)) return "it is damaged";
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[40] = {};
      const std::uint32_t read = std::min<std::uint32_t>(length, sizeof format);
      if (length < 16 || !in.read(reinterpret_cast<char*>(format), read)) break;
      // Plain samples only, as effects are made: a compressed format can decode to many times its
      // size, whatever byte rate its header claims. The length follows from the samples' own shape.
      std::uint16_t tag = LittleEndian16(format);
      // The sub-format starts at byte 24, so its first two bytes are there only when the chunk
      // holds at least 26.
      if (tag == 0xFFFE && length >= 26) tag = LittleEndian16(format + 24);  // extensible: its sub-format
      const std::uint16_t channels = LittleEndian16(format + 2), bits = LittleEndian16(format + 14);
      const std::uint32_t rate = LittleEndian32(format + 4);
      if ((tag != 1 && tag != 3) || channels < 1 || channels > 2 || rate < 4000 || rate > 192000 ||
          (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return "its kind of sound is not supported";
      // Never zero after the checks above, so zero still means that no format chunk was seen.
      // 44100 Hz, 2 channels and 16 bits give 176400.
      bytesPerSecond = rate * channels * (bits / 8u);
      // Skips what the buffer did not take, plus the pad byte that follows an odd length: for 41,
      // 40 are read and 2 skipped.
      in.seekg(static_cast<std::streamoff>(length - read + (length & 1)), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The format has to come before the data, or there is no rate to divide by.
      if (bytesPerSecond == 0) return "it is not a wave file";
      const double seconds = static_cast<double>(length) / bytesPerSecond;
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
  // Members are destroyed after this body, so the channel stops while its chunk still exists.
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
  // The stream reads straight from bytes without copying, so bytes must outlive the decoding. The
  // size cap in ReadWhole keeps the cast to int in range.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  // The 1 makes the mixer close the stream, even when loading fails.
  TChunkPtr chunk(Mix_LoadWAV_RW(rw, 1));
  if (!chunk) return nullptr;
  // A header that understates the length is caught by what the decoder made of it.
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels)) {
    // The decoder converts to the device's format, so alen is measured against the device's rate,
    // not the file's.
    const double bytesPerSecond = static_cast<double>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    if (bytesPerSecond > 0 && chunk->alen / bytesPerSecond > MaxEffectSeconds + 1) return nullptr;
  }
  return chunk;
}

Mix_Chunk* TMixerWaveSoundPlayer::ChunkFor(const std::string& path) {
  auto found = fChunks.find(path);
  if (found == fChunks.end()) {
    // A failure is stored too, so the warning comes once per entry; a later Preload naming the
    // path can try again.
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
      // Moving leaves null in fChunks, so the loop below halts the current sound only if its file
      // was left out.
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
  // Frees the chunks left out, hence the halt before it.
  fChunks = std::move(kept);
  return refused;
}

void TMixerWaveSoundPlayer::Play(const std::string& path) {
  if (!TAudioDevice::Open()) return;
  // The decoded copy may stay, but a file that has gone plays as silence.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return;
  Mix_Chunk* chunk = ChunkFor(path);
  if (!chunk) return;
  Mix_HaltChannel(EffectChannel);
  // Mix_PlayChannel returns the channel used, or -1 on failure. fCurrent is not reset when a sound
  // ends by itself.
  fCurrent = Mix_PlayChannel(EffectChannel, chunk, 0) == EffectChannel ? chunk : nullptr;
}

}  // namespace qi
