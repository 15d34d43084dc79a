/*
 * Parses line-based recipe text into settings, voices, echoes and loudness, and renders the effect
 * sounds from it. Text is split into numbered lines of words; a Settings object then holds one
 * line's words, and each parser takes out those it knows. Whatever is left when finish is called
 * is an error, which is how misspelt settings are caught. Faults in a recipe are thrown as
 * RecipeError with file and line. Effects are parsed completely before the first is rendered, then
 * mixed, echoed, trimmed and mastered one by one.
 */
#include "Recipe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qi::levelgen {

namespace {

std::string describe(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

// getline drops an empty last field, so it is added back: \"1:2:\" gives three parts, and the
// empty one is later refused as a number. Empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// stod stops at the first character it cannot use, so the length check refuses \"12x\". It also
// accepts inf and nan, which the finite test turns away.
std::optional<double> toNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// 32-bit FNV-1a, whose result is fixed by the bytes alone, unlike std::hash, which may differ
// between libraries. Seeds derived from it therefore stay the same from build to build.
std::uint32_t hashName(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

RecipeError::RecipeError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(describe(file, line, message)) {}

std::vector<Line> splitLines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines are counted too, so errors point at the line seen in an editor.
    ++number;
    // '#' opens a comment only at the start of a word, so sharps like C#5 stay notes.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
        raw.erase(i);
        break;
      }
    }
    // Extraction skips all white space, including the carriage return that a binary read leaves at
    // the end of a Windows line.
    std::istringstream words(raw);
    Line line{number, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Words before firstWord are the statement itself and are skipped. Only the first '=' splits, so a
// value may contain another one.
Settings::Settings(const std::string& file, const Line& line, std::size_t firstWord)
    : file_(file), line_(line.number) {
  for (std::size_t i = firstWord; i < line.words.size(); ++i) {
    const std::string& w = line.words[i];
    auto eq = w.find('=');
    if (eq == std::string::npos) {
      bare_.push_back(w);
      continue;
    }
    std::string key = w.substr(0, eq);
    if (key.empty()) fail("setting without a name: " + w);
    if (!values_.emplace(key, w.substr(eq + 1)).second) fail("'" + key + "' given twice");
  }
}

// Taking removes the entry, so a second take of the same key finds nothing. A bare word yields an
// empty string, which a numeric setting then refuses: \"freq\" without a value is an error, not
// the default.
std::optional<std::string> Settings::take(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    // Bare words are flags and wave names: taking one by its name consumes it.
    auto bare = std::find(bare_.begin(), bare_.end(), key);
    if (bare == bare_.end()) return std::nullopt;
    bare_.erase(bare);
    return std::string();
  }
  std::string value = it->second;
  values_.erase(it);
  return value;
}

// Both limits are inclusive. The fallback is returned unchecked, so a default may lie outside the
// range allowed in a recipe.
double Settings::number(const std::string& key, double fallback, double lo, double hi) {
  auto text = take(key);
  if (!text) return fallback;
  auto v = toNumber(*text);
  if (!v) fail("'" + key + "' needs a number, got '" + *text + "'");
  if (*v < lo || *v > hi) {
    std::ostringstream msg;
    msg << "'" << key << "' must lie in " << lo << ".." << hi << ", got " << *v;
    fail(msg.str());
  }
  return *v;
}

// A missing key gives an empty list rather than an error; callers that need a fixed count ask has
// first.
std::vector<double> Settings::numbers(const std::string& key, char separator) {
  auto text = take(key);
  if (!text) return {};
  std::vector<double> out;
  for (const std::string& part : split(*text, separator)) {
    auto v = toNumber(part);
    if (!v) fail("'" + key + "' needs numbers separated by '" + separator + "', got '" + *text + "'");
    out.push_back(*v);
  }
  return out;
}

// Call this after the last take, since anything still held counts as unknown.
void Settings::finish() const {
  if (!bare_.empty()) fail("unknown word '" + bare_.front() + "'");
  if (!values_.empty()) fail("unknown setting '" + values_.begin()->first + "'");
}

// Always throws, and the parsers rely on it: they go on to use a value right after the check
// without returning.
void Settings::fail(const std::string& message) const {
  throw RecipeError(file_, line_, message);
}

Voice parseVoice(Settings& s, std::uint32_t seed) {
  Voice v;
  v.seed = seed;
  static const std::pair<const char*, Wave> waves[] = {{"sine", Wave::Sine},
                                                       {"square", Wave::Square},
                                                       {"saw", Wave::Saw},
                                                       {"triangle", Wave::Triangle},
                                                       {"noise", Wave::Noise}};
  // Each name is tried even after a match, so that two waves on one line are counted and reported.
  // With none named, the default of Voice stays.
  int found = 0;
  for (const auto& [name, wave] : waves) {
    if (s.take(name)) {
      v.wave = wave;
      ++found;
    }
  }
  if (found > 1) s.fail("more than one wave named");
  // Set before freq is read below, so that this is only the default for noise and an explicit freq
  // still wins.
  if (v.wave == Wave::Noise) v.freq = kSampleRate / 2.0;

  v.duty = s.number("duty", v.duty, 0.02, 0.98);
  v.gain = s.number("gain", v.gain, 0, 4);
  v.gate = s.number("len", v.gate, 0, 60);
  v.at = s.number("at", v.at, 0, 60);
  v.freq = s.number("freq", v.freq, 1, kSampleRate / 2.0);
  v.freqTo = s.number("to", v.freqTo, 1, kSampleRate / 2.0);
  v.slide = s.number("slide", v.slide, 0, 60);
  if (s.has("vib")) {
    auto vib = s.numbers("vib", ':');
    if (vib.size() != 2 || vib[0] < 0 || vib[0] > 100 || vib[1] < 0 || vib[1] > 24)
      s.fail("vib needs rate:depth (Hz:semitones)");
    v.vibratoRate = vib[0];
    v.vibratoDepth = vib[1];
  }
  v.arp = s.numbers("arp", ',');
  if (std::any_of(v.arp.begin(), v.arp.end(), [](double x) { return std::fabs(x) > 48; }))
    s.fail("arp steps are semitones within four octaves");
  v.arpStep = s.number("arpstep", v.arpStep, 0.005, 10);
  v.arpLoop = s.take("arploop").has_value();
  // The cast drops any fraction: 2.7 gives 2 voices.
  v.unison = static_cast<int>(s.number("unison", v.unison, 1, 8));
  v.detune = s.number("detune", v.detune, 0, 100);
  if (s.has("env")) {
    auto env = s.numbers("env", ':');
    if (env.size() != 4 || env[0] < 0 || env[1] < 0 || env[2] < 0 || env[2] > 1 || env[3] < 0)
      s.fail("env needs attack:decay:sustain:release (seconds, level 0..1)");
    v.env = Adsr{env[0], env[1], env[2], env[3]};
  }
  if (auto filter = s.take("filter")) {
    if (*filter == "lp")
      v.filter = FilterMode::LowPass;
    else if (*filter == "hp")
      v.filter = FilterMode::HighPass;
    else if (*filter == "bp")
      v.filter = FilterMode::BandPass;
    else
      s.fail("filter is lp, hp or bp, got '" + *filter + "'");
  }
  v.cutoff = s.number("cutoff", v.cutoff, 10, kSampleRate / 2.0);
  v.cutoffTo = s.number("cutoffto", v.cutoffTo, 10, kSampleRate / 2.0);
  v.filterSweep = s.number("fsweep", v.filterSweep, 0, 60);
  v.q = s.number("q", v.q, 0.1, 20);
  return v;
}

// The check covers the combined result, so a line that gives only one value can clash with the
// fallback: peak=-15 over a default rms of -12 is refused.
Loudness parseLoudness(Settings& s, Loudness fallback) {
  Loudness l;
  l.rmsDb = s.number("rms", fallback.rmsDb, -60, 0);
  l.peakDb = s.number("peak", fallback.peakDb, -40, 0);
  if (l.rmsDb > l.peakDb) s.fail("rms must lie below peak");
  return l;
}

// A given echo replaces the fallback as a whole: an omitted tone comes from Echo's own default,
// not from the fallback. Only the time is scaled, so 0.75 with a unit of 0.5 s gives 0.375 s.
Echo parseEcho(Settings& s, const std::string& key, double timeUnit, Echo fallback) {
  if (!s.has(key)) return fallback;
  auto parts = s.numbers(key, ':');
  if (parts.size() < 3 || parts.size() > 4) s.fail(key + " needs time:feedback:mix[:tone]");
  Echo e;
  e.time = parts[0] * timeUnit;
  e.feedback = parts[1];
  e.mix = parts[2];
  if (parts.size() == 4) e.tone = parts[3];
  if (e.time <= 0 || e.time > 2 || e.feedback < 0 || e.feedback > 0.95 || e.mix < 0 || e.mix > 1 ||
      e.tone < 100)
    s.fail(key + " out of range (time up to 2 s, feedback 0..0.95, mix 0..1, tone from 100 Hz)");
  return e;
}

// Gives a note number with C4 at 60: A4 is 5 * 12 + 9 = 69. An accidental may leave the octave, so
// Cb4 is 59, the same as B3. The octave is one digit, and lower-case letters are refused.
std::optional<int> parseNote(const std::string& word) {
  static const int letters[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (word.size() < 2) return std::nullopt;
  char letter = word[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int pc = letters[letter - 'A'];
  std::size_t i = 1;
  if (word[i] == '#') {
    ++pc;
    ++i;
  } else if (word[i] == 'b') {
    --pc;
    ++i;
  }
  if (i + 1 != word.size() || !std::isdigit(static_cast<unsigned char>(word[i]))) return std::nullopt;
  int octave = word[i] - '0';
  return (octave + 1) * 12 + pc;
}

EffectSet renderEffects(const std::string& text, const std::string& fileName) {
  struct Pending {
    std::string name;
    int line = 0;
    Loudness loudness;
    Echo echo;
    std::vector<Voice> layers;
  };
  Loudness defaults{-12, -1};
  std::vector<Pending> pending;
  for (const Line& line : splitLines(text)) {
    const std::string& head = line.words[0];
    Settings s(fileName, line, 1);
    if (head == "loudness") {
      // Sounds copy the defaults when they are declared, so a later change would reach only some
      // of them.
      if (!pending.empty()) s.fail("loudness goes before the first sound");
      defaults = parseLoudness(s, defaults);
    } else if (head == "sound") {
      if (line.words.size() < 2 || line.words[1].find('=') != std::string::npos) s.fail("sound needs a name");
      Settings rest(fileName, line, 2);
      Pending p;
      p.name = line.words[1];
      p.line = line.number;
      if (std::find(kEffectNames.begin(), kEffectNames.end(), p.name) == kEffectNames.end())
        s.fail("no effect is called '" + p.name + "'");
      for (const Pending& other : pending) {
        if (other.name == p.name) s.fail("sound '" + p.name + "' defined twice");
      }
      p.loudness = parseLoudness(rest, defaults);
      p.echo = parseEcho(rest, "echo", 1.0, Echo{});
      rest.finish();
      pending.push_back(std::move(p));
      // Skips s.finish(), because s still holds the sound's name and settings and would reject
      // them; rest has been checked instead.
      continue;
    } else if (head == "layer") {
      if (pending.empty()) s.fail("layer before any sound");
      Pending& p = pending.back();
      // Adding the layer index gives layers of one sound different seeds, while moving the sound
      // within the file changes nothing.
      p.layers.push_back(parseVoice(s, hashName(p.name) + static_cast<std::uint32_t>(p.layers.size())));
    } else {
      s.fail("unknown statement '" + head + "'");
    }
    s.finish();
  }

  EffectSet set;
  // Going by the required names rather than the recipe makes a missing sound an error. It has no
  // line of its own, so 0 is reported.
  for (const std::string& name : kEffectNames) {
    auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.name == name; });
    if (it == pending.end()) throw RecipeError(fileName, 0, "missing sound '" + name + "'");
    if (it->layers.empty()) throw RecipeError(fileName, it->line, "sound '" + name + "' has no layers");
    double length = 0;
    for (const Voice& v : it->layers) length = std::max(length, v.length());
    if (length > kMaxEffectSeconds)
      throw RecipeError(fileName, it->line, "sound '" + name + "' runs longer than 1.5 s");
    // The echo tail may be cut at the limit, while layers that pass it were refused above.
    double total = std::min(length + it->echo.tail(), kMaxEffectSeconds);
    std::vector<float> mono(static_cast<std::size_t>(total * kSampleRate), 0.0f);
    for (const Voice& v : it->layers) {
      mixInto(mono, 1, renderVoice(v), static_cast<std::size_t>(v.at * kSampleRate), {1.0}, false);
    }
    applyEcho(mono, it->echo);
    // Echo tails fade for long after they are heard; cut them where they drop below -50 dB.
    float peak = 0;
    for (float x : mono) peak = std::max(peak, std::fabs(x));
    // A silent sound has a peak of 0, which no sample lies below, so it keeps its full length.
    std::size_t end = mono.size();
    while (end > 0 && std::fabs(mono[end - 1]) < peak * 0.003f) --end;
    // Keeps 10 ms after the last audible sample, but never grows the buffer.
    mono.resize(std::min(mono.size(), end + kSampleRate / 100));
    // A short fade keeps a cut-off echo tail from ending in a click.
    std::size_t fade = std::min<std::size_t>(mono.size(), kSampleRate / 200);
    // Counts back from the end: the last sample is multiplied by 0 and the gain rises towards 1
    // over 5 ms.
    for (std::size_t i = 0; i < fade; ++i) mono[mono.size() - 1 - i] *= static_cast<float>(i) / fade;
    if (static_cast<double>(mono.size()) < kMinEffectSeconds * kSampleRate)
      throw RecipeError(fileName, it->line, "sound '" + name + "' is shorter than 0.1 s");
    // Mastering comes after trimming, so that a faint tail does not pull down the measured RMS and
    // make the sound too loud.
    master(mono, 1, it->loudness, false);
    set.sounds[name] = std::move(mono);
  }
  return set;
}

}  // namespace qi::levelgen
