#pragma once

#include <cstdint>

namespace qi {

// When the play loop paints. Frames are aimed at a steady grid one display period apart, so
// they neither drift with the tick nor bunch: a frame never comes sooner than half a period
// after the one before (a late frame costs the next slot, not a pair of frames close together). A frame that
// would still be painting when the tick comes due waits for the tick instead: painting drops frames, it never
// delays the rules.
//
// Without vsync the loop's own timer keeps the grid. With vsync the present waits for the
// display, so the grid follows the presents that did wait and each frame starts a little
// ahead of its slot.
class TFramePacer {
 public:
  void SetPeriod(std::int64_t micros);
  std::int64_t Period() const { return FPeriod; }
  void SetVsync(bool on) { FVsync = on; }
  bool Vsync() const { return FVsync; }

  // Forgets the grid: the next frame may come at once (play has just started or resumed).
  void Restart() { FHasFrame = false; }

  // The time to start painting the next frame, given when the tick is next due (-1: none).
  std::int64_t PaintAt(std::int64_t now, std::int64_t tickDue) const;
  bool ShouldPaint(std::int64_t now, std::int64_t tickDue) const { return PaintAt(now, tickDue) <= now; }
  // How long before its slot a frame is started: what painting it is expected to take, plus
  // a margin for the wait in a vsync present.
  std::int64_t Lead() const;

  // A frame was drawn from start to drawn and presented by presented.
  void Painted(std::int64_t start, std::int64_t drawn, std::int64_t presented);
  // Expected time to draw and present a frame (a running average).
  std::int64_t PaintEstimate() const { return FEstimate; }

 private:
  std::int64_t NextSlot() const;

  std::int64_t FPeriod = 16'667;
  bool FVsync = false;
  bool FHasFrame = false;
  bool FHasEstimate = false;
  std::int64_t FOrigin = 0;  // a time on the grid
  std::int64_t FLastPresent = 0;
  std::int64_t FEstimate = 1'000;
};

}  // namespace qi
