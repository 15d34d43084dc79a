// The level generator's text recipes: effect files and tune scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Mix.h"
#include "Recipe.h"
#include "Score.h"

namespace qi::levelgen {
namespace {

// A score with a 30 s song: 120 bpm, 4 beats, 8 steps a bar, so a bar is 2 s and a step 0.25 s.
std::string score(const std::string& body, const std::string& song = "song A A A A A A A A A A A A A A A") {
  // The header takes nine lines, so body starts on the tenth. The order of the instruments sets
  // their index in the events: lead 0, bass 1, pad 2. The default song plays A fifteen times,
  // which for a one-bar pattern is 30 s, the shortest length allowed.
  return "tempo 120\nbeats 4\nsteps 8\nkey A minor\n"
         "instrument lead square env=0.01:0.1:0.5:0.05 legato=1\n"
         "instrument bass saw octave=2 legato=1\n"
         "instrument pad triangle octave=3 legato=1\n"
         "drum k sine freq=150 to=50 len=0.02 env=0.001:0.1:0:0.05\n"
         "drum h noise len=0.01 env=0.001:0.03:0:0.01\n" +
         body + "\n" + song + "\n";
}

// Returns the message of the RecipeError, or an empty string when the text is accepted. Any other
// exception escapes and fails the calling test.
std::string errorOf(const std::string& text, const std::string& file = "tune.txt") {
  try {
    Score s = parseScore(text, file);
    // Some mistakes may show up only when the song is laid out, so parsing alone is not enough.
    sequence(s);
  } catch (const RecipeError& e) {
    return e.what();
  }
  return "";
}

TEST(ParseNote, ReadsNamesSharpsAndFlats) {
  // Notes come out as MIDI numbers, one per semitone, with A4 at 69.
  EXPECT_EQ(parseNote("A4"), 69);
  EXPECT_EQ(parseNote("C4"), 60);
  EXPECT_EQ(parseNote("C#5"), 73);
  EXPECT_EQ(parseNote("Bb2"), 46);
  // The octave belongs to the letter, so Cb4 is one below C4, although that key is B3.
  EXPECT_EQ(parseNote("Cb4"), 59);
  // Covers a wrong letter, a missing octave, lower case, a two-digit octave and a reversed order.
  // The score marks "x" and "-" also have to be refused, or they would be taken for notes.
  for (const char* bad : {"H4", "A", "a4", "A#", "A10", "4A", "x", "-"}) EXPECT_FALSE(parseNote(bad)) << bad;
  EXPECT_NEAR(noteFrequency(69), 440.0, 1e-9);
  // Nine semitones below A4: 440 * 2^(-9/12) = 261.626.
  EXPECT_NEAR(noteFrequency(60), 261.626, 1e-3);
}

TEST(ParseChord, KnowsCommonQualities) {
  struct Case {
    const char* word;
    // Semitones above C, 0..11. Cb goes one below C and wraps to 11.
    int root;
    // Semitones above the root, which itself is the 0.
    std::vector<int> intervals;
  };
  const Case cases[] = {{"Am", 9, {0, 3, 7}},          {"F", 5, {0, 4, 7}},        {"E7", 4, {0, 4, 7, 10}},
                        {"Bbmaj7", 10, {0, 4, 7, 11}}, {"F#m7", 6, {0, 3, 7, 10}}, {"Dsus4", 2, {0, 5, 7}},
                        {"Cb", 11, {0, 4, 7}}};
  for (const auto& c : cases) {
    auto chord = parseChord(c.word);
    // A refused word gives no value, so this has to stop the test before chord is dereferenced.
    ASSERT_TRUE(chord) << c.word;
    EXPECT_EQ(chord->root, c.root) << c.word;
    EXPECT_EQ(chord->intervals, c.intervals) << c.word;
  }
  // The whole word has to match: "Amin" must not pass as "Am" with letters left over, nor "A7b9"
  // as "A7".
  for (const char* bad : {"H", "Amin", "am", "A7b9", ""}) EXPECT_FALSE(parseChord(bad)) << bad;
}

TEST(Sequence, PlacesNotesChordsDegreesAndDrums) {
  // In this grid "-" holds the previous note, "." starts nothing, a digit is a degree of the
  // current chord, a comma lowers it by an octave, "x" plays the whole chord, and drum letters in
  // one cell sound together.
  Score s = parseScore(score("pattern A\n"
                             "chords | Am . . . . . . . | F . . . . . . . |\n"
                             "lead   | A4 - - C5 . . E5 - | - - . . . . . . |\n"
                             "bass   | 1 . 5 . 8 . 3, . | 1 . . . . . . . |\n"
                             "pad    | x - - - - - - - | x - - - - - - - |\n"
                             "drums  | kh . h . . . . . | . . . . . . . . |\n"),
                       "tune.txt");
  // 60 / 120 = 0.5 s a beat, times 4 beats = 2 s a bar, divided by 8 steps = 0.25 s.
  EXPECT_DOUBLE_EQ(s.stepSeconds(), 0.25);
  std::vector<NoteEvent> events = sequence(s);
  // Finds the pitched notes of one instrument that start at a given time; drum == 0 marks a
  // pitched note. The song repeats the pattern, so the start time also picks out its first pass.
  auto at = [&](std::size_t instrument, double start) {
    std::vector<NoteEvent> found;
    for (const NoteEvent& e : events)
      if (e.drum == 0 && e.instrument == instrument && std::fabs(e.start - start) < 1e-9) found.push_back(e);
    return found;
  };
  // Lead: A4 held three steps, C5 one step, E5 tied over the bar line for four steps.
  ASSERT_EQ(at(0, 0.0).size(), 1u);
  EXPECT_EQ(at(0, 0.0)[0].midi, 69);
  // One step for the note and two for its ties: 3 * 0.25 = 0.75 s.
  EXPECT_DOUBLE_EQ(at(0, 0.0)[0].gate, 0.75);
  EXPECT_DOUBLE_EQ(at(0, 0.75)[0].gate, 0.25);
  // E5 begins on the seventh step, 6 * 0.25 = 1.5 s. The size check shows that the tie makes one
  // event here.
  ASSERT_EQ(at(0, 1.5).size(), 1u);
  EXPECT_EQ(at(0, 1.5)[0].midi, 76);
  EXPECT_DOUBLE_EQ(at(0, 1.5)[0].gate, 1.0);
  // Bass degrees over A minor in octave 2: root A2, fifth E3, octave A3, third an octave down C2.
  EXPECT_EQ(at(1, 0.0)[0].midi, 45);
  EXPECT_EQ(at(1, 0.5)[0].midi, 52);
  EXPECT_EQ(at(1, 1.0)[0].midi, 57);
  // The third above A2 is 45 + 3 = 48, and the comma takes off 12, leaving 36.
  EXPECT_EQ(at(1, 1.5)[0].midi, 36);
  // Over F in the second bar the root follows the chord.
  EXPECT_EQ(at(1, 2.0)[0].midi, 41);
  // Pad: whole chords in the octave from F3 up, held through the bar.
  std::vector<int> am, f;
  for (const NoteEvent& e : at(2, 0.0)) am.push_back(e.midi);
  for (const NoteEvent& e : at(2, 2.0)) f.push_back(e.midi);
  // Sorted because the order of notes inside a chord is not part of what is tested.
  std::sort(am.begin(), am.end());
  std::sort(f.begin(), f.end());
  EXPECT_EQ(am, (std::vector<int>{57, 60, 64}));  // A3 C4 E4
  EXPECT_EQ(f, (std::vector<int>{53, 57, 60}));   // F3 A3 C4
  EXPECT_DOUBLE_EQ(at(2, 0.0)[0].gate, 2.0);
  // Drums: kick and hat together on the downbeat, louder than the hat off the beat.
  int kicks = 0;
  double downbeat = 0, offbeat = 0;
  for (const NoteEvent& e : events) {
    // The limit of 2.0 s keeps the count to the first bar; the pattern comes back later in the
    // song.
    if (e.drum == 'k' && e.start < 2.0) ++kicks;
    if (e.drum == 'h' && e.start == 0.0) downbeat = e.velocity;
    // Comparing for equality works here because multiples of 0.25 are exact in binary floating
    // point.
    if (e.drum == 'h' && e.start == 0.5) offbeat = e.velocity;
  }
  EXPECT_EQ(kicks, 1);
  EXPECT_GT(downbeat, offbeat);
}

TEST(Sequence, SwingDelaysOffSteps) {
  std::string text = score("pattern A\nchords | Am . . . . . . . |\nlead | A4 C5 A4 C5 A4 C5 A4 C5 |\n",
                           "song A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A");
  // Put in front of the key statement, so that it stands in the header before any pattern.
  text.insert(text.find("key"), "swing 0.2\n");
  std::vector<NoteEvent> events = sequence(parseScore(text, "tune.txt"));
  ASSERT_GE(events.size(), 2u);
  EXPECT_DOUBLE_EQ(events[0].start, 0.0);
  // A swing of 0.2 delays the second step by 0.2 * 0.25 = 0.05 s. The note before it is held 0.3 s
  // instead of 0.25 s, so no gap opens.
  EXPECT_DOUBLE_EQ(events[1].start, 0.25 + 0.05);
  EXPECT_DOUBLE_EQ(events[0].gate, 0.3);
}

TEST(ParseScore, ReportsMistakesWithTheLine) {
  struct Case {
    std::string text;
    // Only a part of the message, so the rest of its wording can change freely.
    std::string expect;
  };
  const std::string bars = "pattern A\nchords | Am . . . . . . . |\n";
  // Cases built with score() have a valid header, so the fault lies in the body or the song; "song
  // A A A", for instance, lasts only 6 s. The bare one-line cases are expected to fail at that
  // statement, before the absence of a song is reported.
  const Case cases[] = {
      {score(bars + "lead | A4 - - |"), "bar 1 of 'lead' has 3 steps"},
      {score(bars + "lead | A4 - - - - - - - |\nchords | F . . . . . . . |"),
       "track 'lead' of pattern 'A' is not as long"},
      {score(bars + "drone | A4 - - - - - - - |"), "no instrument called 'drone'"},
      {score(bars + "lead | A#4 - - - - - - - |"), "'A#4' is neither in the key nor in the chord"},
      {score(bars + "lead | Q4 - - - - - - - |"), "'Q4' is no note"},
      {score(bars + "drums | kz . . . . . . . |"), "no drum called 'z'"},
      {score("pattern A\nchords | Xm . . . . . . . |"), "'Xm' is no chord"},
      {score("pattern A\nchords | . . . . . . . . |"), "the song must open with a chord"},
      {score(bars, "song A A A"), "a tune loops every 30 to 90 s"},
      {score(bars, "song A B"), "unknown pattern 'B'"},
      {score(bars, ""), "no song line"},
      {"tempo 500\n", "'tempo' must lie in 40..300"},
      {"tempo fast\n", "needs a number"},
      {"key H minor\n", "no key root"},
      {"key A bluesy\n", "unknown mode 'bluesy'"},
      {"instrument lead square wobble=3\n", "unknown setting 'wobble'"},
      {"instrument lead square saw\n", "more than one wave"},
      {"instrument lead square env=0.1:0.2\n", "env needs attack:decay:sustain:release"},
      {"instrument lead square filter=notch\n", "filter is lp, hp or bp"},
      {"instrument lead square gain=1 gain=2\n", "'gain' given twice"},
      {"drum K sine\n", "single lower-case letter"},
      {"echo 0.5:1.5:0.3\n", "echo out of range"},
      {score("") + "bpm 120\n", "unknown statement 'bpm'"},
  };
  for (const auto& c : cases) {
    std::string error = errorOf(c.text);
    // A text that is wrongly accepted gives an empty error, in which nothing is found, so it fails
    // here too.
    EXPECT_NE(error.find(c.expect), std::string::npos)
        << "expected \"" << c.expect << "\", got \"" << error << "\"";
    // rfind with position 0 can match only at the very start, so this is a "begins with" check.
    EXPECT_EQ(error.rfind("tune.txt:", 0), 0u) << error;
  }
  // The line number points at the offending line.
  EXPECT_EQ(errorOf("tempo 120\n\n# comment\ntempo fast\n").rfind("tune.txt:4:", 0), 0u);
}

TEST(ParseScore, SharpsAreNotComments) {
  // The same character is used in both ways: after a space it opens a comment, inside G#4 it is
  // part of the note.
  Score s = parseScore(
      score("pattern A # the only one\nchords | E7 . . . . . . . |\nlead | G#4 - - - B4 - D5 - |"), "t");
  std::vector<NoteEvent> events = sequence(s);
  ASSERT_FALSE(events.empty());
  // G# is not in A minor, but it is the third of E7, and notes of the current chord are allowed.
  // G#4 is 60 + 8 = 68.
  EXPECT_EQ(events[0].midi, 68);
}

TEST(RenderScore, IsOneLoopLongAndTailsRingIntoTheStart) {
  // Only the last step plays: a long release must carry over the loop point into the first bar.
  std::string text = score(
      "pattern A\nchords | Am . . . . . . . |\n"
      "pattern Z\nchords | Am . . . . . . . |\nlead | . . . . . . . A4 |",
      "song A A A A A A A A A A A A A A Z");
  // 21 is the length of the text being replaced. With a release of 0.40 s the note rings 0.4 s
  // past the loop point.
  text.replace(text.find("env=0.01:0.1:0.5:0.05"), 21, "env=0.01:0.1:0.5:0.40");
  Score s = parseScore(text, "tune.txt");
  std::vector<float> stereo = renderScore(s);
  // The buffer is exactly one loop long, two samples a frame; the tail is folded back and does not
  // lengthen it.
  ASSERT_EQ(stereo.size(), static_cast<std::size_t>(std::llround(30.0 * kSampleRate)) * 2);
  // RMS level of the left channel between two times in seconds.
  auto level = [&](double from, double to) {
    double sum = 0;
    auto a = static_cast<std::size_t>(from * kSampleRate), b = static_cast<std::size_t>(to * kSampleRate);
    for (std::size_t f = a; f < b; ++f) sum += stereo[2 * f] * stereo[2 * f];
    return std::sqrt(sum / (b - a));
  };
  EXPECT_GT(level(29.8, 29.99), 0.01);
  EXPECT_GT(level(0.0, 0.1), 0.1 * level(29.8, 29.99)) << "the release was cut at the loop point";
  // The wrapped tail is over by about 0.4 s and the note starts at 29.75 s, so this stretch has
  // nothing to play.
  EXPECT_LT(level(1.0, 20.0), 1e-4) << "silence in between";
}

TEST(RenderEffects, RendersAllSixAtTheirLoudness) {
  std::string text = "loudness rms=-14 peak=-2\n";
  for (const std::string& name : kEffectNames) text += "sound " + name + "\nlayer square freq=440 len=0.2\n";
  text += "sound collect rms=-10\n";  // a second definition is an error; checked below
  EXPECT_THROW(renderEffects(text, "fx.txt"), RecipeError);
  // Cuts the added line off again. The search text includes "rms=-10", so it cannot match the
  // first definition of collect, and the remaining text is valid.
  text.erase(text.rfind("sound collect rms=-10"));
  EffectSet set = renderEffects(text, "fx.txt");
  ASSERT_EQ(set.sounds.size(), kEffectNames.size());
  for (const auto& [name, samples] : set.sounds) {
    // The layer's 0.2 s is followed by a tail that brings the sound to about 0.3 s.
    EXPECT_NEAR(static_cast<double>(samples.size()) / kSampleRate, 0.3, 0.02) << name;
    EXPECT_NEAR(rmsDb(samples), -14.0, 0.5) << name;
    // The small allowance covers rounding in the conversion from dB to samples and back.
    EXPECT_LE(peakDb(samples), -2.0 + 1e-3) << name;
  }
}

TEST(RenderEffects, ReportsMistakes) {
  struct Case {
    std::string text;
    std::string expect;
  };
  std::string five;
  // Stops one short of the end, so only the last name, collect, is left undefined; the first cases
  // depend on that.
  for (std::size_t i = 0; i + 1 < kEffectNames.size(); ++i)
    five += "sound " + kEffectNames[i] + "\nlayer sine len=0.2\n";
  // Cases that begin with five complete or break the sixth sound; the others fail at their first
  // or second statement. The short case lasts 0.01 s plus a release of 0.01 s, well under 0.1 s.
  const Case cases[] = {
      {five, "missing sound 'collect'"},
      {five + "sound collect\n", "sound 'collect' has no layers"},
      {five + "sound collect\nlayer sine len=2\n", "runs longer than 1.5 s"},
      {five + "sound collect\nlayer sine len=0.01 env=0:0:1:0.01\n", "shorter than 0.1 s"},
      {"sound boom\n", "no effect is called 'boom'"},
      {"layer sine\n", "layer before any sound"},
      {"sound fire\nlayer sine freq=-3\n", "'freq' must lie in"},
      {"sound fire rms=-1 peak=-3\n", "rms must lie below peak"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Only RecipeError is expected; another exception type ends the test as a failure.
    try {
      renderEffects(c.text, "fx.txt");
    } catch (const RecipeError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.expect), std::string::npos)
        << "expected \"" << c.expect << "\", got \"" << error << "\"";
  }
}

}  // namespace
}  // namespace qi::levelgen
