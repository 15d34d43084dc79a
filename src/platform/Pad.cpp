/*
 * Turns controller buttons and left-stick movement into press and release actions appended to out.
 * Held inputs are stored as raw state first; Report then combines them and appends an action where
 * the result differs from what it last announced. Buttons with no stored state append directly and
 * skip Report.
 */
#include "platform/Input.h"

namespace qi {

void TPadTranslator::Button(SDL_GameControllerButton button, bool down, std::vector<TPadAction>& out) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      FPadLeft = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      FPadRight = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      FPadUp = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      FPadDown = down;
      break;
    case SDL_CONTROLLER_BUTTON_A:
      FFireButton = down;
      break;
    case SDL_CONTROLLER_BUTTON_B:
      if (down) out.push_back(TPadAction::East);
      return;
    case SDL_CONTROLLER_BUTTON_Y:
      if (down) out.push_back(TPadAction::North);
      return;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) out.push_back(TPadAction::Start);
      return;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      out.push_back(down ? TPadAction::RightShoulderDown : TPadAction::RightShoulderUp);
      return;
    default:
      return;
  }
  Report(out);
}

namespace {

// Moves one stick axis's -1, 0 or 1 on, with the engage and let-go thresholds of the class.
void StickStep(int& direction, int value, int press, int release) {
  // With press 100 and release 60, a stick at -70 keeps direction -1 and at -59 drops to 0. The
  // gap stops a stick trembling near one threshold from sending a run of presses and releases.
  if (direction < 0 && value > -release) direction = 0;
  if (direction > 0 && value < release) direction = 0;
  // Tested after the release, so a jump from far left to far right goes from -1 to 1 in one call.
  if (direction == 0) {
    if (value <= -press)
      direction = -1;
    else if (value >= press)
      direction = 1;
  }
}

}  // namespace

void TPadTranslator::Axis(SDL_GameControllerAxis axis, int value, std::vector<TPadAction>& out) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX)
    StickStep(FStickX, value, StickPress, StickRelease);
  else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
    StickStep(FStickY, value, StickPress, StickRelease);  // up is negative
  else
    return;
  Report(out);
}

void TPadTranslator::ReleaseAll(std::vector<TPadAction>& out) {
  FPadLeft = FPadRight = FPadUp = FPadDown = FFireButton = false;
  FStickX = FStickY = 0;
  // Sends an up action just for what was last reported as down.
  Report(out);
}

void TPadTranslator::Report(std::vector<TPadAction>& out) {
  auto edge = [&out](bool& last, bool now, TPadAction down, TPadAction up) {
    if (now == last) return;
    last = now;
    out.push_back(now ? down : up);
  };
  // Pad and stick share one direction: if both hold left, LeftUp comes when the second lets go.
  edge(FLeft, FPadLeft || FStickX < 0, TPadAction::LeftDown, TPadAction::LeftUp);
  edge(FRight, FPadRight || FStickX > 0, TPadAction::RightDown, TPadAction::RightUp);
  edge(FUp, FPadUp || FStickY < 0, TPadAction::UpDown, TPadAction::UpUp);
  edge(FDown, FPadDown || FStickY > 0, TPadAction::DownDown, TPadAction::DownUp);
  edge(FFire, FFireButton, TPadAction::SouthDown, TPadAction::SouthUp);
}

}  // namespace qi
