#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"
#include "platform/Object.h"

namespace qi {

class TTimer;
class TBitmapListAnimation;

// Told around every firing of the timer whose ticks move the scene.
class ITickListener {
 public:
  virtual ~ITickListener() = default;
  virtual void TickStarting() = 0;
  // tickTime: where this tick stands on the timer's own timeline (when it was due, or when it
  // ran if the timer had fallen behind); interval: the timer's period, both in microseconds.
  virtual void TickDone(std::int64_t tickTime, std::int64_t interval) = 0;
};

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
  // The timer is going away for good.
  void Forget(TTimer* t);

  // The timer whose ticks move the scene: the listener hears of each of its firings.
  void SetTickTimer(TTimer* t, ITickListener* listener) {
    FTickTimer = t;
    FTickListener = listener;
  }
  TTimer* TickTimer() const { return FTickTimer; }
  // Whether the tick timer is running, and when it is next due (-1 when it is not).
  bool TickRunning() const;
  std::int64_t NextTickDue() const;
  void Register(TBitmapListAnimation* a);
  void Unregister(TBitmapListAnimation* a);
  const std::vector<TBitmapListAnimation*>& RunningAnimations() const { return FAnimations; }

 private:
  const IClock& FClock;
  std::vector<TTimer*> FTimers;
  std::vector<TBitmapListAnimation*> FAnimations;
  // Members taken off each list so far: a walk that saw neither change need not search the list.
  std::uint64_t FTimerRemovals = 0, FAnimationRemovals = 0;
  TTimer* FTickTimer = nullptr;
  ITickListener* FTickListener = nullptr;
};

class TTimer : public TObject {
 public:
  explicit TTimer(TScheduler& scheduler) : FScheduler(scheduler) {}
  ~TTimer() override { FScheduler.Forget(this); }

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
