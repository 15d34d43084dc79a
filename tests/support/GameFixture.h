#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/GameForm.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "support/FakeAudio.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace qi::test {

// A headless game: manual clock, seeded random source, fake window and audio, temporary data
// and Documents folders. SetUp creates the form and runs its start-up.
class GameFixture : public ::testing::Test {
 public:
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{1234};
  FakePlatform Platform;
  FakeMediaPlayer Music;
  FakeWaveSoundPlayer Waves;
  TempDir Data;
  TempDir Docs;
  std::unique_ptr<TGameForm> Form;

  // Override to lay out the data folder before the form starts.
  virtual void PrepareData() {}

  void SetUp() override {
    PrepareData();
    CreateForm();
  }

  void CreateForm() {
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder()});
    Form->FormCreate();
  }

  // From the main menu into play: Play, then Continue.
  void StartGame() {
    Form->MainMenuFramePlayBTNClick(nullptr);
    Form->InstructionsFrameContinueBTNClick(nullptr);
  }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Form->GameLoopTimer(Form->GameLoop);
  }

  // Advances the clock and lets due timers and animations run, as the event loop would.
  void RunFor(double ms) {
    const double step = 4;
    for (double t = 0; t < ms; t += step) {
      Clock.AdvanceMs(step);
      Scheduler.RunTimers();
      Scheduler.StepAnimations();
    }
  }

  TDialogService& Dialogs() { return Form->Dialogs(); }
};

}  // namespace qi::test
