#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FramePacer.h"
#include "platform/Motion.h"
#include "platform/Scheduler.h"

namespace qi {
namespace {

constexpr std::int64_t kPeriod = 16'667;  // 60 Hz
constexpr std::int64_t kTick = 36'000;

// The play loop as the window runs it, on a manual clock: sleep in whole milliseconds until the
// tick or the frame is due, run the due timers, then paint if the pacer says so. Painting a
// frame takes the time PaintCost gives it.
struct PacedLoop {
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TTimer Tick{Scheduler};
  TMotion Motion;
  TFramePacer Pacer;
  std::function<std::int64_t(int frame)> PaintCost = [](int) { return 1'000; };
  std::vector<std::int64_t> Presents;
  std::vector<std::uint64_t> TicksShown;  // ticks run when each frame was painted
  std::vector<std::int64_t> TickLateness;
  std::vector<std::int64_t> TickTimes;

  PacedLoop() {
    Pacer.SetPeriod(kPeriod);
    Tick.Interval = 36;
    Tick.OnTimer = [this](TObject*) {
      const std::int64_t now = Clock.NowMicros();
      TickTimes.push_back(now);
      // Where the timer's own schedule put this tick (it does not burst after a stall).
      TickLateness.push_back(now - (Tick.DueAt() - kTick));
    };
    Scheduler.SetTickTimer(&Tick, &Motion);
    Tick.SetEnabled(true);
  }

  void RunFor(std::int64_t micros) {
    const std::int64_t end = Clock.NowMicros() + micros;
    for (int guard = 0; Clock.NowMicros() < end; ++guard) {
      ASSERT_LT(guard, 1'000'000) << "the loop stopped making progress";
      const std::int64_t now = Clock.NowMicros();
      const std::int64_t wake =
          std::min(Pacer.PaintAt(now, Scheduler.NextTickDue()), now + Scheduler.MicrosUntilNextDue());
      if (wake > now) Clock.Set(now + (wake - now + 999) / 1000 * 1000);
      Scheduler.RunTimers();
      if (Pacer.ShouldPaint(Clock.NowMicros(), Scheduler.NextTickDue())) Paint();
    }
  }

  void Paint() {
    const std::int64_t start = Clock.NowMicros();
    TicksShown.push_back(Motion.Ticks());
    Clock.Advance(PaintCost(static_cast<int>(Presents.size())));
    const std::int64_t done = Clock.NowMicros();
    Pacer.Painted(start, done, done);
    Presents.push_back(done);
  }

  std::vector<std::int64_t> Intervals(std::size_t from = 1) const {
    std::vector<std::int64_t> out;
    for (std::size_t i = std::max<std::size_t>(1, from); i < Presents.size(); ++i)
      out.push_back(Presents[i] - Presents[i - 1]);
    return out;
  }
};

std::int64_t PacingPercentile(std::vector<std::int64_t> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct PacingCase {
  const char* Name;
  std::function<std::int64_t(int frame)> Cost;
  std::int64_t TickSlack;  // how late a tick may run: the loop's millisecond sleeps, plus jitter
};

class FramePacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(FramePacing, FramesComeEvenlyAtTheDisplayRateAndTicksOnTime) {
  PacedLoop loop;
  loop.PaintCost = GetParam().Cost;
  loop.RunFor(3'000'000);
  const auto intervals = loop.Intervals();
  ASSERT_FALSE(intervals.empty());
  EXPECT_GE(loop.Presents.size(), 171u) << "at least 95 % of 60 frames a second";
  EXPECT_LE(loop.Presents.size(), 181u);
  const std::int64_t median = PacingPercentile(intervals, 0.5);
  EXPECT_NEAR(median, kPeriod, 1'000);
  EXPECT_LE(PacingPercentile(intervals, 0.99), median * 3 / 2);
  // No bunching: never two frames closer than half a period.
  EXPECT_GE(*std::min_element(intervals.begin(), intervals.end()), kPeriod / 2);
  EXPECT_EQ(loop.TickTimes.size(), 3'000'000u / kTick);
  EXPECT_LE(*std::max_element(loop.TickLateness.begin(), loop.TickLateness.end()), GetParam().TickSlack);
}

INSTANTIATE_TEST_SUITE_P(Costs, FramePacing,
                         ::testing::Values(PacingCase{"Light", [](int) { return 300; }, 1'000},
                                           PacingCase{"AsInPlay", [](int) { return 1'000; }, 1'000},
                                           PacingCase{"Heavy", [](int) { return 6'000; }, 1'000},
                                           PacingCase{"Uneven",
                                                      [](int f) { return f % 3 == 0 ? 1'500 : 500; }, 1'500}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct StallCase {
  const char* Name;
  std::int64_t Stall;
  std::size_t Ticks;  // in two seconds: a stall shorter than a tick costs none
};

class StalledFrame : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledFrame, DropsFramesNotTicks) {
  PacedLoop loop;
  constexpr int kStalled = 30;
  const std::int64_t stall = GetParam().Stall;
  loop.PaintCost = [stall](int f) -> std::int64_t { return f == kStalled ? stall : 1'000; };
  loop.RunFor(2'000'000);
  ASSERT_GT(loop.Presents.size(), static_cast<std::size_t>(kStalled + 10));
  const std::int64_t stallEnd = loop.Presents[kStalled];
  // The tick that came due while the frame stalled runs as soon as it ends, before any frame,
  // and once: the timer does not burst to catch up.
  const auto next = std::find_if(loop.TickTimes.begin(), loop.TickTimes.end(),
                                 [&](std::int64_t t) { return t >= stallEnd; });
  ASSERT_NE(next, loop.TickTimes.end());
  ASSERT_NE(next + 1, loop.TickTimes.end());
  EXPECT_LE(*next, stallEnd + 1'000);
  EXPECT_GE(*(next + 1) - *next, 2'000) << "no second tick in the same turn";
  EXPECT_GT(loop.TicksShown[kStalled + 1], loop.TicksShown[kStalled]) << "the next frame shows that tick";
  EXPECT_EQ(loop.TickTimes.size(), GetParam().Ticks);
  // Afterwards the frames return to the grid without a burst to catch up.
  const auto after = loop.Intervals(kStalled + 1);
  EXPECT_GE(*std::min_element(after.begin(), after.end()), kPeriod / 2);
  EXPECT_NEAR(PacingPercentile(after, 0.5), kPeriod, 1'000);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledFrame,
                         ::testing::Values(StallCase{"ShorterThanATick", 30'000, 2'000'000 / kTick},
                                           // The timer then starts its count again from the late tick.
                                           StallCase{"SeveralTicksLong", 120'000, 2'000'000 / kTick - 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FramePacing, ASlowFirstFrameDoesNotKeepTheNextOnesWaiting) {
  // The first frame of a screen makes its textures: it may take far longer than any after it.
  PacedLoop loop;
  loop.PaintCost = [](int f) -> std::int64_t { return f == 0 ? 300'000 : 1'000; };
  loop.RunFor(2'000'000);
  const auto late = std::count_if(loop.Presents.begin(), loop.Presents.end(),
                                  [&](std::int64_t t) { return t > loop.Clock.NowMicros() - 1'000'000; });
  EXPECT_GE(late, 57) << "60 frames a second again after it";
}

TEST(FramePacing, AFrameDueJustBeforeATickWaitsForTheTick) {
  TFramePacer pacer;
  pacer.SetPeriod(kPeriod);
  pacer.Painted(0, 2'000, 2'000);  // painting takes 2 ms; the grid starts at 0
  const std::int64_t slot = kPeriod;
  EXPECT_EQ(pacer.PaintAt(slot - 5'000, -1), slot);
  EXPECT_EQ(pacer.PaintAt(slot - 5'000, slot + 50'000), slot) << "a tick far off changes nothing";
  EXPECT_EQ(pacer.PaintAt(slot - 5'000, slot + 1'500), slot + 1'500) << "the tick first, then the frame";
  EXPECT_EQ(pacer.PaintAt(slot - 5'000, slot - 1'000), slot)
      << "a tick before the frame runs in its own turn";
}

TEST(FramePacing, VsyncFollowsThePresentsThatWaitedForTheDisplay) {
  TFramePacer pacer;
  pacer.SetPeriod(kPeriod);
  pacer.SetVsync(true);
  // The first present waited for the display until 10 ms.
  pacer.Painted(0, 1'000, 10'000);
  const std::int64_t first = pacer.PaintAt(10'000, -1);
  EXPECT_EQ(first, 10'000 + kPeriod - pacer.Lead()) << "started ahead of the display's next refresh";
  EXPECT_GT(pacer.Lead(), 0);
  // The display's refresh came 3 ms later than the grid expected: the grid moves with it.
  pacer.Painted(first, first + 1'000, 10'000 + kPeriod + 3'000);
  EXPECT_EQ(pacer.PaintAt(first + 1'000, -1), 10'000 + 2 * kPeriod + 3'000 - pacer.Lead());
  // A present that did not wait says nothing about the display: the grid stays.
  const std::int64_t third = 10'000 + 2 * kPeriod + 3'000 - pacer.Lead();
  pacer.Painted(third, third + 1'000, third + 1'100);
  EXPECT_EQ(pacer.PaintAt(third + 1'100, -1), 10'000 + 3 * kPeriod + 3'000 - pacer.Lead());
}

}  // namespace
}  // namespace qi
