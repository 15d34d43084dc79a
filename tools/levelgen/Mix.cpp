/*
 * Turns float sample buffers into levelled sound and then into file bytes. Mono sources are summed
 * into an interleaved buffer, echo is added, and mastering removes any offset, scales to a target
 * RMS and limits the peaks. The encoders then clamp to 16 bits and return a byte vector, which is
 * written through a temporary file. Nothing is shared between calls: delay, filter and gain state
 * live on the stack. For loops, the stateful stages run an extra lap first, so that their state at
 * the first frame already follows from the last.
 */
#include "Mix.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qi::levelgen {

namespace {

// Amplitude ratio, not power, hence the 20: -6 dB gives about 0.501 and 0 dB gives 1.
double fromDb(double db) {
  return std::pow(10.0, db / 20.0);
}

// Silence has no finite level, so it is reported as -200 dB, which keeps infinities out of later
// sums.
double toDb(double amplitude) {
  return amplitude > 0 ? 20.0 * std::log10(amplitude) : -200.0;
}

// Ring buffer delay with a whole number of samples.
class Delay {
 public:
  // At least one slot, so read never meets an empty buffer and the modulo in write never divides
  // by zero. Callers read before they write: the current slot then holds the sample from exactly
  // one buffer length ago.
  explicit Delay(std::size_t length) : buffer_(std::max<std::size_t>(length, 1), 0.0f) {}
  float read() const { return buffer_[pos_]; }
  void write(float x) {
    buffer_[pos_] = x;
    pos_ = (pos_ + 1) % buffer_.size();
  }

 private:
  std::vector<float> buffer_;
  std::size_t pos_ = 0;
};

// One-pole lowpass that darkens each repeat a little more.
class Damp {
 public:
  // The coefficient nears 1 as the cutoff rises, letting the signal through almost unchanged; a
  // low cutoff gives a small step per sample and a darker sound.
  explicit Damp(double cutoff) : a_(1.0 - std::exp(-2.0 * 3.141592653589793 * cutoff / kSampleRate)) {}
  float process(float x) {
    z_ += a_ * (x - z_);
    return static_cast<float>(z_);
  }

 private:
  double a_;
  double z_ = 0;
};

// Low byte first, as RIFF wants: 0x1234 is stored as 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Clamping comes before the cast, since a value beyond the range of short would not convert to a
// usable sample. Scaling by 32767 keeps both signs symmetric: -1.0 becomes -32767 and 0.5 rounds
// to 16384.
std::vector<short> toPcm16(const std::vector<float>& samples) {
  std::vector<short> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double s = std::clamp(static_cast<double>(samples[i]), -1.0, 1.0);
    pcm[i] = static_cast<short>(std::lround(s * 32767.0));
  }
  return pcm;
}

}  // namespace

// Interleaved channels are pooled into one figure, so a stereo sound with one silent side reads
// about 3 dB lower than its loud side.
double rmsDb(const std::vector<float>& samples) {
  if (samples.empty()) return -200.0;
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return toDb(std::sqrt(sum / static_cast<double>(samples.size())));
}

double peakDb(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return toDb(peak);
}

// The gain list needs at least one entry per channel. With 10 frames, start 8 and a source of 4,
// wrapping fills frames 8, 9, 0 and 1; without it the last two are dropped. The modulo also copes
// with a source longer than the whole loop.
void mixInto(std::vector<float>& dst, int channels, const std::vector<float>& src, std::size_t start,
             const std::vector<double>& channelGains, bool wrap) {
  std::size_t frames = dst.size() / static_cast<std::size_t>(channels);
  if (frames == 0) return;
  for (std::size_t i = 0; i < src.size(); ++i) {
    std::size_t frame = start + i;
    if (frame >= frames) {
      if (!wrap) break;
      frame %= frames;
    }
    for (int c = 0; c < channels; ++c) {
      dst[frame * channels + c] += static_cast<float>(src[i] * channelGains[static_cast<std::size_t>(c)]);
    }
  }
}

void applyEcho(std::vector<float>& mono, const Echo& echo) {
  if (!echo.active()) return;
  Delay delay(static_cast<std::size_t>(echo.time * kSampleRate));
  Damp damp(echo.tone);
  double fb = std::clamp(echo.feedback, 0.0, 0.95);
  for (float& s : mono) {
    float wet = delay.read();
    // The dry sample must enter the delay before the wet part is added to it, or the echo would
    // feed itself twice. The damping sits in the feedback path, so the first repeat is undamped.
    // Feedback 0.5 with mix 0.4 gives repeats of 0.4, 0.2 and 0.1 before damping.
    delay.write(s + static_cast<float>(fb) * damp.process(wet));
    s += static_cast<float>(echo.mix) * wet;
  }
}

// The stereo buffer must hold two samples for each send sample.
void addLoopedEcho(std::vector<float>& stereo, const std::vector<float>& send, const Echo& echo) {
  if (!echo.active() || send.empty()) return;
  auto length = static_cast<std::size_t>(echo.time * kSampleRate);
  Delay left(length), right(length);
  Damp dampLeft(echo.tone), dampRight(echo.tone);
  double fb = std::clamp(echo.feedback, 0.0, 0.95);
  std::size_t frames = send.size();
  for (int lap = 0; lap < 2; ++lap) {
    for (std::size_t i = 0; i < frames; ++i) {
      float l = left.read();
      float r = right.read();
      // The send feeds the left line only and each line feeds the other, so repeats alternate:
      // left after one echo time, right after two.
      left.write(send[i] + static_cast<float>(fb) * dampRight.process(r));
      right.write(static_cast<float>(fb) * dampLeft.process(l));
      if (lap == 1) {
        stereo[2 * i] += static_cast<float>(echo.mix) * l;
        stereo[2 * i + 1] += static_cast<float>(echo.mix) * r;
      }
    }
  }
}

// Works in three passes: the gain each frame needs, the lowest need within the look-ahead, then a
// smoothed gain. One gain serves all channels of a frame, so the stereo image does not shift.
void limit(std::vector<float>& interleaved, int channels, double ceilingDb, bool circular) {
  auto ch = static_cast<std::size_t>(channels);
  std::size_t frames = interleaved.size() / ch;
  if (frames == 0) return;
  double ceiling = fromDb(ceilingDb);
  const std::size_t lookahead = kSampleRate / 500;  // 2 ms
  const double release = 1.0 - std::exp(-1.0 / (0.08 * kSampleRate));

  // On a loop the gain is worked out over two laps and the second lap kept.
  std::size_t laps = circular ? 2 : 1;
  // The extra frames let the window look past the last frame. On a loop they hold the start of the
  // next lap; otherwise they keep a need of 1.
  std::size_t total = frames * laps + lookahead;
  std::vector<double> need(total, 1.0);
  for (std::size_t n = 0; n < total; ++n) {
    if (!circular && n >= frames) break;
    std::size_t f = n % frames;
    double peak = 0;
    for (std::size_t c = 0; c < ch; ++c)
      peak = std::max(peak, static_cast<double>(std::fabs(interleaved[f * ch + c])));
    // With a ceiling of 0.5, a peak of 0.8 needs a gain of 0.625.
    need[n] = peak > ceiling ? ceiling / peak : 1.0;
  }
  // Minimum over [n, n + lookahead], then a box average over the previous lookahead frames:
  // every window averaged at a peak contains that peak, so the gain there is low enough.
  std::vector<double> ahead(total, 1.0);
  std::deque<std::size_t> window;
  // Walking backwards, the deque holds indices whose needs increase from front to back, so the
  // front is the window minimum. Each index enters and leaves at most once, which keeps the pass
  // linear.
  for (std::size_t n = total; n-- > 0;) {
    while (!window.empty() && need[window.back()] >= need[n]) window.pop_back();
    window.push_back(n);
    while (window.front() > n + lookahead) window.pop_front();
    ahead[n] = need[window.front()];
  }
  std::vector<double> gain(total, 1.0);
  double sum = 0;
  double smooth = 1.0;
  for (std::size_t n = 0; n < total; ++n) {
    sum += ahead[n];
    if (n >= lookahead) sum -= ahead[n - lookahead];
    // The first frames divide by how many values were summed so far, so the gain does not start
    // too low.
    double boxed = sum / static_cast<double>(std::min(n + 1, lookahead));
    // Drops follow the average at once, while recovery creeps up with an 80 ms time constant. The
    // result never exceeds the average, so the ceiling still holds.
    smooth = boxed < smooth ? boxed : smooth + (boxed - smooth) * release;
    gain[n] = smooth;
  }
  std::size_t offset = circular ? frames : 0;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < ch; ++c) {
      float& s = interleaved[f * ch + c];
      // The gain already meets the ceiling; the clamp catches rounding left by the running sum.
      s = static_cast<float>(std::clamp(s * gain[f + offset], -ceiling, ceiling));
    }
  }
}

void removeDc(std::vector<float>& interleaved, int channels, bool circular) {
  auto ch = static_cast<std::size_t>(channels);
  std::size_t frames = interleaved.size() / ch;
  const double r = 1.0 - 2.0 * 3.141592653589793 * 10.0 / kSampleRate;  // 10 Hz
  for (std::size_t c = 0; c < ch; ++c) {
    double x1 = 0, y1 = 0;
    // Lap 0 runs for loops only and writes nothing. It just settles the filter, so the writing lap
    // starts with the state the loop's end leaves behind.
    for (int lap = circular ? 0 : 1; lap < 2; ++lap) {
      for (std::size_t f = 0; f < frames; ++f) {
        double x = interleaved[f * ch + c];
        double y = x - x1 + r * y1;
        x1 = x;
        y1 = y;
        if (lap == 1) interleaved[f * ch + c] = static_cast<float>(y);
      }
    }
  }
}

// The offset goes first because it would count towards the RMS. Each round ends with the limiter,
// so the ceiling wins when both targets cannot be met. A sound at -18 dB with a target of -12 is
// first scaled by about 2.
void master(std::vector<float>& interleaved, int channels, const Loudness& loudness, bool circular) {
  removeDc(interleaved, channels, circular);
  double target = fromDb(loudness.rmsDb);
  // Limiting takes a little level off each pass; a few rounds settle on the target.
  for (int round = 0; round < 4; ++round) {
    double current = fromDb(rmsDb(interleaved));
    if (current <= 0) return;
    double gain = target / current;
    for (float& s : interleaved) s = static_cast<float>(s * gain);
    limit(interleaved, channels, loudness.peakDb, circular);
  }
}

std::vector<std::uint8_t> encodeWav(const std::vector<float>& interleaved, int channels, int rate) {
  std::vector<short> pcm = toPcm16(interleaved);
  auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts everything after the first 8 bytes: 100 stereo frames make 400 data bytes, so 436 is
  // stored here.
  put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, static_cast<std::uint32_t>(channels));
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate * channels * 2));
  put16(out, static_cast<std::uint32_t>(channels * 2));
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  for (short s : pcm) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

// The deleter closes the encoder on each throw below. Settings must be in place before
// lame_init_params, which checks and applies them.
std::vector<std::uint8_t> encodeMp3(const std::vector<float>& interleaved, int channels, int rate, int kbps) {
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
  if (!lame) throw std::runtime_error("LAME did not start");
  lame_set_in_samplerate(lame.get(), rate);
  lame_set_out_samplerate(lame.get(), rate);
  lame_set_num_channels(lame.get(), channels);
  lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame.get(), kbps);
  lame_set_quality(lame.get(), 5);
  lame_set_bWriteVbrTag(lame.get(), 1);
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("LAME rejected the encoder settings");

  std::vector<short> pcm = toPcm16(interleaved);
  const int chunk = 8192;
  // LAME's stated worst case for one call, 1.25 bytes per sample plus 7200: 17440 bytes here.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(1.25 * chunk + 7200));
  std::vector<std::uint8_t> out;
  std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
  for (std::size_t pos = 0; pos < frames; pos += chunk) {
    int n = static_cast<int>(std::min<std::size_t>(chunk, frames - pos));
    short* data = pcm.data() + pos * static_cast<std::size_t>(channels);
    // The interleaved call expects two channels, so mono goes through the planar one with the same
    // pointer for both sides. The count n is per channel.
    int written = channels == 1 ? lame_encode_buffer(lame.get(), data, data, n, buffer.data(),
                                                     static_cast<int>(buffer.size()))
                                : lame_encode_buffer_interleaved(lame.get(), data, n, buffer.data(),
                                                                 static_cast<int>(buffer.size()));
    if (written < 0) throw std::runtime_error("LAME failed while encoding");
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  int written = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) throw std::runtime_error("LAME failed while flushing");
  out.insert(out.end(), buffer.begin(), buffer.begin() + written);

  // The stream opens with a placeholder frame; the info frame goes in its place.
  std::size_t tagSize = lame_get_lametag_frame(lame.get(), buffer.data(), buffer.size());
  // When the buffer is too small, LAME returns the size it needs and copies nothing, so this must
  // be checked before the copy.
  if (tagSize > buffer.size()) throw std::runtime_error("LAME info frame too large");
  if (tagSize > 0 && tagSize <= out.size()) std::copy_n(buffer.begin(), tagSize, out.begin());
  return out;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::filesystem::path temp = target;
  temp += ".part";
  {
    // The inner scope closes the stream, and so flushes it, before the rename. The temporary file
    // sits beside the target, so the rename stays within one directory.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, target);
}

}  // namespace qi::levelgen
