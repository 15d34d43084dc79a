#include "platform/Scheduler.h"

#include <algorithm>
#include <span>

#include "platform/Animation.h"
#include "platform/Control.h"

namespace qi {

namespace {
template <class T>
bool Contains(const std::vector<T*>& v, const T* p) {
  return std::find(v.begin(), v.end(), p) != v.end();
}

// Calls step for each member of list as it stands now. A step may start, stop or destroy others
// (a handler), so a copy is walked, less those a step took away since; removals counts the
// list's removals, and while it stands still nothing needs looking up again. A screen's few fit
// in a copy on the stack.
template <class T, class F>
void ForEachListed(const std::vector<T*>& list, const std::uint64_t& removals, F&& step) {
  T* few[64];
  std::vector<T*> many;
  std::span<T* const> snapshot;
  if (list.size() <= std::size(few)) {
    std::copy(list.begin(), list.end(), few);
    snapshot = {few, list.size()};
  } else {
    many = list;
    snapshot = many;
  }
  const std::uint64_t before = removals;
  for (T* p : snapshot)
    if (removals == before || Contains(list, p)) step(p);
}
}  // namespace

void TScheduler::Register(TTimer* t) {
  if (!Contains(FTimers, t)) FTimers.push_back(t);
}
void TScheduler::Unregister(TTimer* t) {
  if (std::erase(FTimers, t) > 0) ++FTimerRemovals;
}
void TScheduler::Forget(TTimer* t) {
  Unregister(t);
  if (FTickTimer == t) FTickTimer = nullptr;
}

bool TScheduler::TickRunning() const {
  return FTickTimer && FTickTimer->FEnabled;
}

std::int64_t TScheduler::NextTickDue() const {
  return TickRunning() ? FTickTimer->FDue : -1;
}

void TScheduler::Register(TBitmapListAnimation* a) {
  if (!Contains(FAnimations, a)) FAnimations.push_back(a);
}
void TScheduler::Unregister(TBitmapListAnimation* a) {
  if (std::erase(FAnimations, a) > 0) ++FAnimationRemovals;
}

int TScheduler::RunTimers() {
  const std::int64_t now = Now();
  // Most turns find no timer due, and need no snapshot.
  if (std::none_of(FTimers.begin(), FTimers.end(), [now](const TTimer* t) { return t->FEnabled && t->FDue <= now; }))
    return 0;
  int fired = 0;
  ForEachListed(FTimers, FTimerRemovals, [&](TTimer* t) {
    if (!t->FEnabled || t->FDue > now) return;
    const std::int64_t interval = std::max(1, t->Interval) * std::int64_t{1000};
    t->FDue += interval;
    if (t->FDue <= now) t->FDue = now + interval;  // fell behind: do not fire a burst
    ++fired;
    // The handler may stop or destroy the timer: nothing below reads it again.
    ITickListener* listener = t == FTickTimer ? FTickListener : nullptr;
    const std::int64_t tickTime = t->FDue - interval;
    if (listener) listener->TickStarting();
    if (t->OnTimer) t->OnTimer(t);
    if (listener) listener->TickDone(tickTime, interval);
  });
  return fired;
}

bool TScheduler::StepAnimations() {
  const std::int64_t now = Now();
  bool changed = false;
  ForEachListed(FAnimations, FAnimationRemovals, [&](TBitmapListAnimation* a) {
    const bool shown = a->Parent() && a->Parent()->IsEffectivelyVisible();
    if (a->Step(now) && shown) changed = true;
  });
  return changed;
}

std::int64_t TScheduler::MicrosUntilNextDue() const {
  const std::int64_t now = Now();
  std::int64_t best = -1;
  auto consider = [&best](std::int64_t d) {
    d = std::max<std::int64_t>(0, d);
    if (best < 0 || d < best) best = d;
  };
  for (const TTimer* t : FTimers)
    if (t->FEnabled) consider(t->FDue - now);
  for (const TBitmapListAnimation* a : FAnimations) {
    if (a->Pause() || !a->Parent() || !a->Parent()->IsEffectivelyVisible()) continue;
    consider(a->MicrosUntilNextFrame(now));
  }
  return best;
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  if (enabled) {
    FDue = FScheduler.Now() + std::max(1, Interval) * std::int64_t{1000};
    FScheduler.Register(this);
  } else {
    FScheduler.Unregister(this);
  }
}

}  // namespace qi
