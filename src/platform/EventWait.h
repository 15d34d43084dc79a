#pragma once

union SDL_Event;
struct SDL_Window;

namespace qi {

// Takes the next event for the loop, waiting up to timeoutMs for one to come (0: only looks;
// -1: as long as it takes). False when none came in time. Events already queued come first.
//
// SDL's own wait asks the window system for new events several times on every call, each a
// system call or two. Where the window system is reached through one connection (X11), the wait
// sleeps on that connection itself and asks for events only when something came in, when the
// display's queue holds some already, or when SDL's own housekeeping is due; a turn woken by a
// timer then costs one look at the connection. Elsewhere it is SDL's wait. The window is the
// one whose connection is watched.
bool WaitForEvent(SDL_Window* window, SDL_Event& event, int timeoutMs);

// SDL's own wait, with the same meaning: what a system without a wait of its own uses.
bool SdlWaitForEvent(SDL_Event& event, int timeoutMs);

// The next event already queued, without asking the window system for more: for draining what
// one wait brought in.
bool TakeQueuedEvent(SDL_Event& event);

}  // namespace qi
