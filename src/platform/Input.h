#pragma once

// Window input turned into what the game and the controls understand: key codes and characters,
// pointer events routed through the scene tree, and game-pad transitions. Nothing here needs a
// window, so all of it runs in tests.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Control.h"

namespace qi {

// What a key event carries: a key code (Windows virtual-key numbering) or a typed character.
struct TKeyStroke {
  std::uint16_t Key = 0;
  char16_t KeyChar = 0;
  bool operator==(const TKeyStroke&) const = default;
};

// AltGr: Mode, Right Alt, or Ctrl and Alt held together.
bool IsAltGr(std::uint16_t sdlMod);
// ssShift / ssAlt / ssCtrl; AltGr sets neither Alt nor Ctrl.
unsigned ShiftStateFromMod(std::uint16_t sdlMod);
// The key code of an SDL key; 0 when there is none. Falls back to the scancode for letters,
// digits and punctuation of layouts whose keys are not ASCII.
std::uint16_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scancode);
// The character a key types with these modifiers, or 0. Shift and Caps Lock make letters upper
// case; shifted digits and punctuation follow the US layout.
char16_t PrintableCharFromSdl(SDL_Keycode sym, std::uint16_t sdlMod);

// Turns key-downs and key-ups into strokes. A printable character typed without Alt or Ctrl
// comes as the character with key code 0; everything else as its key code with character 0.
// Escape and the device Back key both come as vk::HardwareBack. A key-up repeats the stroke of
// its key-down, so releasing Shift first does not change what the key-up says.
class TKeyTranslator {
 public:
  static TKeyStroke Translate(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t sdlMod);
  // Both return false for keys that mean nothing here (no code and no character).
  bool KeyDown(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t sdlMod, bool repeat, TKeyStroke& out);
  bool KeyUp(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t sdlMod, TKeyStroke& out);
  // Forget held keys (the window lost the keyboard).
  void Reset() { FDown.clear(); }

 private:
  std::map<int, TKeyStroke> FDown;
};

// What a pad did, in the pad's own terms; the game decides what each means.
enum class TPadAction {
  LeftDown,
  LeftUp,
  RightDown,
  RightUp,
  UpDown,
  UpUp,
  DownDown,
  DownUp,
  SouthDown,
  SouthUp,
  East,   // the east button, pressed
  North,  // the north button, pressed
  Start,  // the Start button, pressed
  RightShoulderDown,
  RightShoulderUp,
};

// One game controller's d-pad, left stick and south button as Down/Up transitions, and its east,
// north and Start buttons as presses. The stick engages beyond StickPress and lets go below
// StickRelease so a stick resting near the edge of the dead zone does not chatter.
class TPadTranslator {
 public:
  static constexpr int StickPress = 16000;
  static constexpr int StickRelease = 10000;

  void Button(SDL_GameControllerButton button, bool down, std::vector<TPadAction>& out);
  void Axis(SDL_GameControllerAxis axis, int value, std::vector<TPadAction>& out);
  // Lets go of everything held (the controller was unplugged).
  void ReleaseAll(std::vector<TPadAction>& out);

 private:
  void Report(std::vector<TPadAction>& out);

  bool FPadLeft = false, FPadRight = false, FPadUp = false, FPadDown = false, FFireButton = false;
  int FStickX = 0;                                                                // -1, 0, 1
  int FStickY = 0;                                                                // -1 up, 0, 1 down
  bool FLeft = false, FRight = false, FUp = false, FDown = false, FFire = false;  // as last reported
};

// Routes pointer and keyboard input through a scene tree: capture, hover, click, focus and the
// wheel. Coordinates are the window's logical pixels. Controls may disappear from the tree at any
// time; the dispatcher forgets a control once it is no longer under the root or no longer visible.
class TPointerDispatcher {
 public:
  explicit TPointerDispatcher(TControl* root = nullptr) : FRoot(root) {}
  void SetRoot(TControl* root);
  TControl* Root() const { return FRoot; }

  // The pointer moved where no control takes hits.
  std::function<void(unsigned shift, float x, float y)> OnFormMouseMove;
  // Focus went to `focused` (nullptr: nothing has focus).
  std::function<void(TControl* focused)> OnFocusChanged;

  void PointerDown(TPointF p, unsigned shift = 0);
  void PointerMove(TPointF p, unsigned shift = 0);
  void PointerUp(TPointF p, unsigned shift = 0);
  // deltaY > 0: the wheel turned away from the user. Returns true when a control used it.
  bool Wheel(TPointF p, float deltaY);
  // The pointer left the window: the hovered control gets a last move outside itself.
  void PointerLeave();
  // Drops the capture without a click (the window lost the pointer).
  void CancelCapture();

  // Touch: every finger is a pointer of its own with its own capture, so one can hold an arrow
  // while another taps fire. A finger lifted anywhere lets go of what it pressed (pointer-up),
  // and clicks it only when lifted over it. Fingers neither hover nor reach the form's move event.
  // A press on a control whose press slides follows the finger (or the held mouse) between such
  // controls (see TControl::PressSlides).
  void FingerDown(std::int64_t finger, TPointF p);
  void FingerMove(std::int64_t finger, TPointF p);
  void FingerUp(std::int64_t finger, TPointF p);
  int FingersDown() const { return static_cast<int>(FFingers.size()); }

  // Drops controls that left the tree or were hidden.
  void Revalidate();
  TControl* Focused();
  TControl* Captured();
  TControl* Hovered();
  void SetFocus(TControl* control);
  bool IsDown() const { return FDown; }

  // Key and text to the focused control; true when it used them.
  bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift);
  bool TextInput(const std::string& utf8);

  // The topmost visible control under p that takes hits, never the root.
  TControl* ControlAt(TPointF p) const;
  // True when c is `ancestor` or lies inside it.
  static bool IsWithin(const TControl* c, const TControl* ancestor);

 private:
  bool InTree(const TControl* c) const;
  bool Live(const TControl* c) const;  // in the tree and visible
  void SetHover(TControl* c, TPointF p);
  // Where a sliding press held on `held` (or on nothing, after sliding off) goes with the pointer
  // at p: the control that holds it now, or null.
  TControl* SlidePress(TControl* held, TPointF p);

  TControl* FRoot = nullptr;
  TControl* FFocused = nullptr;
  TControl* FCaptured = nullptr;
  TControl* FHover = nullptr;
  bool FDown = false;
  std::map<std::int64_t, TControl*> FFingers;
  std::set<std::int64_t> FSlidOff;  // fingers still down that slid off the controls they pressed
  bool FMouseSlidOff = false;       // the same for the held mouse
};

}  // namespace qi
