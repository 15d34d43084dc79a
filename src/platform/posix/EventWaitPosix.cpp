#include "platform/EventWait.h"

#include <SDL.h>
// With X11 in SDL, this brings Xlib and its macros: the file is kept out of unity builds.
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <poll.h>

#include <cerrno>
#endif

namespace qi {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// SDL also does timed work when it reads the display (a focus change it holds back for a moment,
// keeping the screen saver away, a signal turned into a quit): it reads at least this often.
constexpr Uint64 kHousekeepingMs = 50;

struct TX11Connection {
  SDL_Window* Window = nullptr;
  Display* Dpy = nullptr;  // null: the window is not on X11, and SDL waits
  Uint64 LastRead = 0;
};
TX11Connection gX11;

Display* DisplayOf(SDL_Window* window) {
  if (window != gX11.Window) {
    gX11 = {window, nullptr, 0};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
      gX11.Dpy = info.info.x11.display;
  }
  return gX11.Dpy;
}

// poll() on the connection: 1 something came in, 0 nothing by the timeout, -1 a signal broke in.
int WaitOnConnection(Display* dpy, int timeoutMs) {
  pollfd p{ConnectionNumber(dpy), POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r > 0) return 1;
  return r < 0 && errno == EINTR ? -1 : 0;
}

void ReadDisplay() {
  SDL_PumpEvents();
  gX11.LastRead = SDL_GetTicks64();
}

bool X11Wait(Display* dpy, SDL_Event& event, int timeoutMs) {
  // Events a reply brought along wait in Xlib's queue, where the connection shows nothing. A
  // long wait reads first whatever else: it will not be back soon to catch what was missed.
  const bool longWait = timeoutMs < 0 || timeoutMs > static_cast<int>(kHousekeepingMs);
  if (longWait || QLength(dpy) > 0 || SDL_GetTicks64() - gX11.LastRead >= kHousekeepingMs) ReadDisplay();
  if (TakeQueuedEvent(event)) return true;
  // One look at the connection, with or without a timeout: what is there ends it at once, and
  // nothing by the timeout means nothing to read.
  if (WaitOnConnection(dpy, timeoutMs) == 0) return false;
  ReadDisplay();
  return TakeQueuedEvent(event);
}
#endif

}  // namespace

bool WaitForEvent(SDL_Window* window, SDL_Event& event, int timeoutMs) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Display* dpy = DisplayOf(window)) return X11Wait(dpy, event, timeoutMs);
#else
  (void)window;
#endif
  return SdlWaitForEvent(event, timeoutMs);
}

}  // namespace qi
