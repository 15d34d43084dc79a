/*
 * Turns the text of a tune score into one loop of mastered stereo samples. parseScore reads the
 * text into a Score and checks it as a whole, sequence flattens the song's patterns into
 * NoteEvents timed in seconds, and renderScore calls sequence itself, renders the voices behind
 * each event and mixes them in at their start times. The step index ties the stages together:
 * chords and tracks hold one word a step, so equal lengths are what keep notes lined up with their
 * chords.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Recipe.h"

namespace qi::levelgen {

namespace {

// Semitones above the key root, not absolute pitch classes, so inKey has to subtract the root
// before looking a note up.
const std::map<std::string, std::vector<int>>& modes() {
  static const std::map<std::string, std::vector<int>> table = {
      {"major", {0, 2, 4, 5, 7, 9, 11}},          {"minor", {0, 2, 3, 5, 7, 8, 10}},
      {"harmonic-minor", {0, 2, 3, 5, 7, 8, 11}}, {"dorian", {0, 2, 3, 5, 7, 9, 10}},
      {"phrygian", {0, 1, 3, 5, 7, 8, 10}},       {"lydian", {0, 2, 4, 6, 7, 9, 11}},
      {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
  };
  return table;
}

// Reads a letter and at most one accidental from the front of the word and leaves in `used` how
// many characters that took. parseChord takes the rest as the chord quality; the key line insists
// there is no rest. On failure `used` is left untouched.
std::optional<int> parsePitchClass(const std::string& word, std::size_t& used) {
  static const int letters[] = {9, 11, 0, 2, 4, 5, 7};
  if (word.empty() || word[0] < 'A' || word[0] > 'G') return std::nullopt;
  int pc = letters[word[0] - 'A'];
  used = 1;
  if (word.size() > 1 && word[1] == '#') {
    ++pc;
    ++used;
  } else if (word.size() > 1 && word[1] == 'b') {
    --pc;
    ++used;
  }
  // An accidental can step outside 0..11: Cb gives -1 and wraps to 11, B# gives 12 and wraps to 0.
  return (pc + 12) % 12;
}

// The empty word is refused first, because word[0] and begin() + 1 both need a character.
bool isDegree(const std::string& word) {
  if (word.empty() || std::string("13578").find(word[0]) == std::string::npos) return false;
  return std::all_of(word.begin() + 1, word.end(), [](char c) { return c == ',' || c == '\''; });
}

// Semitones from the chord root; the word must have passed isDegree. 3, 5 and 7 pick the chord's
// second, third and fourth interval by position, so 7 over a sixth chord gives 9, while a triad
// falls back to 10. "5," over Am is 7 - 12 = -5.
int degreeOffset(const std::string& word, const Chord& chord) {
  int offset = 0;
  switch (word[0]) {
    case '1':
      offset = 0;
      break;
    case '3':
      offset = chord.intervals.size() > 1 ? chord.intervals[1] : 4;
      break;
    case '5':
      offset = chord.intervals.size() > 2 ? chord.intervals[2] : 7;
      break;
    case '7':
      offset = chord.intervals.size() > 3 ? chord.intervals[3] : 10;
      break;
    case '8':
      offset = 12;
      break;
  }
  for (char c : word.substr(1)) offset += c == '\'' ? 12 : -12;
  return offset;
}

// A C++ remainder can be negative, hence the added 12. In A minor (root 9) the note C (0) gives
// -9, then 3, which the scale contains.
bool inKey(const Score& score, int pc) {
  int rel = ((pc - score.keyRoot) % 12 + 12) % 12;
  return std::find(score.scale.begin(), score.scale.end(), rel) != score.scale.end();
}

// Expects pc in 0..11. The remainder folds wide intervals, so the 14 of Cadd9 matches D (2).
bool inChord(const Chord& chord, int pc) {
  for (int i : chord.intervals) {
    if ((chord.root + i) % 12 == pc) return true;
  }
  return false;
}

// Bars of one track line: words between '|' marks, each bar exactly `steps` words long.
std::vector<std::string> readBars(Settings& s, const Line& line, int steps) {
  std::vector<std::vector<std::string>> bars(1);
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    if (line.words[i] == "|")
      bars.emplace_back();
    else
      bars.back().push_back(line.words[i]);
  }
  // The usual leading and trailing marks leave an empty bar at either end, and only those are
  // dropped. An empty bar in the middle stays and fails the step count below.
  if (!bars.empty() && bars.front().empty()) bars.erase(bars.begin());
  if (!bars.empty() && bars.back().empty()) bars.pop_back();
  if (bars.empty()) s.fail("a track line needs bars between '|' marks");
  std::vector<std::string> words;
  for (std::size_t b = 0; b < bars.size(); ++b) {
    if (static_cast<int>(bars[b].size()) != steps) {
      s.fail("bar " + std::to_string(b + 1) + " of '" + line.words[0] + "' has " +
             std::to_string(bars[b].size()) + " steps, the grid has " + std::to_string(steps));
    }
    // The marks are gone from here on; a word's bar is its index divided by the steps a bar.
    words.insert(words.end(), bars[b].begin(), bars[b].end());
  }
  return words;
}

}  // namespace

// What follows the root must match a quality exactly, and nothing at all means a major triad. Keep
// the intervals in third, fifth, further tone order, since degreeOffset reads them by position.
std::optional<Chord> parseChord(const std::string& word) {
  static const std::map<std::string, std::vector<int>> qualities = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},     {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},
      {"aug", {0, 4, 8}},      {"add9", {0, 4, 7, 14}}, {"madd9", {0, 3, 7, 14}}, {"6", {0, 4, 7, 9}},
      {"m6", {0, 3, 7, 9}},
  };
  std::size_t used = 0;
  auto root = parsePitchClass(word, used);
  if (!root) return std::nullopt;
  auto quality = qualities.find(word.substr(used));
  if (quality == qualities.end()) return std::nullopt;
  return Chord{*root, quality->second};
}

// A pattern is as long as its chords, and one named twice in the song counts twice. Unknown names
// add nothing, so parseScore checks the names before it asks for the duration.
int Score::songSteps() const {
  int total = 0;
  for (const std::string& name : song) {
    for (const Pattern& p : patterns) {
      if (p.name == name) total += static_cast<int>(p.chords.size());
    }
  }
  return total;
}

// One pass over the lines, with `current` as the pattern that track lines go to, followed by the
// checks that need the whole text: track lengths, song names and duration.
Score parseScore(const std::string& text, const std::string& fileName) {
  Score score;
  score.file = fileName;
  Pattern* current = nullptr;  // patterns are reserved below so this stays valid
  int songLine = 0;
  std::vector<Line> lines = splitLines(text);
  // A line adds at most one pattern, so push_back stays within this capacity and does not move the
  // pattern `current` points to.
  score.patterns.reserve(lines.size());
  for (const Line& line : lines) {
    // Relies on splitLines returning no line without words.
    const std::string& head = line.words[0];
    Settings s(fileName, line, 1);
    // Track lines are measured against the grid and looked up among the instruments as they are
    // read, so those statements must not change once a pattern exists.
    auto beforePatterns = [&] {
      if (!score.patterns.empty()) s.fail("'" + head + "' goes before the first pattern");
    };
    if (head == "tempo" || head == "beats" || head == "steps" || head == "swing") {
      beforePatterns();
      if (line.words.size() != 2) s.fail("'" + head + "' takes one number");
      // Rewrites "tempo 120" as "tempo tempo=120" so that the range check of Settings::number
      // serves these statements too.
      Line asSetting{line.number, {head, head + "=" + line.words[1]}};
      Settings one(fileName, asSetting, 1);
      // The lower bounds matter: tempo, beats and steps are all used as divisors later.
      if (head == "tempo") score.tempo = one.number(head, 0, 40, 300);
      if (head == "beats") score.beats = static_cast<int>(one.number(head, 0, 1, 16));
      if (head == "steps") score.steps = static_cast<int>(one.number(head, 0, 1, 64));
      if (head == "swing") score.swing = one.number(head, 0, 0, 0.5);
      continue;
    }
    if (head == "key") {
      if (line.words.size() != 3) s.fail("key needs a root and a mode, e.g. 'key A minor'");
      std::size_t used = 0;
      auto root = parsePitchClass(line.words[1], used);
      // The length test turns down words with something left over, such as "Am" in place of "A".
      if (!root || used != line.words[1].size()) s.fail("'" + line.words[1] + "' is no key root");
      auto mode = modes().find(line.words[2]);
      if (mode == modes().end()) s.fail("unknown mode '" + line.words[2] + "'");
      score.keyRoot = *root;
      score.scale = mode->second;
      continue;
    }
    if (head == "loudness") {
      score.loudness = parseLoudness(s, score.loudness);
    } else if (head == "echo") {
      if (line.words.size() != 2) s.fail("echo takes beats:feedback:mix[:tone]");
      Line asSetting{line.number, {head, "echo=" + line.words[1]}};
      Settings one(fileName, asSetting, 1);
      // Passes the length of a beat at the tempo read so far, so the tempo line has to come before
      // the echo line.
      score.echo = parseEcho(one, "echo", 60.0 / score.tempo, score.echo);
      continue;
    } else if (head == "instrument") {
      beforePatterns();
      // A word with '=' here is a setting, which means the name was left out.
      if (line.words.size() < 2 || line.words[1].find('=') != std::string::npos)
        s.fail("instrument needs a name");
      const std::string& name = line.words[1];
      // Track lines with these names are handled specially, so an instrument called that could not
      // be given notes.
      if (name == "chords" || name == "drums") s.fail("'" + name + "' is a reserved track name");
      for (const Instrument& other : score.instruments) {
        if (other.name == name) s.fail("instrument '" + name + "' defined twice");
      }
      Settings rest(fileName, line, 2);
      Instrument inst;
      inst.name = name;
      inst.octave = static_cast<int>(rest.number("octave", inst.octave, 0, 8));
      inst.pan = rest.number("pan", inst.pan, -1, 1);
      inst.echo = rest.number("echo", inst.echo, 0, 1);
      inst.legato = rest.number("legato", inst.legato, 0.05, 1);
      // The seed follows from the position, 7919 for the first instrument and 15838 for the
      // second, so reordering instruments changes their seeds.
      inst.voice = parseVoice(rest, static_cast<std::uint32_t>(score.instruments.size() + 1) * 7919u);
      rest.finish();
      score.instruments.push_back(std::move(inst));
      continue;
    } else if (head == "drum") {
      beforePatterns();
      if (line.words.size() < 2 || line.words[1].size() != 1 ||
          !std::islower(static_cast<unsigned char>(line.words[1][0])))
        s.fail("drum needs a single lower-case letter");
      char letter = line.words[1][0];
      Settings rest(fileName, line, 2);
      // Creates the list on the letter's first line; later lines with the same letter add layers,
      // each with its own seed through the list size.
      auto& layers = score.drums[letter];
      layers.push_back(parseVoice(
          rest, static_cast<std::uint32_t>(letter) * 104729u + static_cast<std::uint32_t>(layers.size())));
      rest.finish();
      continue;
    } else if (head == "pattern") {
      if (line.words.size() != 2) s.fail("pattern needs one name");
      // Also rules out fewer steps than beats, so sequence gets at least one step a beat and can
      // take remainders by it.
      if (score.steps % score.beats != 0) s.fail("steps must be a whole number of steps per beat");
      for (const Pattern& other : score.patterns) {
        if (other.name == line.words[1]) s.fail("pattern '" + line.words[1] + "' defined twice");
      }
      score.patterns.push_back(Pattern{line.words[1], line.number, 0, {}, {}});
      current = &score.patterns.back();
      continue;
    } else if (head == "song") {
      if (!score.song.empty()) s.fail("only one song line");
      if (line.words.size() < 2) s.fail("song needs pattern names");
      score.song.assign(line.words.begin() + 1, line.words.end());
      songLine = line.number;
      // Track lines after the song are rejected until another pattern line opens a new target.
      current = nullptr;
      continue;
    } else if (current != nullptr && line.words.size() > 1 && line.words[1] == "|") {
      // Only a separate "|" as second word marks a track line; "|Am" would end up as an unknown
      // statement.
      std::vector<std::string> words = readBars(s, line, score.steps);
      auto& target = head == "chords" ? current->chords : current->tracks[head];
      // Appending lets a long pattern spread one track over several lines of the same name.
      target.insert(target.end(), words.begin(), words.end());
      if (head == "chords") {
        for (const std::string& w : words) {
          if (w != "." && !parseChord(w)) s.fail("'" + w + "' is no chord");
        }
      } else if (head != "drums" && std::none_of(score.instruments.begin(), score.instruments.end(),
                                                 [&](const Instrument& i) { return i.name == head; })) {
        s.fail("no instrument called '" + head + "'");
      }
      continue;
    } else {
      s.fail("unknown statement '" + head + "'");
    }
    // Only loudness gets here; the other branches continue or fail.
    s.finish();
  }

  if (score.patterns.empty()) throw RecipeError(fileName, 0, "no patterns");
  for (Pattern& p : score.patterns) {
    if (p.chords.empty()) throw RecipeError(fileName, p.line, "pattern '" + p.name + "' has no chords line");
    // Divides evenly, as readBars accepts whole bars only.
    p.bars = static_cast<int>(p.chords.size()) / score.steps;
    for (const auto& [name, words] : p.tracks) {
      // sequence looks up chords and track words by the same index, so a shorter or longer track
      // would shift everything after it.
      if (words.size() != p.chords.size())
        throw RecipeError(fileName, p.line,
                          "track '" + name + "' of pattern '" + p.name + "' is not as long as its chords");
    }
  }
  if (score.song.empty()) throw RecipeError(fileName, 0, "no song line");
  // Names are resolved after the pass, so the song line may stand before the patterns it uses.
  for (const std::string& name : score.song) {
    if (std::none_of(score.patterns.begin(), score.patterns.end(),
                     [&](const Pattern& p) { return p.name == name; }))
      throw RecipeError(fileName, songLine, "song names unknown pattern '" + name + "'");
  }
  // At tempo 120 with 4 beats a bar lasts 2 s, so the song needs 15 to 45 bars.
  double seconds = score.seconds();
  if (seconds < kMinTuneSeconds || seconds > kMaxTuneSeconds) {
    throw RecipeError(fileName, songLine,
                      "the song lasts " + std::to_string(seconds) + " s; a tune loops every 30 to 90 s");
  }
  return score;
}

// Events come out instrument by instrument and then the drums, not sorted by time.
std::vector<NoteEvent> sequence(const Score& score) {
  // Flatten the song into one word a step per track.
  std::vector<const Pattern*> order;
  for (const std::string& name : score.song) {
    for (const Pattern& p : score.patterns) {
      if (p.name == name) order.push_back(&p);
    }
  }
  std::vector<Chord> chords;
  std::vector<const Pattern*> owner;
  for (const Pattern* p : order) {
    for (const std::string& w : p->chords) {
      // The last chord carries on across pattern borders, so a pattern may open with "." unless it
      // opens the song.
      if (w == ".") {
        if (chords.empty()) throw RecipeError(score.file, p->line, "the song must open with a chord");
        chords.push_back(chords.back());
      } else {
        chords.push_back(*parseChord(w));
      }
      owner.push_back(p);
    }
  }
  // A pattern without this track is filled with rests rather than holds, so a note held up to its
  // start ends there.
  auto flat = [&](const std::string& track) {
    std::vector<std::string> words;
    for (const Pattern* p : order) {
      auto it = p->tracks.find(track);
      if (it == p->tracks.end())
        words.insert(words.end(), p->chords.size(), ".");
      else
        words.insert(words.end(), it->second.begin(), it->second.end());
    }
    return words;
  };

  const double step = score.stepSeconds();
  const int perBeat = score.steps / score.beats;
  // Swing delays odd steps only and leaves the next one in place. With 0.25 s steps and swing
  // 0.15, step 1 starts at 0.2875 s and step 2 at 0.5 s.
  auto startOf = [&](std::size_t i) {
    double t = static_cast<double>(i) * step;
    if (perBeat >= 2 && i % 2 == 1) t += score.swing * step;
    return t;
  };
  // Downbeats lean in, off-beats sit back: a little phrasing for free.
  auto velocityOf = [&](std::size_t i) {
    // With 8 steps and 4 beats, step 0 gets 1.0, steps 2, 4 and 6 get 0.88 and the odd ones 0.76.
    std::size_t inBar = i % static_cast<std::size_t>(score.steps);
    if (inBar == 0) return 1.0;
    if (inBar % static_cast<std::size_t>(perBeat) == 0) return 0.88;
    return 0.76;
  };
  auto fail = [&](std::size_t i, const std::string& track, const std::string& message) {
    const Pattern* p = owner[i];
    std::size_t before = 0;
    for (const Pattern* q : order) {
      if (q == p) break;
      before += q->chords.size();
    }
    std::size_t local = i - before;  // first occurrence of this pattern gives the position
    throw RecipeError(score.file, p->line,
                      "pattern '" + p->name + "', track '" + track + "', bar " +
                          std::to_string(local / score.steps + 1) + " step " +
                          std::to_string(local % score.steps + 1) + ": " + message);
  };

  std::vector<NoteEvent> events;
  for (std::size_t n = 0; n < score.instruments.size(); ++n) {
    const Instrument& inst = score.instruments[n];
    std::vector<std::string> words = flat(inst.name);
    // Indices rather than pointers, because events grows and may move its elements.
    std::vector<std::size_t> open;  // events of the note now sounding
    std::size_t openStart = 0;
    auto close = [&](std::size_t end) {
      // The end of the song is not a step and takes no swing, so it matches the loop length. "A4 -
      // - ." in 0.25 s steps with legato 0.9 closes at 0.75 s and gets a gate of 0.675 s.
      double endTime = end == words.size() ? static_cast<double>(end) * step : startOf(end);
      for (std::size_t e : open) events[e].gate = (endTime - startOf(openStart)) * inst.legato;
      open.clear();
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i];
      // Skipping close() is what makes a hold; after a rest nothing is open and the step stays
      // silent.
      if (w == "-") continue;
      close(i);
      if (w == ".") continue;
      const Chord& chord = chords[i];
      std::vector<int> notes;
      if (w == "x") {
        // Each chord tone in the octave from the instrument's F up: near voicings, smooth changes.
        int base = 12 * (inst.octave + 1) + 5;
        for (int interval : chord.intervals) {
          int pc = (chord.root + interval) % 12;
          // For Am at octave 4 the base is 65, and A, C and E land on 69, 72 and 76, all within 11
          // semitones of the base.
          notes.push_back(base + ((pc - base) % 12 + 12) % 12);
        }
      } else if (isDegree(w)) {
        // MIDI octaves start at C, with C4 at 60, so "1" over Am at octave 4 gives 69.
        notes.push_back(12 * (inst.octave + 1) + chord.root + degreeOffset(w, chord));
      } else if (auto midi = parseNote(w)) {
        int pc = *midi % 12;
        // The chord test admits notes borrowed by the harmony, such as G# over E in A minor.
        if (!inKey(score, pc) && !inChord(chord, pc))
          fail(i, inst.name, "'" + w + "' is neither in the key nor in the chord");
        notes.push_back(*midi);
      } else {
        fail(i, inst.name, "'" + w + "' is no note, chord degree, x, - or .");
      }
      openStart = i;
      for (int midi : notes) {
        open.push_back(events.size());
        // The gate stays 0 until close() knows where the note ends.
        events.push_back(NoteEvent{n, 0, midi, startOf(i), 0, velocityOf(i)});
      }
    }
    // A note still held at the end stops there and does not carry over into the loop's start.
    close(words.size());
  }

  std::vector<std::string> drumWords = flat("drums");
  for (std::size_t i = 0; i < drumWords.size(); ++i) {
    const std::string& w = drumWords[i];
    // Hits take their length from their own voice, so a hold means no more than a rest here.
    if (w == "." || w == "-") continue;
    for (char letter : w) {
      if (!score.drums.count(letter)) fail(i, "drums", std::string("no drum called '") + letter + "'");
      events.push_back(NoteEvent{0, letter, 0, startOf(i), 0, velocityOf(i)});
    }
  }
  return events;
}

// The result has two samples a frame and no extra room for tails; voices are rendered separately
// and added into that fixed length.
std::vector<float> renderScore(const Score& score) {
  std::vector<NoteEvent> events = sequence(score);
  auto frames = static_cast<std::size_t>(std::llround(score.seconds() * kSampleRate));
  std::vector<float> stereo(frames * 2, 0.0f);
  std::vector<float> send(frames, 0.0f);
  std::uint32_t seed = 1;
  for (const NoteEvent& e : events) {
    auto start = static_cast<std::size_t>(std::llround(e.start * kSampleRate));
    if (e.drum != 0) {
      // Works on a copy, so the velocity and seed changes do not build up in the score. sequence
      // has checked the letter, so at() finds it.
      for (Voice v : score.drums.at(e.drum)) {
        v.gain *= e.velocity;
        // Repeated hits get different seeds, yet the count restarts at 1 on each call, so the same
        // score renders the same way.
        v.seed += seed++;
        mixInto(stereo, 2, renderVoice(v), start + static_cast<std::size_t>(v.at * kSampleRate), {1.0, 1.0},
                true);
      }
      continue;
    }
    const Instrument& inst = score.instruments[e.instrument];
    Voice v = inst.voice;
    v.freq = noteFrequency(e.midi);
    // The note sets the pitch, so a slide target from the instrument's voice is switched off.
    v.freqTo = 0;
    v.gate = e.gate;
    v.gain *= e.velocity;
    v.seed += seed++;
    std::vector<float> note = renderVoice(v);
    // Equal-power panning: -1 gives angle 0 and left only, 0 gives about 0.707 on both sides, so
    // loudness holds steady across the field.
    double angle = (inst.pan + 1.0) * std::numbers::pi / 4.0;
    mixInto(stereo, 2, note, start, {std::cos(angle), std::sin(angle)}, true);
    if (inst.echo > 0) mixInto(send, 1, note, start, {inst.echo}, true);
  }
  // The echo goes in before mastering, so its repeats are part of what gets mastered.
  addLoopedEcho(stereo, send, score.echo);
  master(stereo, 2, score.loudness, true);
  return stereo;
}

}  // namespace qi::levelgen
