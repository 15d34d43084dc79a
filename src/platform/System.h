#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qi {

class TApplication;

// What differs between a desktop program and a web page beyond files: how the event loop waits,
// whether work can run beside the main thread, and how a message that ends the program is shown.
// Each kind of system supplies these in a folder of its own under src/platform.

// Runs the application's event loop. A desktop waits in place for the next event or timer and
// returns once the loop ends; a web page hands every frame back to the browser and never returns
// (the page itself ends the game), so whatever its caller keeps on the stack stays alive.
void RunMainLoop(TApplication& app);

// Work that runs beside its caller where the system has threads, and at once, in place, where it
// has none. Wait() (or destruction) returns once the work is done.
class TParallelWork {
 public:
  explicit TParallelWork(std::function<void()> work);
  ~TParallelWork();
  TParallelWork(const TParallelWork&) = delete;
  TParallelWork& operator=(const TParallelWork&) = delete;
  void Wait();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Data files may arrive after the start: a web page fetches its level packs and music in the
// background. True once everything under `path` (a file or a folder) is in place; asking for it
// puts it first in line. The window's handler hears DataArrived whenever more has come. A
// desktop's data is always in place.
bool DataReady(const std::string& path);

// Whether the program is a desktop program, with a window of its own that it may close and switch
// to full screen by its keys; a web page cannot end itself, and the browser keeps its own keys.
bool DesktopProgram();

// Whether the window can be held at a minimum size. A desktop window can (the window manager
// keeps it at least that large); a web page's canvas takes whatever size the browser gives it,
// a phone held upright included.
bool WindowKeepsMinimumSize();

// Whether the system's accelerated drawing would run on the processor anyway, known before the
// window opens: a browser without a graphics device emulates WebGL. SDL's software renderer then
// paints the same pictures for less, and only what changed. A desktop finds this out from its
// OpenGL renderer once that is open, so it says no here.
bool AcceleratedDrawingEmulated();

// Shows a message that ends the program (the window could not open, an unexpected error):
// a system message box on a desktop, a notice in the page in a browser.
void ShowFatalMessage(const std::string& title, const std::string& text);

}  // namespace qi
