/*
 * These tests check the text lines a frame log gets as the application paints: the clock time in
 * microseconds, the number of ticks run so far, then the times of the inputs that the latest tick
 * applied. The fixture wires log, scheduler, timer and window together, and each test alternates
 * key events, ticks and frames on a manual clock. Reading the lines closes the log, so that comes
 * last in a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/FrameLog.h"
#include "support/TempDir.h"

namespace qi {
namespace {

std::vector<std::string> LogLines(const std::filesystem::path& path) {
  std::istringstream in(test::ReadBytes(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A window on a manual clock whose tick timer is running, logging its frames.
struct FrameLogWindow : ::testing::Test {
  test::TempDir Dir;
  TFrameLog Log;
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TTimer Tick{Scheduler};
  TWindowRoot Root;
  // Declared last so that it is destroyed first, while the log, scheduler, timer and root it was
  // given pointers to still exist.
  TApplication App;

  void SetUp() override {
    // The final 0 keeps a video driver that is already set in the environment; dummy is only the
    // default.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(Log.Open((Dir.Path() / "frames.log").string(), error)) << error;
    App.SetFrameLog(&Log);
    ASSERT_TRUE(App.Open("Quorple Invader", 598, 335, error)) << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    App.SetScheduler(&Scheduler);
    App.SetTickTimer(&Tick);
    App.SetRoot(&Root);
    Tick.Interval = 36;
    Tick.SetEnabled(true);
  }

  void Key(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.keysym.sym = SDLK_LEFT;
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    App.HandleEvent(e);
  }
  void Frame() {
    App.Invalidate();
    App.PaintIfNeeded();
  }
  // Moves the clock exactly to the due time, so one timer runs and the tick's time is known.
  void RunTick() {
    Clock.Set(Tick.DueAt());
    ASSERT_EQ(Scheduler.RunTimers(), 1);
  }
  std::vector<std::string> Lines() {
    Log.Close();
    return LogLines(Dir.Path() / "frames.log");
  }
};

TEST_F(FrameLogWindow, NamesAnInputOnTheFirstFrameAfterTheTickThatAppliedIt) {
  Frame();
  const std::int64_t pressed = Clock.NowMicros() + 5'000;
  Clock.Set(pressed);
  Key(true);
  Frame();  // before the tick: the press has not been applied yet
  RunTick();
  const std::int64_t ticked = Clock.NowMicros();
  Frame();
  Clock.Advance(16'000);
  Frame();
  const std::string t0 = std::to_string(pressed - 5'000), t1 = std::to_string(pressed),
                    t2 = std::to_string(ticked), t3 = std::to_string(ticked + 16'000);
  EXPECT_EQ(Lines(), (std::vector<std::string>{t0 + " 0", t1 + " 0", t2 + " 1 " + t1, t3 + " 1"}));
}

// With the press at T and the tick due at T + 36000, the line reads T+36000, 1, T, T+2000: oldest
// input first.
TEST_F(FrameLogWindow, SeveralInputsBeforeOneTickAreNamedTogether) {
  const std::int64_t first = Clock.NowMicros();
  Key(true);
  Clock.Advance(2'000);
  Key(false);
  RunTick();
  Frame();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::to_string(Clock.NowMicros()) + " 1 " + std::to_string(first) + " " +
                          std::to_string(first + 2'000));
}

TEST_F(FrameLogWindow, AnInputNoTickAppliesIsNeverNamed) {
  // The pause key: play stops before any tick could show it.
  Key(true);
  Tick.SetEnabled(false);
  Frame();
  Tick.SetEnabled(true);
  RunTick();
  Frame();
  // Nor is one that came while play stood still.
  Tick.SetEnabled(false);
  Key(false);
  Tick.SetEnabled(true);
  RunTick();
  Frame();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // One space means just a time and a tick count; every named input would add another.
  for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1) << line;
}

TEST(FrameLogFile, ReportsWhyItCannotBeWritten) {
  test::TempDir dir;
  TFrameLog log;
  std::string error;
  EXPECT_FALSE(log.Open((dir.Path() / "missing" / "frames.log").string(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(log.IsOpen());
}

}  // namespace
}  // namespace qi
