// Small synthesiser: oscillators, envelopes and filters behind one voice description that
// serves instrument notes, drum hits and sound-effect layers alike.
#pragma once

#include <cstdint>
#include <vector>

namespace qi::levelgen {

inline constexpr int kSampleRate = 44100;

enum class Wave { Sine, Square, Saw, Triangle, Noise };
enum class FilterMode { None, LowPass, HighPass, BandPass };

// Times in seconds, sustain as a level 0..1. Decay and release are curved (quadratic) so they
// sound natural yet still end exactly at zero, which keeps note ends click-free.
struct Adsr {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.1;

  // Level `t` seconds after note-on for a note held `gate` seconds.
  double level(double t, double gate) const;
};

// Band-limited (polyBLEP) square and saw keep high notes free of aliasing whine. Noise is
// sample-and-hold at `freq`, so a falling rate gives the crunchy retro explosion.
class Oscillator {
 public:
  Oscillator(Wave wave, double duty, double phase, std::uint32_t seed);
  double next(double freq);

 private:
  Wave wave_;
  double duty_;
  double phase_;
  std::uint32_t seed_;
  double held_ = 0;
};

// Topology-preserving state-variable filter: stays stable while the cutoff sweeps every sample.
class Filter {
 public:
  Filter(FilterMode mode, double q);
  double process(double x, double cutoffHz);

 private:
  FilterMode mode_;
  double k_;
  double lastCutoff_ = -1;
  double a1_ = 0, a2_ = 0, a3_ = 0;
  double ic1_ = 0, ic2_ = 0;
};

struct Voice {
  Wave wave = Wave::Square;
  double duty = 0.5;
  double gain = 1.0;
  Adsr env;
  double gate = 0.1;  // seconds held before release
  double at = 0;      // start offset inside a multi-layer sound

  double freq = 440;  // Hz; for noise the sample-and-hold rate
  double freqTo = 0;  // end of a pitch slide, 0 = no slide
  double slide = 0;   // slide time, 0 = the whole held time
  double vibratoRate = 0;
  double vibratoDepth = 0;  // semitones
  std::vector<double> arp;  // semitone offsets stepped through
  double arpStep = 0.06;
  bool arpLoop = false;

  int unison = 1;
  double detune = 0;  // cents between the outermost unison voices

  FilterMode filter = FilterMode::None;
  double cutoff = 20000;
  double cutoffTo = 0;  // end of a cutoff sweep, 0 = fixed
  double filterSweep = 0;
  double q = 0.707;

  std::uint32_t seed = 1;

  double length() const { return at + gate + env.release; }
};

// Mono samples of one voice, gate + release seconds long (the `at` offset is the caller's).
std::vector<float> renderVoice(const Voice& v);

// Feedback delay with a darkening lowpass in the loop.
struct Echo {
  double time = 0;      // seconds
  double feedback = 0;  // 0..0.95
  double mix = 0;
  double tone = 5000;  // Hz
  bool active() const { return time > 0 && mix > 0; }
  // Seconds until the repeats have fallen 60 dB.
  double tail() const;
};

double noteFrequency(int midi);

}  // namespace qi::levelgen
