// Reading sound files for the asset tests: a strict RIFF/WAVE reader and level measures.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qi::test {

// Reads WAV files into floats, measures their level, and opens SDL_mixer for tests that need its
// decoders. readWav loads the whole file and parseWav walks its chunks, filling one Pcm; on any
// failure ok stays false and error says why. rmsDb and peakDb accept samples from here as well as
// those chunkSamples takes from a mixer chunk. openAudio has to succeed before a chunk is loaded,
// because it fixes the format that chunkSamples assumes.
struct Pcm {
  bool ok = false;
  std::string error;
  int format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<float> samples;  // interleaved, -1..1
  std::size_t fullScale = 0;   // samples at the 16-bit limits
  // The sample count covers all channels: 88200 samples in stereo at 44100 Hz are 1 s. The ok test
  // comes first because a failed read may leave channels and rate at 0.
  double seconds() const { return ok ? static_cast<double>(samples.size()) / channels / rate : 0; }
};

inline std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before the shift; as an int, 0x80 or more would shift into
  // the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline Pcm parseWav(const std::vector<std::uint8_t>& bytes) {
  Pcm pcm;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    pcm.error = "not RIFF/WAVE";
    return pcm;
  }
  // The RIFF size leaves out its own 8-byte header, so a file of 1044 bytes has to state 1036.
  if (le32(bytes.data() + 4) + 8 != bytes.size()) {
    pcm.error = "RIFF size does not match the file";
    return pcm;
  }
  bool haveFormat = false;
  // Each chunk begins with a 4-byte tag and a 4-byte size; fewer than 8 remaining bytes end the
  // walk.
  for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
    const std::uint8_t* chunk = bytes.data() + pos;
    std::size_t size = le32(chunk + 4);
    if (pos + 8 + size > bytes.size()) {
      pcm.error = "chunk runs past the end";
      return pcm;
    }
    // Requiring 16 bytes keeps the reads up to chunk + 23 inside the chunk. A shorter one is
    // passed over like an unknown chunk.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      pcm.format = le16(chunk + 8);
      pcm.channels = le16(chunk + 10);
      pcm.rate = static_cast<int>(le32(chunk + 12));
      pcm.bits = le16(chunk + 22);
      // Both fields follow from the others: 16-bit stereo at 44100 Hz needs a byte rate of 176400
      // and a block align of 4.
      if (le32(chunk + 16) != static_cast<std::uint32_t>(pcm.rate * pcm.channels * pcm.bits / 8) ||
          le16(chunk + 20) != pcm.channels * pcm.bits / 8) {
        pcm.error = "byte rate or block align disagree with the format";
        return pcm;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat || pcm.format != 1 || pcm.bits != 16 || pcm.channels < 1) {
        pcm.error = "data before a 16-bit PCM format chunk";
        return pcm;
      }
      // Two bytes per sample; an odd byte at the end is ignored.
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        auto s = static_cast<std::int16_t>(le16(chunk + 8 + i));
        // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1, so limits are counted on
        // the integers.
        if (s == 32767 || s == -32768) ++pcm.fullScale;
        pcm.samples.push_back(static_cast<float>(s / 32768.0));
      }
      pcm.ok = true;
      return pcm;
    }
    // Chunks are padded to even length and the size leaves the padding out: size 5 advances 8 + 5
    // + 1 = 14 bytes.
    pos += 8 + size + (size & 1);
  }
  pcm.error = "no data chunk";
  return pcm;
}

inline Pcm readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Pcm pcm;
    pcm.error = "cannot open " + path;
    return pcm;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseWav(bytes);
}

inline double rmsDb(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += static_cast<double>(x) * x;
  // 10 * log10 of the mean square equals 20 * log10 of the RMS. The floor of 1e-20 makes silence
  // -200 dB, the same as an empty list, instead of minus infinity.
  return s.empty() ? -200.0 : 10.0 * std::log10(std::max(sum / s.size(), 1e-20));
}

inline double peakDb(const std::vector<float>& s) {
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  // The floor gives -200 dB for silence and for an empty list.
  return 20.0 * std::log10(std::max(peak, 1e-10f));
}

// Opens SDL_mixer on the dummy driver once for the whole test program.
inline bool openAudio() {
  // A static initialiser runs once, so a failed attempt is remembered too and not repeated.
  static bool opened = [] {
    // Has to be set before the audio subsystem starts. The final 0 keeps a driver already chosen
    // in the environment.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    return Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  }();
  return opened;
}

// A chunk decoded by SDL_mixer, as floats in the device format (stereo 44.1 kHz).
inline std::vector<float> chunkSamples(const Mix_Chunk* chunk) {
  std::vector<float> out;
  const auto* data = reinterpret_cast<const std::int16_t*>(chunk->abuf);
  // alen counts bytes, two for each 16-bit sample; left and right alternate.
  for (Uint32 i = 0; i < chunk->alen / 2; ++i) out.push_back(static_cast<float>(data[i] / 32768.0));
  return out;
}

}  // namespace qi::test
