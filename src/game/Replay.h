#pragma once

// A game's recording: where the random source stood and the playfield's size when it began, then
// every tick's controls (runs of equal controls stored once) and every event that changes play
// between ticks, up to the end with the score reached. The byte format is described in README.md.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/TickInput.h"
#include "platform/Random.h"

namespace qi {

// What one entry of a recording says happened. The values are the bytes that mark them.
enum class TReplayOp : std::uint8_t {
  NextLevel = 0x01,       // Continue on the level-complete screen
  SkipLevel = 0x02,       // the level-skip key
  FireTap = 0x03,         // a tap on the fire button (fires at once, outside the tick)
  ProtectionStep = 0x04,  // one step of the protection's countdown after a lost life
  Resize = 0x05,          // the playfield's new width and height
  Turn = 0x06,            // the screen turned: the new orientation
  Pause = 0x07,
  Resume = 0x08,
  Background = 0x09,
  Foreground = 0x0A,
  ExitAsked = 0x0B,
  ExitAnswered = 0x0C,  // Value 1 for Yes
  End = 0x0F,
  Ticks = 0x10,  // 0x10 | controls: a run of Count ticks with the same controls
};

// How a recorded game ended.
enum class TReplayEnding : std::uint8_t { Lost = 0, Left = 1 };

struct TReplayStep {
  TReplayOp Op = TReplayOp::Ticks;
  TTickInput Input;         // Ticks
  std::uint32_t Count = 0;  // Ticks: how many, at least 1
  float Width = 0, Height = 0;  // Resize
  std::uint8_t Value = 0;       // Turn: the orientation; ExitAnswered: 1 for Yes

  bool operator==(const TReplayStep&) const = default;
};

inline constexpr std::uint8_t kReplayFormat = 1;  // the layout of the bytes
// The rules of play the game plays by. Rules 2: a resize or a turn during play keeps the ship where
// it was (clamped to the field), and the ship stops at the field's edges instead of up to a step
// past them; rules 1, which still play back, put it in the middle again and let it past.
inline constexpr std::uint8_t kReplayRules = 2;
inline constexpr std::uint8_t kOldestReplayRules = 1;

// A recording read back.
struct TReplay {
  std::uint8_t Rules = kReplayRules;
  TRandomState Random;
  float Width = 0, Height = 0;       // the playfield at the start
  bool FormationMovingLeft = false;  // the formation's direction of march at the start
  std::vector<TReplayStep> Steps;    // every entry up to the end, in order
  TReplayEnding Ending = TReplayEnding::Lost;
  std::int64_t Score = 0;   // the score the game ended with
  std::uint64_t Ticks = 0;  // ticks played in all (the sum of the runs)
  std::uint64_t EndDraws = 0;  // where the random source stood at the end: a fingerprint of the game
};

// Why a recording could not be read, in words for the player.
class TReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No real game comes near these: a day of play, and a few megabytes for a recording.
inline constexpr std::uint64_t kMaxReplayTicks = 24ull * 3600 * 1000 / 36;
inline constexpr std::size_t kMaxReplayBytes = 8u << 20;
// The furthest position of the random source a recording may start from.
inline constexpr std::uint64_t kMaxReplayDraws = 1ull << 31;
// The largest playfield side a recording may name, in logical pixels.
inline constexpr float kMaxReplaySide = 32768;

// Reads a whole recording; throws TReplayError saying what is wrong with it.
TReplay ReadReplay(std::string_view bytes);
// The bytes of a recording (the inverse of ReadReplay for any recording it accepts).
std::string WriteReplay(const TReplay& replay);

// CRC-32 (the polynomial of zip and PNG).
std::uint32_t Crc32(std::string_view bytes);

// Records one game as it is played. Begin reserves room for a long game, so a tick costs a
// comparison and a count, and an entry a few bytes in that room.
class TReplayRecorder {
 public:
  void Begin(const TRandomState& random, float width, float height, bool formationMovingLeft);
  bool Active() const { return FActive; }
  void Tick(const TTickInput& input) {
    if (!FActive) return;
    if (FRunCount > 0 && input == FRunInput && FRunCount < UINT32_MAX) {
      ++FRunCount;
    } else {
      FlushRun();
      FRunInput = input;
      FRunCount = 1;
    }
    ++FTicks;
  }
  // An event between ticks (not Ticks, Resize or End).
  void Event(TReplayOp op, std::uint8_t value = 0);
  void Resize(float width, float height);
  // Closes the recording; the bytes are then complete.
  void Finish(TReplayEnding ending, std::int64_t score, std::uint64_t draws);
  // A finished recording's bytes, handed over once; empty when none is finished.
  std::string Take();
  std::uint64_t Ticks() const { return FTicks; }
  // Bytes written so far, and room reserved (tests and benchmarks watch these).
  std::size_t Size() const { return FBytes.size(); }
  std::size_t Capacity() const { return FBytes.capacity(); }

 private:
  void FlushRun();

  std::string FBytes;
  bool FActive = false;
  bool FFinished = false;
  TTickInput FRunInput;
  std::uint32_t FRunCount = 0;
  std::uint64_t FTicks = 0;
};

}  // namespace qi
