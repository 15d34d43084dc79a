// What recording costs and what it comes to: the recorder's work per tick (and that it allocates
// nothing), the size of a long game's recording, and how fast a recording plays back headless
// (what --verify-replays does for every stored score).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "game/GameForm.h"
#include "game/Replay.h"
#include "game/ReplayDriver.h"
#include "highscores/FrameHighScores.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "support/FakeAudio.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace {
std::size_t gAllocations = 0;
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace qi {
namespace {

constexpr int kTicksPerMinute = 60 * 1000 / kTickIntervalMs;

// The controls as a lively player holds them: the soak's mix of presses and releases, which
// changes what is held every few ticks.
class LivelyPlayer {
 public:
  explicit LivelyPlayer(unsigned seed) : FRng(seed) {}
  TTickInput Next() {
    switch (FPick(FRng)) {
      case 1: FInput.LeftButtonDown = true, FInput.RightButtonDown = false; break;
      case 2: FInput.LeftButtonDown = false; break;
      case 3: FInput.RightButtonDown = true, FInput.LeftButtonDown = false; break;
      case 4: FInput.RightButtonDown = false; break;
      case 5: FInput.FireButtonDown = true; break;
      case 6: FInput.FireButtonDown = false; break;
      case 7: FInput = {}; break;
      default: break;
    }
    return FInput;
  }

 private:
  std::mt19937 FRng;
  std::discrete_distribution<int> FPick{{400, 12, 6, 12, 6, 14, 5, 2}};
  TTickInput FInput;
};

// The recorder alone, over ten-minute games of lively controls: time and allocations per tick,
// and the recording's size.
void BM_RecorderTick(benchmark::State& state) {
  TReplayRecorder recorder;
  LivelyPlayer player(7);
  std::vector<TTickInput> inputs;
  for (int i = 0; i < 10 * kTicksPerMinute; ++i) inputs.push_back(player.Next());
  recorder.Begin({}, 598, 335, false);  // the first game reserves the room every later one reuses
  std::size_t allocations = 0, bytes = 0, games = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocations;
    recorder.Begin({1, 2}, 598, 335, false);
    for (const TTickInput& input : inputs) recorder.Tick(input);
    recorder.Finish(TReplayEnding::Lost, 0, 0);
    allocations += gAllocations - before;
    bytes = recorder.Size();
    ++games;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(games * inputs.size()));
  state.counters["allocs_per_tick"] =
      static_cast<double>(allocations) / static_cast<double>(games * inputs.size());
  state.counters["bytes_10min"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecorderTick)->Unit(benchmark::kMicrosecond);

// A real game played to its end with lively controls, a tap now and then and the level-skip key
// every few minutes (so it lasts and crosses levels): its recording's size, and its playback.
struct LongGame {
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{2024};
  test::FakePlatform Platform;
  FakeMediaPlayer Music;
  FakeWaveSoundPlayer Waves;
  test::TempDir Data, Docs;
  std::string Recording;
  std::uint64_t Ticks = 0;
  int Levels = 1;

  LongGame() {
    TGameForm form(TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder()});
    form.FormCreate();
    form.MainMenuFramePlayBTNClick(nullptr);
    form.InstructionsFrameContinueBTNClick(nullptr);
    LivelyPlayer player(11);
    for (int t = 0; t < 200 * kTicksPerMinute; ++t) {
      if (form.CurrentStage == stLevelComplete) {
        form.NextLevel();
        ++Levels;
      }
      if (form.CurrentStage != stPlaying) break;
      static_cast<TTickInput&>(form) = player.Next();
      if (t % 97 == 0) form.FireBTNClick(nullptr);
      if (t % (3 * kTicksPerMinute) == kTicksPerMinute) form.SkipLevel();
      if (form.CurrentStage != stPlaying) continue;
      Clock.Advance(kTickIntervalMs * 1000);
      Scheduler.RunTimers();
    }
    Recording = form.HighScores().PendingReplay();
    Ticks = ReadReplay(Recording).Ticks;
  }
};

void BM_LongGameRecording(benchmark::State& state) {
  static LongGame game;
  if (game.Recording.empty()) state.SkipWithError("the game did not end");
  TReplay replay;
  for (auto _ : state) replay = ReadReplay(game.Recording);
  state.counters["bytes"] = static_cast<double>(game.Recording.size());
  state.counters["minutes"] = static_cast<double>(game.Ticks) / kTicksPerMinute;
  state.counters["bytes_per_minute"] =
      static_cast<double>(game.Recording.size()) / (static_cast<double>(game.Ticks) / kTicksPerMinute);
  state.counters["levels"] = game.Levels;
}
BENCHMARK(BM_LongGameRecording)->Unit(benchmark::kMicrosecond);

// Headless playback of that game, as --verify-replays runs it: ticks per second.
void BM_VerifyLongGame(benchmark::State& state) {
  static LongGame game;
  bool matched = true;
  for (auto _ : state) matched = matched && VerifyReplay(game.Recording).Matched;
  if (!matched) state.SkipWithError("the playback did not match");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(game.Ticks));
  state.counters["ticks"] = static_cast<double>(game.Ticks);
}
BENCHMARK(BM_VerifyLongGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qi

BENCHMARK_MAIN();
