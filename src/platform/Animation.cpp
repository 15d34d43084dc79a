/*
 * Plays a sprite sheet by turning elapsed time into a frame number and pointing the parent shape's
 * bitmap fill at that frame's rectangle. Start registers with the scheduler and shows frame 0.
 * Step then works out the frame from the clock, so a late call skips frames instead of stretching
 * the run.
 */
#include "platform/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/Control.h"
#include "platform/Scheduler.h"

namespace qi {

TBitmapListAnimation::~TBitmapListAnimation() {
  FScheduler.Unregister(this);
}

int TBitmapListAnimation::Columns() const {
  const int r = Rows();
  // Rounds up for a partly filled last row: 10 frames in 4 rows give 3 columns.
  const int c = AnimationCount / r + (AnimationCount % r ? 1 : 0);
  return std::max(1, c);
}

int TBitmapListAnimation::FrameAt(double t) const {
  if (AnimationCount <= 0) return 0;
  const int k = static_cast<int>(std::trunc(t * AnimationCount));
  // At t = 1 the product is AnimationCount, one past the last frame.
  return std::clamp(k, 0, AnimationCount - 1);
}

double TBitmapListAnimation::Elapsed(std::int64_t now) const {
  const std::int64_t end = FPaused ? FPausedAt : now;
  return static_cast<double>(end - FStart) / 1e6;
}

void TBitmapListAnimation::Start() {
  FRunning = true;
  FPaused = false;
  FStart = FScheduler.Now();
  // Matches no frame, so ShowFrame(0) refills the shape even if the last run ended on 0.
  FFrame = -1;
  FScheduler.Register(this);
  ShowFrame(0);
}

void TBitmapListAnimation::Stop() {
  FRunning = false;
  FScheduler.Unregister(this);
}

void TBitmapListAnimation::SetPause(bool pause) {
  if (pause == FPaused) return;
  const std::int64_t now = FScheduler.Now();
  if (pause) {
    FPausedAt = now;
  } else {
    FStart += now - FPausedAt;  // resume where it stood
  }
  FPaused = pause;
}

void TBitmapListAnimation::ShowFrame(int k) {
  if (k == FFrame) return;
  FFrame = k;
  if (!FParent || AnimationBitmap.IsEmpty()) return;
  const int c = Columns();
  const int fw = FrameWidth(), fh = FrameHeight();
  auto& fill = FParent->Fill.Bitmap;
  fill.Bitmap.Assign(AnimationBitmap);
  fill.HasSource = true;
  fill.Source = {static_cast<float>((k % c) * fw), static_cast<float>((k / c) * fh),
                 static_cast<float>((k % c) * fw + fw), static_cast<float>((k / c) * fh + fh)};
}

bool TBitmapListAnimation::Step(std::int64_t now) {
  if (!FRunning || FPaused) return false;
  const int before = FFrame;
  double t = Duration > 0 ? Elapsed(now) / Duration : 1.0;
  if (Loop) {
    if (Duration <= 0) return false;
    t -= std::floor(t);
    ShowFrame(FrameAt(t));
    return FFrame != before;
  }
  if (t >= 1.0) {
    ShowFrame(FrameAt(1.0));
    // Comes before the callback, so a Start made inside OnFinish is not undone.
    Stop();
    if (OnFinish) OnFinish(this);
    return true;
  }
  ShowFrame(FrameAt(t));
  return FFrame != before;
}

std::int64_t TBitmapListAnimation::MicrosUntilNextFrame(std::int64_t now) const {
  if (!FRunning || FPaused || AnimationCount <= 0 || Duration <= 0) return -1;
  const double total = Duration * 1e6;
  double e = static_cast<double>(now - FStart);
  if (Loop) e = std::fmod(e, total);
  const double per = total / AnimationCount;
  // With 4 frames in 0.2 s each lasts 50000; at 70000 the next change is at 100000, so the result
  // is 30000.
  double next = (std::floor(e / per) + 1) * per;
  if (!Loop) next = std::min(next, total);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(next - e)));
}

}  // namespace qi
