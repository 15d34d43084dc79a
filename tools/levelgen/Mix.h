// Mixing, mastering and file encoding of rendered sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Synth.h"

namespace qi::levelgen {

struct Loudness {
  double rmsDb = -18;  // target level over the whole sound, dBFS
  double peakDb = -6;  // limiter ceiling, dBFS
};

double rmsDb(const std::vector<float>& samples);
double peakDb(const std::vector<float>& samples);

// Adds `src` into `dst` from frame `start` on (mono source, `channels`-interleaved target, with
// per-channel gains). With `wrap` the part past the end comes round to the start, which is
// how a looped tune's last notes ring into its first bar.
void mixInto(std::vector<float>& dst, int channels, const std::vector<float>& src, std::size_t start,
             const std::vector<double>& channelGains, bool wrap);

// Echoes a mono signal in place; the buffer must already hold room for the tail.
void applyEcho(std::vector<float>& mono, const Echo& echo);

// Ping-pong echo of a mono send bus onto a stereo loop. It runs round the loop twice so the
// repeats at the start are the ones the end leaves ringing.
void addLoopedEcho(std::vector<float>& stereo, const std::vector<float>& send, const Echo& echo);

// Peak limiter with look-ahead, so the ceiling holds without clipping. `circular` treats the
// buffer as a loop so the gain at the seam matches on both sides.
void limit(std::vector<float>& interleaved, int channels, double ceilingDb, bool circular);

// Highpass at 10 Hz: offsets waste headroom and thump when a sound starts or stops.
void removeDc(std::vector<float>& interleaved, int channels, bool circular);

// Brings the sound to the target RMS, limiting peaks to the ceiling.
void master(std::vector<float>& interleaved, int channels, const Loudness& loudness, bool circular);

// 16-bit PCM RIFF/WAVE.
std::vector<std::uint8_t> encodeWav(const std::vector<float>& interleaved, int channels, int rate);

// MP3 through LAME, with the LAME info frame in front so decoders can drop the encoder's
// padding and the tune loops without a gap.
std::vector<std::uint8_t> encodeMp3(const std::vector<float>& interleaved, int channels, int rate, int kbps);

// Writes next to the target and renames, so a failed run never leaves a half file behind.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qi::levelgen
