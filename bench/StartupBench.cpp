// Start-up to the first painted frame: window, scene (with its pictures), settings, main menu,
// first paint. Only the first run is cold (pictures are decoded once per process), so the
// benchmark runs once; run it under a real display (Xvfb) or SDL's dummy driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "game/GameForm.h"
#include "platform/Application.h"
#include "platform/KnownFolders.h"
#include "support/FakeAudio.h"
#include "support/TempDir.h"

namespace qi {
namespace {

void StartupToFirstFrame(benchmark::State& state) {
  test::TempDir docs;
  for (auto _ : state) {
    TSystemClock clock;
    TScheduler scheduler(clock);
    TRandom random(1);
    FakeMediaPlayer music;
    FakeWaveSoundPlayer effects;
    const auto t0 = std::chrono::steady_clock::now();
    TApplication app;
    std::string error;
    if (!app.Open("Quorple Invader", 598, 335, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    SetArtScale(app.Scale());
    PreloadArt();
    const auto t1 = std::chrono::steady_clock::now();
    auto form = std::make_unique<TGameForm>(
        TGameEnvironment{scheduler, random, app, music, effects, docs.Folder(), ExecutableFolder()});
    app.SetScheduler(&scheduler);
    app.SetRoot(form->Root.get());
    app.SetDialogs(&form->Dialogs());
    const auto t2 = std::chrono::steady_clock::now();
    form->FormCreate();
    const auto t3 = std::chrono::steady_clock::now();
    app.Invalidate();
    app.PaintIfNeeded();
    const auto t4 = std::chrono::steady_clock::now();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    state.counters["window_ms"] = ms(t0, t1);
    state.counters["scene_ms"] = ms(t1, t2);
    state.counters["create_ms"] = ms(t2, t3);
    state.counters["paint_ms"] = ms(t3, t4);
    benchmark::DoNotOptimize(app.FramesPainted());
    state.PauseTiming();
    app.SetDialogs(nullptr);
    app.SetRoot(nullptr);
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(StartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qi

BENCHMARK_MAIN();
