// The level generator's synthesiser and mastering pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Mix.h"
#include "Sounds.h"
#include "Synth.h"

namespace qi::levelgen {
namespace {

// Tests the synthesiser from its smallest parts up to encoded files: envelope, oscillator, filter,
// whole voices, mixing, limiting, mastering and the WAV and MP3 encoders. Most tests feed in a
// signal with a known answer, often from the sine helper, and measure level, length or pitch on
// what comes out. Pitch is found by counting rises through zero. Encoded bytes are decoded again
// by SDL or SDL_mixer, so the encoders are not judged by their own code.
std::vector<float> sine(double freq, double seconds, double amplitude) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kSampleRate));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * i / kSampleRate));
  return out;
}

// RMS from an index to the end, so a caller can skip the part where a filter is still settling;
// from has to be below the size.
double rms(const std::vector<float>& s, std::size_t from = 0) {
  double sum = 0;
  for (std::size_t i = from; i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(s.size() - from));
}

struct EnvelopeCase {
  // Seconds since note-on, the moment the note is let go, and the level due at t.
  double t, gate, expected;
};

TEST(Adsr, FollowsItsStages) {
  Adsr env{0.1, 0.2, 0.5, 0.4};
  // The release follows the square of the time left. Half-way through, 0.5 * 0.5^2 = 0.125. In the
  // last case 0.02 s of 0.4 s has passed, so 0.5 * 0.95^2 = 0.45125.
  const EnvelopeCase cases[] = {
      {0.0, 1.0, 0.0},                           // silent at note-on
      {0.05, 1.0, 0.5},                          // half-way up the attack
      {0.1, 1.0, 1.0},                           // top of the attack
      {0.3, 1.0, 0.5},                           // end of decay
      {0.8, 1.0, 0.5},                           // holding the sustain
      {1.2, 1.0, 0.125},                         // half-way through the release: a quarter of the curve left
      {1.4, 1.0, 0.0},                           // release over
      {5.0, 1.0, 0.0},   {0.07, 0.05, 0.45125},  // let go half-way up the attack: releases from 0.5
  };
  for (const auto& c : cases)
    EXPECT_NEAR(env.level(c.t, c.gate), c.expected, 1e-9) << "t=" << c.t << " gate=" << c.gate;
}

TEST(Adsr, ReleaseStartsWhereTheHeldLevelWas) {
  Adsr env{0.01, 0.3, 0.2, 0.1};
  // The gates end in the attack, at its top, twice in the decay and in the sustain. A jump in
  // level at any of them would be heard as a click.
  for (double gate : {0.005, 0.01, 0.1, 0.2, 0.5}) {
    EXPECT_NEAR(env.level(gate - 1e-9, gate), env.level(gate, gate), 1e-6) << "gate " << gate;
  }
}

class Waves : public testing::TestWithParam<Wave> {};

TEST_P(Waves, RunAtPitchCentredAndBounded) {
  // A pulse between -1 and 1 with duty 0.125 averages -0.75. Centring it lifts the high part to
  // 1.75, so the bound below leaves room well above 1.
  for (double duty : {0.5, 0.25, 0.125}) {
    Oscillator osc(GetParam(), duty, 0.0, 7);
    const double freq = 441.0;
    std::vector<float> s;
    // kSampleRate samples are one second, so the number of rises equals the frequency.
    for (int i = 0; i < kSampleRate; ++i) s.push_back(static_cast<float>(osc.next(freq)));
    double mean = 0;
    int rises = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      mean += s[i];
      EXPECT_LE(std::fabs(s[i]), 2.1f);
      // A rise goes from below zero to zero or above. The wave may start at any phase, so the
      // count can be off slightly at the ends.
      if (i > 0 && s[i - 1] < 0 && s[i] >= 0) ++rises;
    }
    EXPECT_NEAR(mean / s.size(), 0.0, 0.02) << "off-centre at duty " << duty;
    EXPECT_NEAR(rises, 441, 2) << "wrong pitch at duty " << duty;
  }
}

std::string waveName(const testing::TestParamInfo<Wave>& info) {
  // Indexed by the enumerator's value, so the order has to match Wave.
  const char* names[] = {"Sine", "Square", "Saw", "Triangle", "Noise"};
  return names[static_cast<int>(info.param)];
}

// Noise is left out because it has no pitch to count; it has its own test below.
INSTANTIATE_TEST_SUITE_P(Synth, Waves, testing::Values(Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle),
                         waveName);

TEST(Oscillator, NoiseIsCentredAndRateControlsItsGrain) {
  Oscillator white(Wave::Noise, 0.5, 0.0, 3), coarse(Wave::Noise, 0.5, 0.0, 3);
  int whiteChanges = 0, coarseChanges = 0;
  double mean = 0, prevW = white.next(kSampleRate), prevC = coarse.next(1000);
  // The argument of next sets how often noise draws a new value: at kSampleRate on practically
  // each sample, at 1000 about a thousand times in this second, with the value held in between.
  for (int i = 0; i < kSampleRate; ++i) {
    double w = white.next(kSampleRate), c = coarse.next(1000);
    mean += w;
    whiteChanges += w != prevW;
    coarseChanges += c != prevC;
    prevW = w;
    prevC = c;
  }
  EXPECT_NEAR(mean / kSampleRate, 0.0, 0.02);
  EXPECT_GT(whiteChanges, kSampleRate * 9 / 10);
  EXPECT_NEAR(coarseChanges, 1000, 20);
}

TEST(Filter, PassesAndStopsTheRightBands) {
  struct Case {
    FilterMode mode;
    double cutoff, freq, minGain, maxGain;
  };
  const Case cases[] = {
      {FilterMode::LowPass, 500, 100, 0.9, 1.1},    {FilterMode::LowPass, 500, 8000, 0.0, 0.01},
      {FilterMode::HighPass, 2000, 100, 0.0, 0.01}, {FilterMode::HighPass, 2000, 12000, 0.9, 1.1},
      {FilterMode::BandPass, 1000, 1000, 0.6, 1.1}, {FilterMode::BandPass, 1000, 80, 0.0, 0.15},
  };
  for (const auto& c : cases) {
    Filter filter(c.mode, 0.707);
    std::vector<float> in = sine(c.freq, 0.5, 0.5), out;
    for (float x : in) out.push_back(static_cast<float>(filter.process(x, c.cutoff)));
    // Only the second half is compared, so the filter's response to the sudden start of the tone
    // does not distort the gain.
    double gain = rms(out, in.size() / 2) / rms(in, in.size() / 2);
    EXPECT_GE(gain, c.minGain) << "cutoff " << c.cutoff << " at " << c.freq << " Hz";
    EXPECT_LE(gain, c.maxGain) << "cutoff " << c.cutoff << " at " << c.freq << " Hz";
  }
}

TEST(RenderVoice, LastsGatePlusReleaseAndStartsAndEndsSilent) {
  for (Wave wave : {Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle, Wave::Noise}) {
    Voice v;
    v.wave = wave;
    v.gate = 0.2;
    v.env = Adsr{0.01, 0.05, 0.6, 0.1};
    // Three detuned copies and a moving cutoff are switched on together, so length and silent ends
    // are checked with these features in use.
    v.unison = 3;
    v.detune = 10;
    v.filter = FilterMode::LowPass;
    v.cutoff = 3000;
    v.cutoffTo = 500;
    std::vector<float> s = renderVoice(v);
    // Gate 0.2 s plus release 0.1 s, to within one sample.
    EXPECT_NEAR(static_cast<double>(s.size()) / kSampleRate, 0.3, 1.0 / kSampleRate);
    // The attack starts from zero, so the first sample is exactly 0 whatever the wave.
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_LT(std::fabs(s.back()), 1e-3f);
    EXPECT_GT(rms(s), 0.05);
  }
}

TEST(RenderVoice, SlideAndArpeggioChangeThePitch) {
  auto risesIn = [](const std::vector<float>& s, double from, double to) {
    int rises = 0;
    // Starts one sample in, because each step looks back at s[i - 1].
    for (auto i = static_cast<std::size_t>(from * kSampleRate) + 1;
         i < static_cast<std::size_t>(to * kSampleRate); ++i)
      rises += s[i - 1] < 0 && s[i] >= 0;
    // Rises divided by the length of the window give the pitch in Hz.
    return rises / (to - from);
  };
  Voice slide;
  slide.wave = Wave::Sine;
  slide.freq = 800;
  slide.freqTo = 200;
  slide.gate = 1.0;
  slide.slide = 0.5;
  // Full sustain and a tiny attack and release keep the level steady, so only the pitch changes.
  slide.env = Adsr{0.001, 0, 1, 0.01};
  std::vector<float> s = renderVoice(slide);
  EXPECT_GT(risesIn(s, 0.0, 0.05), 700);
  // The slide ends at 0.5 s and the pitch then stays. In 0.3 s one rise more or less changes the
  // result by 3.3 Hz, hence the tolerance of 10.
  EXPECT_NEAR(risesIn(s, 0.6, 0.9), 200, 10);

  Voice arp = slide;
  // With freqTo at 0 the pitch does not slide, although the copied slide time is still set.
  arp.freqTo = 0;
  arp.freq = 300;
  // Offsets in semitones, each held for arpStep: 300 Hz in the first half second, then an octave
  // up at 600 Hz.
  arp.arp = {0, 12};
  arp.arpStep = 0.5;
  s = renderVoice(arp);
  EXPECT_NEAR(risesIn(s, 0.1, 0.4), 300, 10);
  EXPECT_NEAR(risesIn(s, 0.6, 0.9), 600, 10);
}

TEST(MixInto, WrapsPastTheEndWhenLooping) {
  std::vector<float> loop(10 * 2, 0.0f);
  std::vector<float> note = {1, 2, 3, 4};
  // A mono note of four frames goes in at frame 8 of 10, with one gain for each channel. Frame n
  // sits at index 2n, so the frames used are 8, 9, 0 and 1.
  mixInto(loop, 2, note, 8, {1.0, 0.5}, true);
  EXPECT_EQ(loop[16], 1.0f);
  EXPECT_EQ(loop[17], 0.5f);
  EXPECT_EQ(loop[18], 2.0f);
  EXPECT_EQ(loop[0], 3.0f);  // frame 10 comes round to frame 0
  EXPECT_EQ(loop[2], 4.0f);
  EXPECT_EQ(loop[3], 2.0f);

  std::vector<float> once(10, 0.0f);
  // Without looping, the two frames past the end are dropped, so the start stays untouched.
  mixInto(once, 1, note, 8, {1.0}, false);
  EXPECT_EQ(once[9], 2.0f);
  EXPECT_EQ(once[0], 0.0f);
}

TEST(Limit, HoldsTheCeilingWithoutFlatteningQuietParts) {
  std::vector<float> s = sine(200, 1.0, 0.2);
  for (std::size_t i = 20000; i < 20050; ++i) s[i] *= 4.5f;  // a burst up to 0.9
  std::vector<float> before = s;
  limit(s, 1, -6.0, false);
  // -6 dB is an amplitude of about 0.501, so the burst at 0.9 has to be turned down while the 0.2
  // tone fits.
  double ceiling = std::pow(10.0, -6.0 / 20.0);
  for (float x : s) EXPECT_LE(std::fabs(x), ceiling + 1e-6);
  // Half a second after the burst the gain has recovered.
  for (std::size_t i = 40000; i < 40100; ++i) EXPECT_NEAR(s[i], before[i], 1e-3);
  // Before the look-ahead window, nothing has changed.
  for (std::size_t i = 0; i < 19000; ++i) ASSERT_EQ(s[i], before[i]);
}

TEST(Limit, OnALoopTheGainMeetsItselfAtTheSeam) {
  // A burst right at the start must already be ducked at the end of the loop.
  std::vector<float> s = sine(441, 0.5, 0.2);
  for (std::size_t i = 0; i < 40; ++i) s[i] *= 4.5f;
  std::vector<float> before = s;
  limit(s, 1, -6.0, true);
  std::size_t last = s.size() - 1;
  // The last sample is not zero, so after divided by before is the gain at that point; below 1,
  // the limiter has looked ahead across the seam.
  EXPECT_LT(s[last] / before[last] * 1.0, 1.0);
  for (float x : s) EXPECT_LE(std::fabs(x), std::pow(10.0, -6.0 / 20.0) + 1e-6);
}

TEST(Master, ReachesTheTargetLevelUnderTheCeiling) {
  // The inputs need a large boost, a moderate cut and a large cut: at amplitude 2.0 the tone lies
  // near +3 dB, about 21 dB above the target.
  for (double amplitude : {0.01, 0.3, 2.0}) {
    std::vector<float> s = sine(330, 1.0, amplitude);
    master(s, 1, Loudness{-18, -6}, false);
    EXPECT_NEAR(rmsDb(s), -18.0, 0.3) << "from amplitude " << amplitude;
    EXPECT_LE(peakDb(s), -6.0 + 1e-3);
  }
}

TEST(Master, RemovesAnOffset) {
  std::vector<float> s = sine(330, 1.0, 0.3);
  for (float& x : s) x += 0.2f;
  master(s, 1, Loudness{-18, -6}, false);
  double mean = 0;
  // Only the second half is averaged, which gives the removal of the offset time to settle.
  for (std::size_t i = s.size() / 2; i < s.size(); ++i) mean += s[i];
  EXPECT_NEAR(mean / (s.size() / 2), 0.0, 0.002);
}

TEST(EncodeWav, RoundTripsThroughSdl) {
  std::vector<float> stereo;
  for (int i = 0; i < 1000; ++i) {
    stereo.push_back(static_cast<float>(std::sin(i * 0.05) * 0.8));
    // The ramp runs from -1.5 to about 1.5. Wrapping would show as a value of the opposite sign.
    stereo.push_back(static_cast<float>(-1.5 + i * 0.003));  // runs past both limits: clamps, never wraps
  }
  std::vector<std::uint8_t> bytes = encodeWav(stereo, 2, 22050);
  SDL_AudioSpec format;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 tells SDL to close the memory stream itself. The stream only points at bytes, which has
  // to stay alive during the call.
  ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &format,
                           &buffer, &length),
            nullptr)
      << SDL_GetError();
  // Takes ownership at once, so the buffer is freed even when an assertion below leaves the test
  // early.
  std::unique_ptr<Uint8, void (*)(Uint8*)> owned(buffer, SDL_FreeWAV);
  EXPECT_EQ(format.freq, 22050);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.format, AUDIO_S16LSB);
  // The length is in bytes, two for each 16-bit sample, and the comparison loop relies on it.
  ASSERT_EQ(length, stereo.size() * 2);
  const auto* pcm = reinterpret_cast<const std::int16_t*>(buffer);
  for (std::size_t i = 0; i < stereo.size(); ++i) {
    // The expected scale is 32767, so -1 maps to -32767. A tolerance of 1 allows either rounding
    // or truncation.
    double expected = std::clamp(static_cast<double>(stereo[i]), -1.0, 1.0) * 32767.0;
    ASSERT_NEAR(pcm[i], expected, 1.0) << "sample " << i;
  }
}

TEST(EncodeMp3, DecodesBackToTheSameLengthAndLevel) {
  ASSERT_TRUE(qi::test::openAudio()) << Mix_GetError();
  std::vector<float> stereo;
  for (float x : sine(440, 2.0, 0.25)) {
    stereo.push_back(x);
    // The right channel has half the level, so the two channels are not identical.
    stereo.push_back(x * 0.5f);
  }
  std::vector<std::uint8_t> mp3 = encodeMp3(stereo, 2, kSampleRate, 160);
  ASSERT_GT(mp3.size(), 1000u);
  std::unique_ptr<Mix_Chunk, void (*)(Mix_Chunk*)> chunk(
      Mix_LoadWAV_RW(SDL_RWFromConstMem(mp3.data(), static_cast<int>(mp3.size())), 1), Mix_FreeChunk);
  ASSERT_NE(chunk, nullptr) << Mix_GetError();
  std::vector<float> decoded = qi::test::chunkSamples(chunk.get());
  // The tolerance of 0.01 s is shorter than one MP3 frame, about 0.026 s, so the padding added by
  // encoding has to be trimmed for this to pass.
  EXPECT_NEAR(static_cast<double>(decoded.size()) / 2 / kSampleRate, 2.0, 0.01);
  EXPECT_NEAR(qi::test::rmsDb(decoded), rmsDb(stereo), 0.5);
}

}  // namespace
}  // namespace qi::levelgen
