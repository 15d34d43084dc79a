#pragma once

// Where a heading points, worked out the same on every build (see platform/Turn.h). A sprite's
// heading is its RotationAngle, a whole number of degrees; the rules move it and launch shots
// along the cosine and sine of that heading turned into radians as float(degrees * pi / 180).
// Every heading the rules give (a player's shot leaves at the ship's heading, always 0, - 90, an
// alien's at 180 - 90, a saucer flies at 0 and the bonus at a random whole number below
// kBonusHeadingRangeDeg; explosions do not move) comes from a table of glibc's results, anything
// else from the plain-arithmetic polynomial.

#include "platform/Turn.h"

namespace qi {

using THeading = TCosSin;

// The cosine and sine of float(degrees * pi / 180).
THeading HeadingOf(float degrees);

}  // namespace qi
