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
};

}  // namespace qi
