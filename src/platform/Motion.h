#pragma once

#include <cstdint>

#include "platform/Control.h"
#include "platform/Scheduler.h"

namespace qi {

// Fix the timestep, then interpolate: the rules move things once per tick, and painting places
// every moving control between where it stood when the last tick began and where that tick
// left it, by how far the clock has gone towards the next tick. The picture then moves at the
// display's rate, one tick behind the rules, while the rules, collisions and scores only ever
// see the tick's own positions.
//
// Follows the scheduler's tick timer (TScheduler::SetTickTimer). A control that joined the
// scene, was shown or jumped (TControl::SnapMotion) during a tick, or was moved between ticks,
// is painted at its new place, never smeared across the screen.
class TMotion final : public ITickListener {
 public:
  // Every control under root is followed; null follows nothing.
  void SetRoot(TControl* root) { FRoot = root; }
  // Off: ticks are only counted, and painting shows each tick's positions as they are.
  void SetEnabled(bool on) { FEnabled = on; }
  bool Enabled() const { return FEnabled; }

  void TickStarting() override;
  void TickDone(std::int64_t tickTime, std::int64_t interval) override;

  // How far painting at `now` stands between the last two ticks: 0 at the last tick, 1 (the
  // last tick's positions) from one interval after it, and always 1 while off.
  float Blend(std::int64_t now) const;
  // Ticks seen since the start.
  std::uint64_t Ticks() const { return FTicks; }

 private:
  static void Capture(TControl& c, bool start);

  TControl* FRoot = nullptr;
  bool FEnabled = true;
  bool FHasTick = false;
  std::uint64_t FTicks = 0;
  std::int64_t FTickTime = 0;
  std::int64_t FInterval = 1;
};

}  // namespace qi
