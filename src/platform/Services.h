#pragma once

#include <string>

namespace qi {

enum class TScreenOrientation { Portrait = 0, Landscape = 1, InvertedPortrait = 2, InvertedLandscape = 3 };

enum class TApplicationEvent {
  FinishedLaunching,
  BecameActive,
  WillBecomeInactive,
  EnteredBackground,
  WillBecomeForeground,
  WillTerminate,
  LowMemory
};

// What the game asks of the window and the operating system. The real window provides it;
// tests use a recording fake.
class IPlatformServices {
 public:
  virtual ~IPlatformServices() = default;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool FullScreen() const = 0;
  // Handles the events waiting in the queue once, then returns.
  virtual void ProcessMessages() = 0;
  virtual TScreenOrientation CurrentOrientation() const = 0;
  virtual bool HasApplicationEventService() const = 0;
  // Asks for a repaint soon.
  virtual void Invalidate() = 0;
  // Gives the keyboard to a control (an edit box, so the player can type at once); nullptr clears.
  virtual void SetFocus(class TControl* control) = 0;
  // A short shake of every game pad that can (strength 0..1); nothing where none can.
  virtual void Rumble(float strength, int milliseconds) {}
  // Keeps the root at this logical size whatever the window's, drawn scaled to fit the window
  // and centred (the pointer follows); 0 x 0 lets the root follow the window again. A window
  // resized meanwhile does not resize the root.
  virtual void SetFixedContentSize(float width, float height) {}
  // How many of the window's logical pixels a logical pixel of the root takes while the content
  // size is fixed: below 1 when it is drawn scaled down to fit, above 1 when scaled up; else 1.
  virtual float ContentScale() const { return 1; }
  // True once the data files under `path` are in place; a web page fetches them after it starts
  // and the window's handler hears DataArrived as more comes. Local data is always in place.
  virtual bool DataReady(const std::string& path) { return true; }
  // A desktop program's window, which the game may close (Quit) and switch to full screen by its
  // keys; false in a web page, which only the player leaves.
  virtual bool DesktopWindow() const { return false; }
  // Ends the program after the current event, as a close the game agreed to would.
  virtual void Quit() {}
  // How many of the window's logical pixels one of the root's takes: 1, or less where the root is
  // drawn scaled down to fit (a phone held upright). Touch targets are sized by it.
  virtual float ViewScale() const { return 1; }
};

}  // namespace qi
