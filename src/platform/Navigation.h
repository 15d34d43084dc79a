#pragma once

// Keys and pad buttons outside play: a focus that the arrows, Tab and the pad move over the
// buttons, switches and fields of whatever is shown on top (a box, else the screen), and Enter,
// Space or the pad's south button press. What is not used here goes on to the window's form.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/Dialogs.h"
#include "platform/Input.h"
#include "platform/Services.h"

namespace qi {

// What the game's form hears from the window.
class IWindowHandler {
 public:
  virtual ~IWindowHandler() = default;
  virtual void FormKeyDown(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) = 0;
  virtual void FormKeyUp(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) = 0;
  // The pointer moved where no control takes hits; window logical pixels.
  virtual void FormMouseMove(unsigned Shift, float X, float Y) = 0;
  // The root has its new size and has been laid out.
  virtual void FormResize() = 0;
  // The window was asked to close (its close button, Alt+F4, the system's quit): false keeps it
  // open, where the game asks the player first and closes later through Quit.
  virtual bool CloseQuery() { return true; }
  // The window is closing.
  virtual void FormClose() {}
  virtual bool HandleAppEvent(TApplicationEvent e) = 0;
  virtual void OrientationChanged() = 0;
  // Pad input that no screen or box used.
  virtual void PadAction(TPadAction a) = 0;
  // The window lost the keyboard to another window.
  virtual void FormDeactivate() {}
  // More of the game's data files have arrived (see IPlatformServices::DataReady).
  virtual void DataArrived() {}
  // What leaving the window now would throw away: a game under way, or a score that waits for
  // its name. A browser page asks the player before it goes while either holds, and keeps a
  // history entry of its own during play so that the browser's Back is the game's Back key.
  virtual bool GameInProgress() const { return false; }
  virtual bool ScorePending() const { return false; }
  // A word from the system around the game (a browser page's storage, say), shown as the game's
  // own messages are.
  virtual void SystemMessage(const std::string& /*text*/) {}
  // The system left or entered full screen by itself (a browser's Escape).
  virtual void FullScreenChanged(bool /*on*/) {}
};

class TInputRouter {
 public:
  explicit TInputRouter(TPointerDispatcher& pointer) : FPointer(pointer) {}
  void SetDialogs(TDialogService* dialogs) { FDialogs = dialogs; }
  void SetHandler(IWindowHandler* handler) { FHandler = handler; }

  // The controls the keyboard can reach now, in reading order (top to bottom, then left to
  // right): those shown after the topmost visible modal control, else the whole window's.
  std::vector<TControl*> Stops() const;
  // True when the focused control is one of the reachable ones.
  bool FocusReachable() const;
  // Keeps the focus on a reachable control while there is one: back where it was before a box
  // covered it, else on the control a shown frame names as its FirstFocus, else on the default
  // button, else on the first. Call after anything that may show or hide controls.
  void EnsureFocus();
  // Moves the focus by delta stops, wrapping around; false when nothing can be reached.
  bool MoveFocus(int delta);
  // Presses the focused control as Enter would; false when nothing took it.
  bool PressFocused();

  // A key-down: the window's full-screen keys (F11, Alt+Enter) straight to the form, never to a
  // focused button or a box; then the focused control, then the topmost box (Enter, Escape, Back), then
  // navigation (arrows, Tab; Shift+Tab goes back), then the form. True when used before the form.
  bool KeyDown(std::uint16_t key, char16_t ch, unsigned shift);
  // A pad action: the east button is the Back key; the north button confirms an open box; with
  // controls to reach, the d-pad and stick move the focus and the south button presses;
  // everything else goes to the form.
  void Pad(TPadAction action);

 private:
  TControl* FocusedStop(const std::vector<TControl*>& stops) const;

  TPointerDispatcher& FPointer;
  TDialogService* FDialogs = nullptr;
  IWindowHandler* FHandler = nullptr;
  // Focused controls that a box then covered, latest last: where the focus goes back to when
  // the box closes. Only compared with reachable controls, never followed.
  std::vector<const TControl*> FCovered;
};

}  // namespace qi
