/*
 * Renders a Voice into mono samples. For each sample renderVoice works out the pitch, sums the
 * unison oscillators, filters the sum and applies the envelope. Oscillator and Filter carry state
 * from one sample to the next, so they must be called once a sample, in order, and belong to a
 * single rendering.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qi::levelgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double squared(double x) {
  return x * x;
}

// Smooths the corner of a step discontinuity at phase 0; `dt` is the phase step per sample.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// A state of 0 would stay 0 for good, so the Oscillator constructor replaces it with 1.
std::uint32_t xorshift(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Moves by equal ratios: halfway from 400 to 100 Hz is 200 Hz.
double sweep(double from, double to, double time, double t) {
  if (to <= 0 || from <= 0) return from;
  double x = time > 0 ? std::min(t / time, 1.0) : 1.0;
  return from * std::pow(to / from, x);
}

}  // namespace

double Adsr::level(double t, double gate) const {
  auto held = [this](double u) {
    if (u < 0) return 0.0;
    if (u < attack) return u / attack;
    u -= attack;
    if (u < decay) return sustain + (1.0 - sustain) * squared(1.0 - u / decay);
    return sustain;
  };
  if (t < gate) return held(t);
  // Release starts from the level actually reached, so a gate that ends in mid-attack causes no
  // jump.
  double start = held(gate);
  double u = t - gate;
  if (u >= release) return 0.0;
  return start * squared(1.0 - u / release);
}

Oscillator::Oscillator(Wave wave, double duty, double phase, std::uint32_t seed)
    : wave_(wave), duty_(std::clamp(duty, 0.02, 0.98)), phase_(phase), seed_(seed ? seed : 1) {
  held_ = static_cast<double>(xorshift(seed_)) / 2147483648.0 - 1.0;
}

double Oscillator::next(double freq) {
  // At most half a cycle a sample, so a single subtraction below is enough to wrap the phase.
  double dt = std::clamp(freq / kSampleRate, 0.0, 0.5);
  double out = 0;
  switch (wave_) {
    case Wave::Sine:
      out = std::sin(kTwoPi * phase_);
      break;
    case Wave::Saw:
      out = 2.0 * phase_ - 1.0 - polyBlep(phase_, dt);
      break;
    case Wave::Square: {
      out = phase_ < duty_ ? 1.0 : -1.0;
      out += polyBlep(phase_, dt);
      // Phase counted from the falling edge, so that this edge is smoothed like the rising one.
      double shifted = phase_ - duty_;
      if (shifted < 0) shifted += 1.0;
      out -= polyBlep(shifted, dt);
      out -= 2.0 * duty_ - 1.0;  // a narrow pulse sits off centre; keep it at zero mean
      break;
    }
    case Wave::Triangle:
      out = phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_;
      break;
    case Wave::Noise:
      out = held_;
      break;
  }
  phase_ += dt;
  if (phase_ >= 1.0) {
    phase_ -= 1.0;
    if (wave_ == Wave::Noise) held_ = static_cast<double>(xorshift(seed_)) / 2147483648.0 - 1.0;
  }
  // At the top rate the phase wraps only every second sample; this draws a new value on each.
  if (wave_ == Wave::Noise && dt >= 0.5) held_ = static_cast<double>(xorshift(seed_)) / 2147483648.0 - 1.0;
  return out;
}

Filter::Filter(FilterMode mode, double q) : mode_(mode), k_(1.0 / std::max(q, 0.1)) {}

double Filter::process(double x, double cutoffHz) {
  if (mode_ == FilterMode::None) return x;
  // tan() runs off towards infinity at half the sample rate, so the cutoff stops at 19845 Hz.
  double fc = std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate);
  // Saves the tan() while the cutoff stands still; the initial -1 forces the first computation.
  if (fc != lastCutoff_) {
    lastCutoff_ = fc;
    double g = std::tan(std::numbers::pi * fc / kSampleRate);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  double v3 = x - ic2_;
  double v1 = a1_ * ic1_ + a2_ * v3;
  double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  switch (mode_) {
    case FilterMode::LowPass:
      return v2;
    case FilterMode::BandPass:
      return v1;
    case FilterMode::HighPass:
      return x - k_ * v1 - v2;
    case FilterMode::None:
      break;
  }
  return x;
}

std::vector<float> renderVoice(const Voice& v) {
  // The small nudge keeps 0.3 s from rounding up to one frame more than 0.3 * 44100.
  auto frames = static_cast<std::size_t>(std::ceil((v.gate + v.env.release) * kSampleRate - 1e-6));
  std::vector<float> out(frames, 0.0f);

  int count = std::max(v.unison, 1);
  std::vector<Oscillator> oscs;
  std::vector<double> ratios;
  std::uint32_t seed = v.seed * 2654435761u + 12345u;
  for (int i = 0; i < count; ++i) {
    // Three voices with detune 20 sit at -10, 0 and +10 cents.
    double spread = count == 1 ? 0.0 : (static_cast<double>(i) / (count - 1) - 0.5) * v.detune;
    ratios.push_back(std::pow(2.0, spread / 1200.0));
    // Unison voices start at scattered phases so they beat instead of summing to one louder wave.
    double phase = count == 1 ? 0.0 : static_cast<double>(xorshift(seed) % 1000) / 1000.0;
    oscs.emplace_back(v.wave, v.duty, phase, xorshift(seed));
  }
  Filter filter(v.filter, v.q);
  double slideTime = v.slide > 0 ? v.slide : v.gate;
  // Scattered phases add up in power rather than amplitude, hence the square root.
  double norm = v.gain / std::sqrt(static_cast<double>(count));

  for (std::size_t n = 0; n < frames; ++n) {
    double t = static_cast<double>(n) / kSampleRate;
    double f = sweep(v.freq, v.freqTo, slideTime, t);
    if (!v.arp.empty()) {
      auto step = static_cast<std::size_t>(t / std::max(v.arpStep, 0.001));
      // With three offsets, step 3 returns to the first when looping and otherwise stays on the
      // last.
      step = v.arpLoop ? step % v.arp.size() : std::min(step, v.arp.size() - 1);
      f *= std::pow(2.0, v.arp[step] / 12.0);
    }
    if (v.vibratoDepth != 0) f *= std::pow(2.0, v.vibratoDepth * std::sin(kTwoPi * v.vibratoRate * t) / 12.0);
    double s = 0;
    for (int i = 0; i < count; ++i) s += oscs[i].next(f * ratios[i]);
    s = filter.process(s, sweep(v.cutoff, v.cutoffTo, v.filterSweep > 0 ? v.filterSweep : v.gate, t));
    out[n] = static_cast<float>(s * norm * v.env.level(t, v.gate));
  }
  return out;
}

double Echo::tail() const {
  if (!active()) return 0;
  double fb = std::clamp(feedback, 0.0, 0.95);
  if (fb <= 0.001) return time;
  // Counts the repeats until feedback has shrunk the level to 0.001: 0.5 needs about 10, so the
  // tail is about 11 delay times.
  return time * (1.0 + std::log(0.001) / std::log(fb));
}

double noteFrequency(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace qi::levelgen
