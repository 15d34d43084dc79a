// One game tick on a busy playfield: the full formation, a saucer, enemy shots, an explosion, a
// bonus and a player's shot in flight. The scene is put back before every tick (outside the
// timed region), so each measured tick does the same work. Heap allocations inside the tick are
// counted through the global allocation functions below.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "game/GameForm.h"
#include "game/SpriteTags.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace {
std::size_t gAllocations = 0;
}

// The replacements below pair malloc with free; GCC cannot see through the replaced operators.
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

// Music that is always playing mid-piece, so the tick never restarts it.
class SteadyMusic : public IMediaPlayer {
 public:
  void SetFileName(const std::string&) override {}
  const std::string& FileName() const override { return FName; }
  bool HasMedia() const override { return true; }
  void Play() override {}
  void Stop() override {}
  TMediaState State() const override { return TMediaState::Playing; }
  float Volume() const override { return 1; }
  void SetVolume(float) override {}
  TMediaTime CurrentTime() const override { return MediaTimeScale; }
  void SetCurrentTime(TMediaTime) override {}
  TMediaTime Duration() const override { return 60 * MediaTimeScale; }

 private:
  std::string FName = "music.mp3";
};

class SilentWaves : public IWaveSoundPlayer {
 public:
  void Play(const std::string&) override { ++Plays; }
  int Plays = 0;
};

class BusyPlayfield {
 public:
  BusyPlayfield()
      : Form(std::make_unique<TGameForm>(
            TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder()})) {
    Form->FormCreate();
    Form->MainMenuFramePlayBTNClick(nullptr);
    Form->InstructionsFrameContinueBTNClick(nullptr);
    Form->PauseLoop();  // the benchmark runs the tick itself

    Saucer = Form->SpawnSaucer(-kSaucerSpeed, 0, 0, 0);
    Form->EnemyList->Add(Saucer);
    Form->FlyingSaucer = 1;
    Bonus = Form->SpawnCollectible(0, 0);
    Form->CollectList->Add(Bonus);
    Shot = Form->SpawnPlayerShot(Form->Ship, 0, 0, 0);
    Form->ProjList->Add(Shot);
    Form->Explode(0, 0);
    Blast = (*Form->ExplosionList)[0];
    // Warm the enemy-shot pool beyond anything one tick can use.
    std::vector<TRectangle*> spare;
    for (int i = 0; i < 40; ++i) spare.push_back(Form->SpawnEnemyShot(Form->Ship, 0, 0, 180));
    for (TRectangle* s : spare) Form->ReturnToPool(*Form->EnemyProjPool, s);
    for (int i = 0; i < kEnemyShots; ++i)
      Form->EnemyProjList->Add(Form->SpawnEnemyShot(Form->Ship, 0, 0, 180));
    Reset();
  }

  // Puts every moving thing back where the measured tick expects it.
  void Reset() {
    TGameForm& f = *Form;
    f.Enemies->Position = {100, 8};
    SetFormationMovingLeft(*f.Enemies, false);
    f.EnemyDistance = 1;
    f.BottomMostEnemyY = 201;
    TPlayerData& p = *f.PlayerData;
    p.Lives = kStartLives;
    p.Health = kFullHealth;
    p.Invulnerable = 0;
    p.FireInterval = 0;
    p.Score = 0;
    for (TControl* w : f.WallLayout->ControlCollection()) {
      SetHits(*w, 0);
      w->SetVisible(true);
    }
    Saucer->Position = {200, 20};
    SetHits(*Saucer, 0);
    f.FlyingSaucer = 1;
    Bonus->Position = {420, 60};
    Bonus->RotationAngle = 30;
    SetAge(*Bonus, 0);
    Shot->Position = {60, 200};  // climbing in a lane clear of the aliens and the walls
    SetHits(*Shot, 0);
    SetAge(*Blast, 0);
    // Shots fired during the last tick go back to the pool; the standing ones fall from the top.
    TSpriteList& shots = *f.EnemyProjList;
    while (shots.Count() > kEnemyShots) {
      f.ReturnToPool(*f.EnemyProjPool, shots[shots.Count() - 1]);
      shots.Delete(shots.Count() - 1);
    }
    for (int i = 0; i < shots.Count(); ++i) {
      shots[i]->Position = {130.0f + 120.0f * static_cast<float>(i), 100};
      SetHits(*shots[i], 0);
    }
  }

  bool StillBusy() const {
    const TGameForm& f = *Form;
    return f.CurrentStage == stPlaying && f.EnemyList->Count() == kFormationCells + 1 &&
           f.EnemyProjList->Count() >= kEnemyShots && f.ExplosionList->Count() == 1 &&
           f.CollectList->Count() == 1 && f.ProjList->Count() == 1;
  }

  static constexpr int kEnemyShots = 4;

  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{1234};
  test::FakePlatform Platform;
  SteadyMusic Music;
  SilentWaves Waves;
  test::TempDir Data, Docs;
  std::unique_ptr<TGameForm> Form;
  TRectangle* Saucer = nullptr;
  TRectangle* Bonus = nullptr;
  TRectangle* Shot = nullptr;
  TRectangle* Blast = nullptr;
};

void BM_GameTick(benchmark::State& state) {
  {
    // The counter must see allocations at all, or a zero below would mean nothing.
    const std::size_t before = gAllocations;
    int* probe = new int(1);
    benchmark::DoNotOptimize(probe);
    delete probe;
    if (gAllocations != before + 1) state.SkipWithError("the allocation counter is not in effect");
  }
  BusyPlayfield field;
  std::vector<float> samples;
  samples.reserve(2'000'000);
  std::size_t allocations = 0;
  bool busy = true;
  for (auto _ : state) {
    field.Reset();
    const std::size_t before = gAllocations;
    const auto start = std::chrono::steady_clock::now();
    field.Form->GameLoopTimer(field.Form->GameLoop);
    const auto stop = std::chrono::steady_clock::now();
    allocations += gAllocations - before;
    busy = busy && field.StillBusy();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    if (samples.size() < samples.capacity()) samples.push_back(static_cast<float>(seconds * 1e6));
  }
  if (!busy) state.SkipWithError("the scene did not stay busy");
  std::sort(samples.begin(), samples.end());
  const auto at = [&samples](double q) {
    return samples.empty() ? 0.0 : samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["allocs_per_tick"] =
      static_cast<double>(allocations) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

BENCHMARK(BM_GameTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
}  // namespace qi

BENCHMARK_MAIN();
