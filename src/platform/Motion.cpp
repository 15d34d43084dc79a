/*
 * Records where every control under the root stands before and after a tick, then turns the clock
 * into a blend factor between the two.
 */
#include "platform/Motion.h"

#include <algorithm>

namespace qi {

void TMotion::Capture(TControl& c, bool start) {
  TControl::TMotionState& m = c.FMotion;
  if (start) {
    m.From = c.Position;
    m.Snap = false;
  }
  // Whatever joined, showed or jumped since the start keeps its snap.
  m.To = c.Position;
  for (TControl* child : c.Children()) Capture(*child, start);
}

void TMotion::TickStarting() {
  if (FEnabled && FRoot) Capture(*FRoot, true);
}

void TMotion::TickDone(std::int64_t tickTime, std::int64_t interval) {
  ++FTicks;
  if (!FEnabled || !FRoot) return;
  Capture(*FRoot, false);
  FHasTick = true;
  FTickTime = tickTime;
  // Blend divides by this, so it stays at least 1.
  FInterval = std::max<std::int64_t>(1, interval);
}

float TMotion::Blend(std::int64_t now) const {
  if (!FEnabled || !FHasTick) return 1;
  // Tick at 1000, interval 20: now 1005 gives 0.25, and 1030 is clamped to 1.
  const double t = static_cast<double>(now - FTickTime) / static_cast<double>(FInterval);
  return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

}  // namespace qi
