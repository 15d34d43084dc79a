// Tunes written as text scores: a tempo and key, instruments and drums described as synth
// voices, patterns of bars on a step grid, and a song that strings patterns into a loop.
//
//   tempo 120              quarter notes a minute
//   beats 4                beats a bar
//   steps 8                grid steps a bar
//   key A minor            notes written by name must be in the key or the chord under them
//   swing 0.15             off-steps late by this share of a step
//   loudness rms=-18 peak=-6
//   echo 0.75:0.35:0.3     delay in beats : feedback : mix [: tone Hz]
//   instrument NAME WAVE octave=3 pan=-0.2 echo=0.2 legato=0.9 <voice settings>
//   drum LETTER WAVE <voice settings>       (repeat a letter to layer voices)
//   pattern NAME
//   chords | Am . . . . . . . | F . . . C . . . |
//   NAME   | A4 - - . C5 - E5 - | ... |     note names, chord degrees 1 3 5 7 8 (, down ' up an
//                                           octave), x = the whole chord, - holds, . rests
//   drums  | k . h . s . h . |              drum letters, several at once as "kh"
//   song NAME NAME ...
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mix.h"
#include "Synth.h"

namespace qi::levelgen {

struct Instrument {
  std::string name;
  Voice voice;
  int octave = 4;
  double pan = 0;
  double echo = 0;
  double legato = 0.9;
};

struct Pattern {
  std::string name;
  int line = 0;
  int bars = 0;
  std::vector<std::string> chords;                         // one word a step
  std::map<std::string, std::vector<std::string>> tracks;  // one word a step
};

struct Score {
  std::string file;
  double tempo = 120;
  int beats = 4;
  int steps = 8;
  int keyRoot = 0;  // pitch class
  std::vector<int> scale = {0, 2, 4, 5, 7, 9, 11};
  double swing = 0;
  Loudness loudness{-18, -6};
  Echo echo;
  std::vector<Instrument> instruments;
  std::map<char, std::vector<Voice>> drums;
  std::vector<Pattern> patterns;
  std::vector<std::string> song;

  double stepSeconds() const { return 60.0 / tempo * beats / steps; }
  int songSteps() const;
  double seconds() const { return songSteps() * stepSeconds(); }
};

Score parseScore(const std::string& text, const std::string& fileName);

// Chord symbol ("Am", "F#7", "Bbmaj7", "Dsus4") to its root pitch class and intervals.
struct Chord {
  int root = 0;
  std::vector<int> intervals;
};
std::optional<Chord> parseChord(const std::string& word);

// One note of the flattened song, in seconds from the loop start.
struct NoteEvent {
  std::size_t instrument = 0;  // index into instruments; drums use the drum letter instead
  char drum = 0;
  int midi = 0;
  double start = 0;
  double gate = 0;
  double velocity = 1;
};

// Every note the song plays; throws RecipeError on notes outside the key and chord.
std::vector<NoteEvent> sequence(const Score& score);

// Stereo, interleaved, exactly one loop long and mastered; the loop's tails are folded onto
// its start so it repeats seamlessly.
std::vector<float> renderScore(const Score& score);

inline constexpr double kMinTuneSeconds = 30;
inline constexpr double kMaxTuneSeconds = 90;

}  // namespace qi::levelgen
