#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"
#include "platform/Object.h"

namespace qi {

class TTimer;
class TBitmapListAnimation;

// Drives timers and animations from one clock. The event loop asks it when the next thing is
// due and sleeps until then, so an idle screen costs nothing.
class TScheduler {
 public:
  explicit TScheduler(const IClock& clock) : FClock(clock) {}
  const IClock& Clock() const { return FClock; }
  std::int64_t Now() const { return FClock.NowMicros(); }

  // Fires every timer that is due (each at most once per call). Returns how many fired.
  int RunTimers();
  // Steps running animations; returns true when any visible picture changed.
  bool StepAnimations();
  // Microseconds until the next timer or visible animation frame; -1 when nothing is scheduled.
  std::int64_t MicrosUntilNextDue() const;

  void Register(TTimer* t);
  void Unregister(TTimer* t);
  void Register(TBitmapListAnimation* a);
  void Unregister(TBitmapListAnimation* a);
  const std::vector<TBitmapListAnimation*>& RunningAnimations() const { return FAnimations; }

 private:
  const IClock& FClock;
  std::vector<TTimer*> FTimers;
  std::vector<TBitmapListAnimation*> FAnimations;
};

class TTimer : public TObject {
 public:
  explicit TTimer(TScheduler& scheduler) : FScheduler(scheduler) {}
  ~TTimer() override { FScheduler.Unregister(this); }

  int Interval = 1000;  // milliseconds
  std::function<void(TObject* Sender)> OnTimer;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  std::int64_t DueAt() const { return FDue; }

 private:
  friend class TScheduler;
  TScheduler& FScheduler;
  bool FEnabled = false;
  std::int64_t FDue = 0;
};

}  // namespace qi
