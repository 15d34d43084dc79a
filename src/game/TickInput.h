#pragma once

namespace qi {

// The player's controls as a tick reads them: the input handlers (Controls.cpp) keep the form's
// copy up to date, and each tick takes it once, at its start. A plain value, so that a tick's input
// can be recorded, compared and played back.
struct TTickInput {
  bool LeftButtonDown = false;   // steer the ship left
  bool RightButtonDown = false;  // steer the ship right (pressing one direction drops the other)
  bool FireButtonDown = false;   // fire is held

  bool operator==(const TTickInput&) const = default;
};

}  // namespace qi
