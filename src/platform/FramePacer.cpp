#include "platform/FramePacer.h"

#include <algorithm>

namespace qi {

namespace {
// A vsync present that returns sooner than this did not wait for the display.
constexpr std::int64_t kWaitedMicros = 1'000;
// Room left in a vsync frame for the present to catch the display.
constexpr std::int64_t kVsyncMarginMicros = 2'000;
}  // namespace

void TFramePacer::SetPeriod(std::int64_t micros) {
  FPeriod = std::max<std::int64_t>(1'000, micros);
}

std::int64_t TFramePacer::Lead() const {
  const std::int64_t lead = FVsync ? FEstimate + kVsyncMarginMicros : 0;
  return std::min(lead, FPeriod / 2);
}

std::int64_t TFramePacer::NextSlot() const {
  // The first slot whose frame reaches the screen at least half a period after the last one.
  const std::int64_t earliest = FLastPresent + FPeriod / 2 - (FVsync ? 0 : std::min(FEstimate, FPeriod / 4));
  const std::int64_t behind = earliest - FOrigin;
  const std::int64_t k = behind <= 0 ? 0 : (behind + FPeriod - 1) / FPeriod;
  return FOrigin + k * FPeriod;
}

std::int64_t TFramePacer::PaintAt(std::int64_t now, std::int64_t tickDue) const {
  const std::int64_t due = FHasFrame ? NextSlot() - Lead() : now;
  const std::int64_t start = std::max(due, now);
  // A tick due while this frame would be painting goes first; the frame follows it.
  const std::int64_t busy = std::max(FEstimate, Lead());
  if (tickDue >= 0 && tickDue >= now && tickDue < start + busy) return std::max(due, tickDue);
  return due;
}

void TFramePacer::Painted(std::int64_t start, std::int64_t drawn, std::int64_t presented) {
  // Drawing and presenting, or only drawing where the present waits for the display.
  std::int64_t cost = std::max<std::int64_t>(0, (FVsync ? drawn : presented) - start);
  // One stalled frame (the system busy elsewhere) says little about the next: it may only
  // double the estimate, while frames that stay slow still raise it within a few.
  if (FHasEstimate) cost = std::min(cost, 2 * FEstimate + 1'000);
  FEstimate = FHasEstimate ? FEstimate + (cost - FEstimate) / 8 : cost;
  // Past half a period no frame could keep the rate anyway, and a frame kept waiting for one
  // tick after another would never come.
  FEstimate = std::min(FEstimate, FPeriod / 2);
  FHasEstimate = true;
  // With vsync the grid holds the display's refreshes, where the presents land; without, the
  // times the loop starts painting, which its timer controls.
  const std::int64_t at = FVsync ? presented : start;
  const bool waited = FVsync && presented - drawn >= kWaitedMicros;
  if (!FHasFrame || waited) FOrigin = at;
  FHasFrame = true;
  FLastPresent = presented;
}

}  // namespace qi
