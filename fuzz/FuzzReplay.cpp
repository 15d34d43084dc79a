// A recording from anywhere (a file, the table) is either refused with a message or read into a
// game that plays back to an outcome; it never crashes, hangs or reads out of bounds. Half the
// inputs are sealed with a valid checksum here, so the fuzzer reaches past the checksum into the
// entries and the playback.

#include <string>

#include "FuzzSupport.h"
#include "game/Replay.h"
#include "game/ReplayDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qi::fuzz::TReader in(data, size);
  const bool seal = in.Byte() & 1;
  std::string bytes = in.Rest();
  if (seal) {
    const std::uint32_t crc = qi::Crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  }
  qi::TReplay replay;
  try {
    replay = qi::ReadReplay(bytes);
  } catch (const qi::TReplayError& e) {
    QI_FUZZ_CHECK(std::string(e.what()).rfind("The replay", 0) == 0 ||
                  std::string(e.what()).rfind("This is not", 0) == 0);
    return 0;
  }
  // What was read writes back to a recording that reads the same.
  const qi::TReplay again = qi::ReadReplay(qi::WriteReplay(replay));
  QI_FUZZ_CHECK(again.Steps == replay.Steps && again.Score == replay.Score && again.Ticks == replay.Ticks &&
                again.Random == replay.Random && again.EndDraws == replay.EndDraws);
  // Short recordings are played back too; a long one (or one whose random source starts far on,
  // which takes a while to reach) costs the fuzzer time, not coverage.
  if (bytes.size() <= 4096 && replay.Ticks <= 20000 && replay.Random.Draws <= (1u << 22)) {
    const qi::TReplayOutcome outcome = qi::VerifyReplay(replay);
    QI_FUZZ_CHECK(outcome.Matched || !outcome.Problem.empty());
    QI_FUZZ_CHECK(outcome.Ticks <= replay.Ticks);
  }
  return 0;
}
