/*
 * Wraps SDL's event calls: the timeout picks a poll, an endless wait or a timed one; queued events
 * come without pumping.
 */
#include "platform/EventWait.h"

#include <SDL.h>

namespace qi {

bool SdlWaitForEvent(SDL_Event& event, int timeoutMs) {
  if (timeoutMs == 0) return SDL_PollEvent(&event) != 0;
  if (timeoutMs < 0) return SDL_WaitEvent(&event) != 0;
  return SDL_WaitEventTimeout(&event, timeoutMs) != 0;
}

bool TakeQueuedEvent(SDL_Event& event) {
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

}  // namespace qi
