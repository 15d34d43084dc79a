// Frames of play painted by SDL's software renderer into a surface of the window's size, as the
// window paints them: whole (cleared, every control painted) or in part (only what changed since
// the last frame). The game runs on its own timer with the ship steering and firing; three
// frames are painted between two ticks, each at its own blend. The ticks are not timed.
//   bench_PaintBench [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <memory>

#include "game/GameForm.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/Random.h"
#include "platform/Repaint.h"
#include "platform/Scheduler.h"
#include "platform/SdlHandles.h"
#include "support/FakeAudio.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace qi {
namespace {

class PlayingGame {
 public:
  PlayingGame() { Start(); }

  void Start() {
    Motion.SetRoot(nullptr);
    Form.reset();
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder()});
    Form->FormCreate();
    Form->MainMenuFramePlayBTNClick(nullptr);
    Form->InstructionsFrameContinueBTNClick(nullptr);
    Motion.SetRoot(Form->Root.get());
    Scheduler.SetTickTimer(Form->GameLoop, &Motion);
    Ticks = 0;
  }

  // The next tick, steering one way then the other and firing now and then.
  void Tick() {
    if (Form->CurrentStage != stPlaying || !Form->GameLoop->Enabled()) Start();
    ++Ticks;
    if (Ticks % 40 == 0) {
      Form->RightReleased();
      Form->LeftPressed();
    } else if (Ticks % 40 == 20) {
      Form->LeftReleased();
      Form->RightPressed();
    }
    if (Ticks % 7 == 0) Form->FirePressed();
    if (Ticks % 7 == 1) Form->FireReleased();
    Clock.Set(Form->GameLoop->DueAt());
    Scheduler.RunTimers();
    Scheduler.StepAnimations();
  }

  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{1234};
  test::FakePlatform Platform;
  FakeMediaPlayer Music;
  FakeWaveSoundPlayer Waves;
  test::TempDir Data, Docs;
  TMotion Motion;
  std::unique_ptr<TGameForm> Form;
  int Ticks = 0;
};

void BM_PlayFrame(benchmark::State& state) {
  const bool partial = state.range(0) != 0;
  PlayingGame game;
  const TSurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, 598, 335, 32, SDL_PIXELFORMAT_RGB888)};
  const TRendererHandle renderer{surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr};
  if (!renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  TCanvas canvas(renderer.get(), 1);
  // As the window's software renderer does.
  canvas.SetTargetFormat(SDL_PIXELFORMAT_RGB888);
  canvas.SetTurnedCopies(true);
  TRepainter repainter;
  repainter.SetEnabled(partial);
  int frame = 0;
  double damaged = 0, rects = 0;
  for (auto _ : state) {
    if (frame % 3 == 0) {
      state.PauseTiming();
      game.Tick();
      state.ResumeTiming();
    }
    const float blend = 0.2f + 0.3f * static_cast<float>(frame % 3);
    repainter.Paint(renderer.get(), canvas, *game.Form->Root, blend, nullptr);
    SDL_RenderFlush(renderer.get());
    // A whole frame paints everything and has no damage of its own.
    for (const SDL_Rect& r : repainter.Damage()) damaged += static_cast<double>(r.w) * r.h;
    rects += static_cast<double>(repainter.Damage().size());
    ++frame;
  }
  state.counters["whole_frames"] = static_cast<double>(repainter.FullFrames());
  // Per frame painted in part: pixels repainted, and the rectangles they come in.
  const auto parts = static_cast<double>(repainter.PartialFrames());
  if (parts > 0) {
    state.counters["damage_px"] = damaged / parts;
    state.counters["rects"] = rects / parts;
  }
}

// A fixed number of frames: every run paints the same game.
BENCHMARK(BM_PlayFrame)->ArgName("partial")->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qi

BENCHMARK_MAIN();
