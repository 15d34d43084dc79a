#include "platform/EventWait.h"

namespace qi {

// Windows hands a program its messages through SDL's own wait.
bool WaitForEvent(SDL_Window*, SDL_Event& event, int timeoutMs) {
  return SdlWaitForEvent(event, timeoutMs);
}

}  // namespace qi
