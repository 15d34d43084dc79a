// The text recipe language shared by the effect files and the tune scores: one statement a line,
// words split on blanks, a word starting with '#' opens a comment, settings written key=value.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mix.h"
#include "Synth.h"

namespace qi::levelgen {

class RecipeError : public std::runtime_error {
 public:
  RecipeError(const std::string& file, int line, const std::string& message);
};

struct Line {
  int number = 0;
  std::vector<std::string> words;
};

std::vector<Line> splitLines(const std::string& text);

std::string readText(const std::string& path);

// Settings of one statement, checked off as they are used so misspelt keys are reported.
class Settings {
 public:
  Settings(const std::string& file, const Line& line, std::size_t firstWord);

  bool has(const std::string& key) const { return values_.count(key) != 0; }
  std::optional<std::string> take(const std::string& key);
  double number(const std::string& key, double fallback, double lo, double hi);
  std::vector<double> numbers(const std::string& key, char separator);
  // Errors out on any key nobody asked for.
  void finish() const;
  [[noreturn]] void fail(const std::string& message) const;

 private:
  std::string file_;
  int line_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> bare_;
};

// A voice from settings: the wave word (sine, square, saw, triangle, noise) and the keys
// duty gain len at freq to slide vib=rate:depth arp=a,b,c arpstep arploop unison detune
// env=a:d:s:r filter=lp|hp|bp cutoff cutoffto fsweep q.
Voice parseVoice(Settings& settings, std::uint32_t seed);

Loudness parseLoudness(Settings& settings, Loudness fallback);

Echo parseEcho(Settings& settings, const std::string& key, double timeUnit, Echo fallback);

// "A4", "C#5", "Bb2" to a MIDI note number; nullopt when the word is no note name.
std::optional<int> parseNote(const std::string& word);

// The six effects every level (and the menu's fallback set) carries.
inline const std::vector<std::string> kEffectNames = {"fire", "explosion", "fail", "win", "alien", "collect"};

struct EffectSet {
  std::map<std::string, std::vector<float>> sounds;  // mono, mastered
};

// Parses an effects file (statements: loudness, sound NAME [rms= peak= echo=t:fb:mix],
// layer WAVE key=value...) and renders each sound.
EffectSet renderEffects(const std::string& text, const std::string& fileName);

inline constexpr double kMinEffectSeconds = 0.1;
inline constexpr double kMaxEffectSeconds = 1.5;

}  // namespace qi::levelgen
