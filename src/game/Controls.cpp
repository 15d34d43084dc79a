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

// Acts at once, between ticks, rather than through the tick's input.
void TGameForm::SkipLevel() {
  Recorder.Event(TReplayOp::SkipLevel);
  AddPoints(kLevelSkipPoints);
  CompleteLevel();
}

void TGameForm::FormKeyDown(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) {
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
      LeftPressed();
    } else if (IsRightChar(KeyChar)) {
      RightPressed();
    } else if (KeyChar == u'J') {
      // Upper case only, so a stray j never ends a level.
      SkipLevel();
    }

    switch (Key) {
      case kLeftArrow:
        LeftPressed();
        break;
      case kUpArrow:
        FirePressed();
        break;
      case kRightArrow:
        RightPressed();
        break;
      default:
        break;
    }
    // During play every key but Back is ours, even the ones that mean nothing.
    if (Key != vk::HardwareBack) Key = 0;
  }

  if (Key == vk::HardwareBack) GoBack(Sender, Key);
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
    LeftReleased();
  } else if (IsRightChar(KeyChar)) {
    RightReleased();
  }

  switch (Key) {
    case kLeftArrow:
      LeftReleased();
      break;
    case kUpArrow:
      FireReleased();
      break;
    case kRightArrow:
      RightReleased();
      break;
    default:
      break;
  }
  // Only play keeps its keys to itself.
  if (CurrentStage == stPlaying && Key != vk::HardwareBack) Key = 0;
}

// The form only hears pointer movement over its bare background: a press released away from a
// button never reaches that button's pointer-up, and this clears what it left held.
void TGameForm::FormMouseMove(TObject* Sender, unsigned Shift, float X, float Y) {
  static_cast<TTickInput&>(*this) = TTickInput{};
}

void TGameForm::LeftBTNMouseDown(TObject* Sender) {
  LeftPressed();
}
void TGameForm::LeftBTNMouseUp(TObject* Sender) {
  LeftReleased();
}
void TGameForm::RightBTNMouseDown(TObject* Sender) {
  RightPressed();
}
void TGameForm::RightBTNMouseUp(TObject* Sender) {
  RightReleased();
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
  LeftPressed();
}
void TGameForm::LeftActionUpExecute(TObject* Sender) {
  LeftReleased();
}
void TGameForm::RightActionDownExecute(TObject* Sender) {
  RightPressed();
}
void TGameForm::RightActionUpExecute(TObject* Sender) {
  RightReleased();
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
