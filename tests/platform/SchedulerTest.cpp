#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Scheduler.h"

namespace qi {
namespace {

// Animations that a finished one's handler changes while the scheduler steps them all: the
// list is walked as it stood when the turn began, less what a step took away.
struct StepCase {
  const char* Name;
  int Count;  // running animations, the first of them finishing this turn
};

class AnimationSteps : public ::testing::TestWithParam<StepCase> {
 protected:
  AnimationSteps() {
    for (int i = 0; i < GetParam().Count; ++i) {
      auto a = std::make_unique<TBitmapListAnimation>(Scheduler);
      a->AnimationCount = 4;
      // The first runs once and is over this turn; the rest loop and move to their next frame.
      a->Duration = i == 0 ? 0.1 : 1.0;
      a->Loop = i != 0;
      a->Start();
      Animations.push_back(std::move(a));
    }
    Clock.AdvanceMs(300);
  }

  TManualClock Clock;
  TScheduler Scheduler{Clock};
  std::vector<std::unique_ptr<TBitmapListAnimation>> Animations;
};

TEST_P(AnimationSteps, OneDestroyedByAFinishedOnesHandlerIsNotSteppedAndTheRestAre) {
  const int last = GetParam().Count - 1;
  Animations[0]->OnFinish = [this, last](TObject*) { Animations[static_cast<std::size_t>(last)].reset(); };
  EXPECT_FALSE(Scheduler.StepAnimations()) << "none is on a shape: no picture changed";
  EXPECT_EQ(Animations[static_cast<std::size_t>(last)], nullptr);
  EXPECT_FALSE(Animations[0]->Running());
  for (int i = 1; i < last; ++i) EXPECT_EQ(Animations[static_cast<std::size_t>(i)]->CurrentFrame(), 1) << i;
  EXPECT_EQ(Scheduler.RunningAnimations().size(), static_cast<std::size_t>(last - 1));
}

TEST_P(AnimationSteps, OneStartedByAHandlerWaitsForTheNextTurn) {
  TBitmapListAnimation late(Scheduler);
  late.AnimationCount = 4;
  late.Duration = 1.0;
  late.Loop = true;
  Animations[0]->OnFinish = [&late](TObject*) { late.Start(); };
  Scheduler.StepAnimations();
  EXPECT_EQ(late.CurrentFrame(), 0) << "started at this turn's time, at its first frame";
  Clock.AdvanceMs(300);
  Scheduler.StepAnimations();
  EXPECT_EQ(late.CurrentFrame(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lists, AnimationSteps,
                         ::testing::Values(StepCase{"AFew", 4},
                                           // More than a screen has: the copy is made on the heap.
                                           StepCase{"Many", 100}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Timers walk the same way: one that a handler destroyed before its turn does not fire.
TEST(TimerRuns, OneDestroyedByAnEarlierHandlerDoesNotFireAndTheRestDo) {
  TManualClock clock;
  TScheduler scheduler{clock};
  std::vector<std::unique_ptr<TTimer>> timers;
  std::vector<int> fired(3, 0);
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_unique<TTimer>(scheduler);
    t->Interval = 10;
    t->OnTimer = [&fired, i](TObject*) { ++fired[static_cast<std::size_t>(i)]; };
    t->SetEnabled(true);
    timers.push_back(std::move(t));
  }
  timers[0]->OnTimer = [&](TObject*) {
    ++fired[0];
    timers[2].reset();
  };
  clock.AdvanceMs(10);
  EXPECT_EQ(scheduler.RunTimers(), 2);
  EXPECT_EQ(fired, (std::vector<int>{1, 1, 0}));
  clock.AdvanceMs(10);
  EXPECT_EQ(scheduler.RunTimers(), 2) << "the two left fire again";
}

}  // namespace
}  // namespace qi
