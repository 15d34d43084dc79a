#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Object.h"

namespace qi {

class TScheduler;
class TShape;

// Plays the frames of a sprite sheet into the bitmap fill of the shape it is parented to.
// Frames run row by row from the top left; each gets an equal share of Duration.
class TBitmapListAnimation : public TObject {
 public:
  explicit TBitmapListAnimation(TScheduler& scheduler) : FScheduler(scheduler) {}
  ~TBitmapListAnimation() override;

  TBitmap AnimationBitmap;
  int AnimationCount = 0;
  int AnimationRowCount = 1;
  std::string PropertyName = "Fill.Bitmap.Bitmap";
  double Duration = 0.2;  // seconds
  bool Loop = false;
  std::string Trigger;
  std::function<void(TObject* Sender)> OnFinish;

  // Takes the template's sheet (shared, not copied), frame count, row count and property.
  void CopySheetFrom(const TBitmapListAnimation& from) {
    AnimationBitmap.Assign(from.AnimationBitmap);
    AnimationCount = from.AnimationCount;
    AnimationRowCount = from.AnimationRowCount;
    PropertyName = from.PropertyName;
  }

  TShape* Parent() const { return FParent; }
  void SetParent(TShape* shape) { FParent = shape; }

  void Start();
  void Stop();
  bool Running() const { return FRunning; }
  bool Pause() const { return FPaused; }
  void SetPause(bool pause);

  int Columns() const;
  int Rows() const { return AnimationRowCount < 1 ? 1 : AnimationRowCount; }
  int FrameWidth() const { return AnimationBitmap.Width() / Columns(); }
  int FrameHeight() const { return AnimationBitmap.Height() / Rows(); }
  int CurrentFrame() const { return FFrame; }
  // Frame for a normalised time t in [0, 1].
  int FrameAt(double t) const;

  // Called by the scheduler: brings the frame up to date; returns true when it changed.
  bool Step(std::int64_t now);
  // Microseconds from now until the frame next changes (or the run ends).
  std::int64_t MicrosUntilNextFrame(std::int64_t now) const;

 private:
  void ShowFrame(int k);
  double Elapsed(std::int64_t now) const;

  TScheduler& FScheduler;
  TShape* FParent = nullptr;
  bool FRunning = false;
  bool FPaused = false;
  std::int64_t FStart = 0;
  std::int64_t FPausedAt = 0;
  int FFrame = -1;
};

}  // namespace qi
