#include <algorithm>

#include "game/GameForm.h"

namespace qi {

namespace {

constexpr std::uint16_t kLeftArrow = vk::Left;
constexpr std::uint16_t kUpArrow = vk::Up;
constexpr std::uint16_t kRightArrow = vk::Right;
constexpr std::uint16_t kPauseKey = vk::Pause;

bool IsFireChar(char16_t c) {
  return c == u' ' || c == u'W' || c == u'w' || c == u'Z' || c == u'z';
}
bool IsLeftChar(char16_t c) {
  return c == u'A' || c == u'a';
}
bool IsRightChar(char16_t c) {
  return c == u'D' || c == u'd';
}
bool IsPauseKey(std::uint16_t key, char16_t c) {
  return key == kPauseKey || c == u'P' || c == u'p';
}

}  // namespace

// Pressing one direction drops the other, so the two are never held together.
void TGameForm::LeftPressed() {
  if (FPaused) return;  // nothing held down may change while play stands still
  RightButtonDown = false;
  LeftButtonDown = true;
}

void TGameForm::LeftReleased() {
  LeftButtonDown = false;
}

void TGameForm::RightPressed() {
  if (FPaused) return;
  LeftButtonDown = false;
  RightButtonDown = true;
}

void TGameForm::RightReleased() {
  RightButtonDown = false;
}

void TGameForm::FirePressed() {
  if (FPaused) return;
  FireButtonDown = true;
}

void TGameForm::FireReleased() {
  FireButtonDown = false;
}

namespace {

bool Leftward(TGameForm::TSteer source) {
  using enum TGameForm::TSteer;
  return source == LeftKey || source == AKey || source == PadLeft || source == LeftArrow;
}

}  // namespace

// Several things may hold a direction at once (two keys, a key and a finger, two fingers): the ship
// goes the way of the latest one still held, so letting go of it turns back to the one before.
void TGameForm::Steer(TSteer source, bool held) {
  const bool arrow = source == TSteer::LeftArrow || source == TSteer::RightArrow;
  if (held) {
    if (FPaused) return;  // nothing held down may change while play stands still
    // A key's repeat is no new press; a second finger on an arrow is.
    if (arrow || std::find(FSteering.begin(), FSteering.end(), source) == FSteering.end())
      FSteering.push_back(source);
  } else if (auto it = std::find(FSteering.rbegin(), FSteering.rend(), source); it != FSteering.rend()) {
    FSteering.erase(std::next(it).base());
  } else {
    // A release never seen pressed means its direction was lost track of: let go of it wholly.
    std::erase_if(FSteering, [&](TSteer s) { return Leftward(s) == Leftward(source); });
  }
  if (FSteering.empty()) {
    if (!held) Leftward(source) ? LeftReleased() : RightReleased();
    return;
  }
  const bool left = Leftward(FSteering.back());
  LeftButtonDown = left;
  RightButtonDown = !left;
}

// Acts at once, between ticks, rather than through the tick's input.
void TGameForm::SkipLevel() {
  Recorder.Event(TReplayOp::SkipLevel);
  AddPoints(kLevelSkipPoints);
  CompleteLevel();
}

void TGameForm::FormKeyDown(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) {
  // The window's own keys, on every screen; a browser keeps them for itself.
  if (IsFullScreenKey(Key, Shift) && FEnv.Platform.DesktopWindow()) {
    ToggleFullScreen();
    Key = 0;
    return;
  }
  if (Watching()) {
    // Nothing the watcher presses reaches the recorded game.
    WatchKeyDown(Key, KeyChar);
    Key = 0;
    return;
  }
  if (CurrentStage == stPlaying && (IsPauseKey(Key, KeyChar) || Paused())) {
    // While paused only the pause keys and Back act; play resumes exactly as it stood.
    if (IsPauseKey(Key, KeyChar)) TogglePause();
    if (Key != vk::HardwareBack) Key = 0;
  } else if (CurrentStage == stPlaying) {
    if (IsFireChar(KeyChar)) {
      FirePressed();
    } else if (IsLeftChar(KeyChar)) {
      Steer(TSteer::AKey, true);
    } else if (IsRightChar(KeyChar)) {
      Steer(TSteer::DKey, true);
    } else if (KeyChar == u'J') {
      // Upper case only, so a stray j never ends a level.
      SkipLevel();
    }

    switch (Key) {
      case kLeftArrow:
        Steer(TSteer::LeftKey, true);
        break;
      case kUpArrow:
        FirePressed();
        break;
      case kRightArrow:
        Steer(TSteer::RightKey, true);
        break;
      default:
        break;
    }
    // During play every key but Back is ours, even the ones that mean nothing.
    if (Key != vk::HardwareBack) Key = 0;
  }

  if (Key == vk::HardwareBack) GoBack(Sender, Key);
  // The main menu has no exit of its own, and full screen has no title bar: Back asks there.
  if (Key == vk::HardwareBack && CurrentStage == stMainMenu && FEnv.Platform.DesktopWindow()) {
    Key = 0;
    QuitDialog();
  }
}

void TGameForm::FormKeyUp(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) {
  if (Watching()) {
    WatchKeyUp(Key, KeyChar);
    Key = 0;
    return;
  }
  // Every release lets go, whatever the screen: a key held into the level-complete screen and
  // released there must not drive the ship once play goes on.
  if (IsFireChar(KeyChar)) {
    FireReleased();
  } else if (IsLeftChar(KeyChar)) {
    Steer(TSteer::AKey, false);
  } else if (IsRightChar(KeyChar)) {
    Steer(TSteer::DKey, false);
  }

  switch (Key) {
    case kLeftArrow:
      Steer(TSteer::LeftKey, false);
      break;
    case kUpArrow:
      FireReleased();
      break;
    case kRightArrow:
      Steer(TSteer::RightKey, false);
      break;
    default:
      break;
  }
  // Only play keeps its keys to itself.
  if (CurrentStage == stPlaying && Key != vk::HardwareBack) Key = 0;
}

// The form only hears pointer movement over its bare background: a press released away from a
// button never reaches that button's pointer-up, and this clears what it left held.
// Keys still held take the ship again with their repeat.
void TGameForm::FormMouseMove(TObject* Sender, unsigned Shift, float X, float Y) {
  static_cast<TTickInput&>(*this) = TTickInput{};
  std::erase_if(FSteering, [](TSteer s) { return s == TSteer::LeftArrow || s == TSteer::RightArrow; });
}

// A finger or the mouse held on an arrow slides from one arrow to the other (the arrows' press
// slides, see the scene): the one it leaves hears its release, the one it reaches its press.
void TGameForm::LeftBTNMouseDown(TObject* Sender) {
  Steer(TSteer::LeftArrow, true);
}
void TGameForm::LeftBTNMouseUp(TObject* Sender) {
  Steer(TSteer::LeftArrow, false);
}
void TGameForm::RightBTNMouseDown(TObject* Sender) {
  Steer(TSteer::RightArrow, true);
}
void TGameForm::RightBTNMouseUp(TObject* Sender) {
  Steer(TSteer::RightArrow, false);
}
void TGameForm::FireBTNMouseDown(TObject* Sender) {
  FirePressed();
}
void TGameForm::FireBTNMouseUp(TObject* Sender) {
  FireReleased();
}

// The click arrives before the pointer-up, so a tap tries one shot at once.
void TGameForm::FireBTNClick(TObject* Sender) {
  if (ReplayDriven) return;  // a recorded game fires only where it was recorded
  Recorder.Event(TReplayOp::FireTap);
  FireShot();
}

void TGameForm::LeftActionDownExecute(TObject* Sender) {
  Steer(TSteer::PadLeft, true);
}
void TGameForm::LeftActionUpExecute(TObject* Sender) {
  Steer(TSteer::PadLeft, false);
}
void TGameForm::RightActionDownExecute(TObject* Sender) {
  Steer(TSteer::PadRight, true);
}
void TGameForm::RightActionUpExecute(TObject* Sender) {
  Steer(TSteer::PadRight, false);
}
void TGameForm::UpActionDownExecute(TObject* Sender) {
  FirePressed();
}
void TGameForm::UpActionUpExecute(TObject* Sender) {
  FireReleased();
}

void TGameForm::FireActionDownExecute(TObject* Sender) {
  // Does what the shown screen's main button does. Every input reaches the form on the one
  // thread that runs the game, so this runs at once, before the handler returns.
  if (CurrentStage == stPlaying) {
    // Held until the fire action's release; pressing never clears it.
    FirePressed();
    return;
  }
  // Under the exit question only play's fire goes on; no screen's button is pressed behind it.
  if (ExitQuestionOpen()) return;
  PressMainButton();
}

void TGameForm::FireActionUpExecute(TObject* Sender) {
  FireReleased();
}

}  // namespace qi
