/*
 * Checks recorded games in two stages. First the bytes: what the recorder writes must be read back
 * unchanged, and input that is cut, altered or badly made must be refused with a TReplayError that
 * names the problem. Hand-made input is mostly sealed with a correct checksum, so that it gets as
 * far as the check it is meant for. Then whole games: the fixture plays one to its end, the high
 * scores hand over its recording, and VerifyReplay plays that again and compares. A recording can
 * be well formed and still fail this second stage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/Replay.h"
#include "game/ReplayDriver.h"
#include "highscores/FrameHighScores.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// The fields go by position: left, right, fire. So {true, false, true} steers left while firing,
// and leaving all three out gives an idle tick.
constexpr TTickInput kIdle{}, kLeftFire{true, false, true}, kRight{false, true, false};

// Op keeps its default, which has to be the value the reader gives a run of ticks, or the
// comparison of whole steps below fails.
TReplayStep RunOf(TTickInput input, std::uint32_t count) {
  TReplayStep s;
  s.Input = input;
  s.Count = count;
  return s;
}
// Value matters only to events that carry one, such as Turn and ExitAnswered. A Resize also needs
// its Width and Height, which the caller sets afterwards.
TReplayStep EventOf(TReplayOp op, std::uint8_t value = 0) {
  TReplayStep s;
  s.Op = op;
  s.Value = value;
  return s;
}

// A recording with an entry of every kind, made by the recorder.
std::string EveryKind() {
  TReplayRecorder r;
  // A random state with both numbers set, and a formation moving left, so that a field the reader
  // dropped or swapped would show.
  r.Begin({77, 1234}, 598, 335, true);
  for (int i = 0; i < 5; ++i) r.Tick(kIdle);
  r.Event(TReplayOp::FireTap);
  for (int i = 0; i < 3; ++i) r.Tick(kLeftFire);
  r.Tick(kRight);
  r.Event(TReplayOp::ProtectionStep);
  // The half in 320.5 shows that sizes are kept as fractions and not rounded to whole pixels.
  r.Resize(320.5f, 480);
  r.Event(TReplayOp::Turn, 0);
  r.Event(TReplayOp::Pause);
  r.Event(TReplayOp::Resume);
  r.Event(TReplayOp::Background);
  r.Event(TReplayOp::Foreground);
  r.Event(TReplayOp::ExitAsked);
  r.Event(TReplayOp::ExitAnswered, 0);
  // The same controls as the last tick before the events, yet this has to become a run of its own:
  // joining the two would lose where the events fell between them.
  r.Tick(kRight);
  r.Event(TReplayOp::SkipLevel);
  r.Event(TReplayOp::NextLevel);
  r.Tick(kRight);
  // The number of ticks isn't passed in, because the recorder counts them itself: 5 + 3 + 1 + 1 +
  // 1 = 11 here.
  r.Finish(TReplayEnding::Lost, 10300, 99);
  return r.Take();
}

TEST(ReplayFormat, TheRecorderWritesWhatTheReaderReadsBack) {
  const std::string bytes = EveryKind();
  const TReplay replay = ReadReplay(bytes);
  EXPECT_EQ(replay.Random, (TRandomState{77, 1234}));
  EXPECT_EQ(replay.Width, 598);
  EXPECT_EQ(replay.Height, 335);
  EXPECT_TRUE(replay.FormationMovingLeft);
  EXPECT_EQ(replay.Ending, TReplayEnding::Lost);
  EXPECT_EQ(replay.Score, 10300);
  EXPECT_EQ(replay.Ticks, 11u);
  EXPECT_EQ(replay.EndDraws, 99u);
  // The one event with a size, so it is completed by hand before it goes into the expected list.
  TReplayStep resize = EventOf(TReplayOp::Resize);
  resize.Width = 320.5f;
  resize.Height = 480;
  // Equal ticks run together; a tick after an event starts a new run even with the same controls.
  const std::vector<TReplayStep> want{RunOf(kIdle, 5),
                                      EventOf(TReplayOp::FireTap),
                                      RunOf(kLeftFire, 3),
                                      RunOf(kRight, 1),
                                      EventOf(TReplayOp::ProtectionStep),
                                      resize,
                                      EventOf(TReplayOp::Turn, 0),
                                      EventOf(TReplayOp::Pause),
                                      EventOf(TReplayOp::Resume),
                                      EventOf(TReplayOp::Background),
                                      EventOf(TReplayOp::Foreground),
                                      EventOf(TReplayOp::ExitAsked),
                                      EventOf(TReplayOp::ExitAnswered, 0),
                                      RunOf(kRight, 1),
                                      EventOf(TReplayOp::SkipLevel),
                                      EventOf(TReplayOp::NextLevel),
                                      RunOf(kRight, 1)};
  EXPECT_EQ(replay.Steps, want);
  // Writing the parsed replay again must give the very same bytes. The altered recordings further
  // down depend on this, as they go through WriteReplay and should differ only by the change made.
  EXPECT_EQ(WriteReplay(replay), bytes);
}

// Follows the recorder through its states: before Begin, while recording, finished, and handed
// over. Only a finished recording can be taken, and taking it uses it up.
TEST(ReplayFormat, ARecordingIsHandedOverOnceAndOnlyWhenFinished) {
  TReplayRecorder r;
  EXPECT_EQ(r.Take(), "");
  r.Begin({}, 598, 335, false);
  r.Tick(kIdle);
  EXPECT_EQ(r.Take(), "") << "unfinished";
  r.Finish(TReplayEnding::Left, 0, 0);
  EXPECT_FALSE(r.Take().empty());
  EXPECT_EQ(r.Take(), "");
  r.Tick(kIdle);
  r.Event(TReplayOp::Pause);
  // The tick and the pause after Finish leave the count at the single tick of the game itself.
  EXPECT_EQ(r.Ticks(), 1u) << "nothing is recorded between games";
}

// Ten minutes of lively play: the controls change every few ticks, about 16,700 ticks in all.
TEST(ReplayFormat, TenMinutesTakeAFewKilobytesAndNoAllocationPerTick) {
  TReplayRecorder r;
  r.Begin({1, 2}, 598, 335, false);
  // Read right after Begin, before any tick, so that growth during the game shows as a different
  // capacity.
  const std::size_t room = r.Capacity();
  const TTickInput pattern[] = {kIdle, kLeftFire, kRight, {false, false, true}};
  const int ticks = 10 * 60 * 1000 / kTickIntervalMs;
  for (int t = 0; t < ticks; ++t) {
    // Dividing by 7 holds each set of controls for seven ticks: ticks 0 to 6 are idle, 7 to 13
    // steer left and fire, and after 28 ticks the pattern starts again.
    r.Tick(pattern[(t / 7) % 4]);
    // An event now and then splits a run in two, as protection does in real play.
    if (t % 900 == 0) r.Event(TReplayOp::ProtectionStep);
  }
  EXPECT_EQ(r.Capacity(), room) << "the room reserved at the start held the whole game";
  r.Finish(TReplayEnding::Lost, 12345, 500000);
  const std::string bytes = r.Take();
  std::printf("ten minutes, controls changing every 7 ticks: %zu bytes\n", bytes.size());
  // Some 16,700 ticks in runs of seven make about 2,400 runs, so the limit of 8,192 bytes leaves a
  // little over three bytes for each.
  EXPECT_LT(bytes.size(), 8u * 1024);
  EXPECT_EQ(ReadReplay(bytes).Ticks, static_cast<std::uint64_t>(ticks));
}

// Hand-made recordings: the header of EveryKind with a body of its own, sealed with a checksum.
std::string Sealed(std::string body, std::string header = "") {
  if (header.empty()) {
    // Each byte is added as a char, because a zero inside a string literal would end the text
    // there. The parts are eight letters, then format, rules and flags, then two more bytes: 13
    // before the sizes.
    header = std::string("QIREPLAY") + '\x01' + '\x01' + '\x00' + '\x05' + '\x00';
    const float w = 598, h = 335;
    header.append(reinterpret_cast<const char*>(&w), 4);
    header.append(reinterpret_cast<const char*>(&h), 4);
  }
  std::string out = header + body;
  // The checksum covers header and body together and follows them with its lowest byte first. A
  // header passed in by the caller is sealed in the same way, so even a wrong one carries a
  // matching checksum.
  const std::uint32_t crc = Crc32(out);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
  return out;
}
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// One broken recording and the refusal it must get. The bytes are owned by the case, since many
// are put together at run time.
struct HostileCase {
  const char* what;
  std::string bytes;
  const char* message;  // the start of what the reader says
};
// GoogleTest finds this by its argument type and prints the short name in place of the raw bytes,
// which may be megabytes or unprintable.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.what;
}

class HostileReplay : public ::testing::TestWithParam<HostileCase> {};

// Fails if the reader accepts the bytes, and also if it throws anything but a TReplayError, since
// only that type is caught here.
TEST_P(HostileReplay, IsRefusedWithAClearMessage) {
  try {
    ReadReplay(GetParam().bytes);
    ADD_FAILURE() << "accepted";
  } catch (const TReplayError& e) {
    // rfind with position 0 can match only at the very start, so this is a prefix test. A case may
    // leave out the end of a message, such as the byte position, when it doesn't matter.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().message, 0), 0u) << e.what();
  }
}

// Built before main runs, from controls that are compile-time constants and so are ready by then.
const std::string kValid = EveryKind();
// Lets a case choose format, rules and flags. The sizes are copied as the machine's own four bytes
// each, so the header is always 21 bytes long and the first entry stands at byte 21, as the
// expected messages say.
std::string Header(int format, int rules, int flags) {
  std::string h = std::string("QIREPLAY") + static_cast<char>(format) + static_cast<char>(rules) +
                  static_cast<char>(flags) + '\x05' + '\x00';
  const float w = 598, h2 = 335;
  h.append(reinterpret_cast<const char*>(&w), 4);
  h.append(reinterpret_cast<const char*>(&h2), 4);
  return h;
}
// Keeps the first 13 bytes of a good header and puts other sizes behind them. The resize case uses
// substr(13) to get just the eight bytes of the two sizes.
std::string WithSize(float w, float h) {
  std::string s = Header(1, 1, 0).substr(0, 13);
  s.append(reinterpret_cast<const char*>(&w), 4);
  s.append(reinterpret_cast<const char*>(&h), 4);
  return s;
}

// In the bodies, 0x10 starts an idle run and 0x0F the end, which holds the ending and three
// numbers, the second being the tick count. Counts take seven bits a byte, lowest first: FF FF FF
// FF 0F is 4,294,967,295, and ten bytes ending in 7F pass 64 bits. The unsealed cases fix the
// order of checks: a missing end or extra bytes are reported as such, ahead of any checksum
// mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileReplay,
    ::testing::Values(
        HostileCase{"empty", "", "The replay is empty."},
        HostileCase{"a picture", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "This is not a Quorple Invader replay."},
        HostileCase{"too large", std::string(kMaxReplayBytes + 1, 'Q'), "The replay is too large"},
        HostileCase{"a newer format", Sealed(Bytes({0x0F, 0, 0, 0, 0}), Header(2, 1, 0)),
                    "The replay was made by a newer version of the game (format 2; this version reads format 1)."},
        HostileCase{"other rules", Sealed(Bytes({0x0F, 0, 0, 0, 0}), Header(1, 9, 0)),
                    "The replay was recorded under other rules of play (rules 9"},
        HostileCase{"unknown flags", Sealed(Bytes({0x0F, 0, 0, 0, 0}), Header(1, 1, 0x80)),
                    "The replay is damaged: unknown flags"},
        HostileCase{"a run of no ticks", Sealed(Bytes({0x10, 0x00, 0x0F, 0, 0, 0, 0})),
                    "The replay is damaged: a run of 0 ticks (byte 21)."},
        HostileCase{"a day and more of ticks", Sealed(Bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x10, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0x0F, 0x0F, 0, 0, 0, 0})),
                    "The replay is damaged: more ticks than any game lasts"},
        HostileCase{"a count beyond 64 bits", Sealed(Bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0x7F, 0x0F, 0, 0, 0, 0})),
                    "The replay is damaged: a run of ticks is too large"},
        HostileCase{"a tick count that disagrees", Sealed(Bytes({0x10, 0x03, 0x0F, 0, 0, 0x04, 0})),
                    "The replay is damaged: it counts 4 ticks but holds 3"},
        HostileCase{"an unknown entry", Sealed(Bytes({0x0E, 0x0F, 0, 0, 0, 0})),
                    "The replay is damaged: an unknown entry 14 (byte 21)."},
        HostileCase{"an unknown ending", Sealed(Bytes({0x0F, 7, 0, 0, 0})), "The replay is damaged: an unknown ending"},
        HostileCase{"an unknown orientation", Sealed(Bytes({0x06, 9, 0x0F, 0, 0, 0, 0})),
                    "The replay is damaged: an unknown orientation"},
        HostileCase{"no playfield", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(0, 335)),
                    "The replay is damaged: a playfield of 0 x 335"},
        HostileCase{"a playfield of no number", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(598, std::nanf(""))),
                    "The replay is damaged: a playfield of"},
        HostileCase{"a huge playfield", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(1e9f, 335)),
                    "The replay is damaged: a playfield of 1e+09 x 335"},
        HostileCase{"a playfield smaller than any window", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(10, 6)),
                    "The replay is damaged: a playfield of 10 x 6, smaller than any game is played in (byte 21)."},
        HostileCase{"narrower than the narrow screen", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(300, 560)),
                    "The replay is damaged: a playfield of 300 x 560, smaller"},
        HostileCase{"lower than the design height", Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(1280, 200)),
                    "The replay is damaged: a playfield of 1280 x 200, smaller"},
        HostileCase{"a resize to a tiny playfield", Sealed(Bytes({0x10, 1, 0x05}) + WithSize(10, 6).substr(13) +
                                                           Bytes({0x10, 1, 0x0F, 0, 0, 2, 0})),
                    "The replay is damaged: a playfield of 10 x 6, smaller than any game is played in (byte 23)."},
        HostileCase{"no end", Header(1, 1, 0) + Bytes({0x10, 0x03}), "The replay is cut short: it ends in its list of events"},
        HostileCase{"bytes after the end", kValid + "x", "The replay is damaged: bytes follow its end"},
        HostileCase{"a wrong checksum",
                    kValid.substr(0, kValid.size() - 1) + static_cast<char>(kValid.back() ^ 1),
                    "The replay is damaged: its checksum does not match its contents."}));

// The smallest windows a game is played in: the narrow screen of a web page, and the desktop's
// design size, each with the rounding a window scaled to fit may leave.
TEST(ReplayFormat, TheSmallestPlayfieldsOfRealGamesAreRead) {
  // The third pair lies one float step below 320 and 335, so the reader's lower limit must leave
  // room for rounding. The width must also come back exactly as written, not rounded up.
  for (const auto& [w, h] : std::vector<std::pair<float, float>>{{320, 335}, {598, 335}, {319.99997f, 334.99997f}}) {
    EXPECT_EQ(ReadReplay(Sealed(Bytes({0x0F, 0, 0, 0, 0}), WithSize(w, h))).Width, w) << w << " x " << h;
  }
}

// Whatever the cut or the damage, the reader says so: no shorter recording and no recording with
// a byte changed is ever taken for a game.
TEST(ReplayFormat, EveryCutAndEveryChangedByteIsRefused) {
  // Starts from nothing at all and stops one byte short of the whole, so a cut inside the header,
  // an entry or the checksum is covered.
  for (std::size_t n = 0; n < kValid.size(); ++n) {
    EXPECT_THROW(ReadReplay(kValid.substr(0, n)), TReplayError) << "cut to " << n;
  }
  for (std::size_t i = 0; i < kValid.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = kValid;
      // One bit is flipped in a fresh copy each time, so that no two changes can cancel out. The
      // checksum's own four bytes are included.
      changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
      EXPECT_THROW(ReadReplay(changed), TReplayError) << "byte " << i << " bit " << bit;
    }
  }
}

TEST(ReplayFormat, TheRandomSourceGoesBackToWhereItStood) {
  TRandom a(42);
  // Changing the bound from 1 to 7 makes the draws differ in kind, as they do in a game.
  for (int i = 0; i < 1000; ++i) a.Random(i % 7 + 1);
  const TRandomState there = a.State();
  std::vector<int> next;
  for (int i = 0; i < 100; ++i) next.push_back(a.RandomRange(1, 500));
  TRandom b(7);
  // The second source has another seed and has already drawn, so Restore must replace everything
  // it held, not add to it.
  b.Random(3);
  b.Restore(there);
  EXPECT_EQ(b.State(), there);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(b.RandomRange(1, 500), next[static_cast<size_t>(i)]) << i;
}

// A whole game, recorded as it is played and played back.
class RecordedGame : public GameFixture {
 protected:
  // The idle ship's game (the formation lands), with a tap and a pause on the way.
  std::string PlayIdleGame() {
    StartGame();
    // The limit of 10,000 ticks turns a game that never ends into a failed check below instead of
    // a hang. The stage has to stay stPlaying through the pause at 200, or the loop would stop
    // there; five ticks come while paused.
    for (int t = 0; Form->CurrentStage == stPlaying && t < 10000; ++t) {
      if (t == 100) Form->FireBTNClick(nullptr);
      if (t == 200) Form->PausePlay();
      if (t == 205) Form->ResumePlay();
      Tick();
    }
    EXPECT_EQ(Form->CurrentStage, stHighScores);
    return Form->HighScores().PendingReplay();
  }
};

TEST_F(RecordedGame, TheEndOfAGameOffersItsRecordingWithTheScore) {
  const std::string bytes = PlayIdleGame();
  const TReplay replay = ReadReplay(bytes);
  EXPECT_EQ(replay.Score, PendingScore(*Form->HighScoresFrame->InputEdit));
  EXPECT_EQ(replay.Ending, TReplayEnding::Lost);
  EXPECT_EQ(replay.Random, (TRandomState{1234, 0})) << "the first game starts where the run's source was seeded";
  // Plays the recorded controls through the game again and compares the result with what the
  // recording claims. Problem says where they part.
  const TReplayOutcome outcome = VerifyReplay(bytes);
  EXPECT_TRUE(outcome.Matched) << outcome.Problem;
  EXPECT_EQ(outcome.Score, replay.Score);
  EXPECT_EQ(outcome.Ticks, replay.Ticks);
}

TEST_F(RecordedGame, TheNextGameStartsWhereTheSourceStandsThen) {
  PlayIdleGame();
  // Taken before the buttons are pressed. The second game must start from this very state, so
  // nothing on the way through the high scores and back into play may draw a random number.
  const TRandomState after = Random.State();
  Form->HighScoresFrameCancelBTNClick(nullptr);
  Form->HighScoresFrameContinueBTNClick(nullptr);
  Form->GameOverFramePlayAgainBTNClick(nullptr);
  const std::string second = PlayIdleGame();
  EXPECT_EQ(ReadReplay(second).Random, after);
  EXPECT_TRUE(VerifyReplay(second).Matched);
}

// A recording made when a resize put the ship back in the middle (rules 1) still plays back as it
// was played; the same entries under today's rules, which keep the ship in its place, do not.
TEST_F(RecordedGame, ARecordingUnderTheFormerRulesPlaysBackAsItWasPlayed) {
  // Steering left from tick 10 to 60 takes the ship away from the middle. Otherwise putting it
  // back there at tick 70 would change nothing, and both sets of rules would give the same game.
  StartGame();
  for (int t = 0; Form->CurrentStage == stPlaying && t < 10000; ++t) {
    if (t == 10) Form->LeftPressed();
    if (t == 60) Form->LeftReleased();
    if (t == 70) {
      // The resize as the game took it then.
      Form->Root->SetSize(700, 400);
      // The size is recorded by hand because this path calls FollowFieldSize directly. The entry
      // must stand between the same two ticks as the real resize for playback to match.
      Form->Recorder.Resize(700, 400);
      Form->FollowFieldSize(false);
    }
    Tick();
  }
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  TReplay replay = ReadReplay(Form->HighScores().PendingReplay());
  // The recorder doesn't know that the resize was done the old way, so the rules number is set
  // here to tell playback which way to take.
  replay.Rules = 1;
  const TReplayOutcome former = VerifyReplay(WriteReplay(replay));
  EXPECT_TRUE(former.Matched) << former.Problem;
  // Nothing but the rules number differs from the replay that just matched, so the mismatch can
  // come only from how the resize is handled.
  replay.Rules = kReplayRules;
  EXPECT_FALSE(VerifyReplay(WriteReplay(replay)).Matched);
}

// A recording changed and sealed again (as someone editing it would) plays back as a mismatch,
// saying where, instead of passing for the game it claims.
TEST_F(RecordedGame, AnAlteredRecordingIsAMismatch) {
  const TReplay real = ReadReplay(PlayIdleGame());
  // The problem text may stand anywhere in the outcome's message, unlike the refusals above, which
  // must start with theirs.
  struct Alteration {
    const char* what;
    std::function<void(TReplay&)> change;
    const char* problem;
  };
  const Alteration alterations[] = {
      {"a higher score", [](TReplay& r) { r.Score += 1000; }, "the game reached"},
      {"fewer ticks",
       [](TReplay& r) {
         // The total goes down along with the run, or the reader would refuse the file for a count
         // that disagrees and playback would never start. The last step must be a run of at least
         // two ticks, because a run of 0 is refused too.
         r.Steps.back().Count -= 1;
         r.Ticks -= 1;
       },
       "the recording ends while the game goes on"},
      {"more ticks",
       [](TReplay& r) {
         // Again the total follows the steps, so that the extra 50 ticks are noticed by the game
         // and not by the reader.
         r.Steps.push_back(RunOf(kIdle, 50));
         r.Ticks += 50;
       },
       "the game ended before its recording did"},
      {"a protection that never was",
       [](TReplay& r) { r.Steps.insert(r.Steps.begin() + 1, EventOf(TReplayOp::ProtectionStep)); },
       "the protection counts down while the ship has none"},
      {"another start (same length and score: the idle ship's end does not hang on chance)",
       [](TReplay& r) { r.Random.Draws += 1; }, ""},
      {"a level that was not complete",
       [](TReplay& r) { r.Steps.insert(r.Steps.begin() + 1, EventOf(TReplayOp::NextLevel)); },
       "a level goes on that was not complete"},
  };
  for (const Alteration& a : alterations) {
    // Each change starts from a new copy of the real recording, so the alterations don't add up.
    TReplay altered = real;
    a.change(altered);
    // WriteReplay seals the altered steps with a new checksum, which leaves playback as the only
    // thing that can tell them from the real game.
    const TReplayOutcome outcome = VerifyReplay(WriteReplay(altered));
    EXPECT_FALSE(outcome.Matched) << a.what;
    EXPECT_NE(outcome.Problem.find(a.problem), std::string::npos) << a.what << ": " << outcome.Problem;
  }
}

}  // namespace
}  // namespace qi::test
