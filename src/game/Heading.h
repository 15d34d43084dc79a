#pragma once

// Where a heading points, worked out the same on every build. A sprite's heading is a whole
// number of degrees (its RotationAngle); the rules move it and launch shots along the cosine and
// sine of that heading turned into radians as float(degrees * pi / 180). The C libraries the game
// is built with (glibc, mingw-w64's runtime, the browser build's musl) do not agree on the last
// bit of cos and sin, and a recorded game plays back only if every build moves every sprite to
// the same place. So the rules never call them: every heading they can give (below) comes from a
// table of glibc's results, which recordings made so far were played with, and anything else from
// a polynomial of plain arithmetic that gives the same bits everywhere.
//
// The headings the rules give: a player's shot leaves at the ship's heading (always 0) - 90, an
// alien's shot at 180 - 90, a saucer flies at 0 and the bonus at a random whole number from 0 to
// kBonusHeadingRangeDeg - 1. Explosions do not move.

namespace qi {

constexpr int kFirstTabledHeadingDeg = -90;
constexpr int kLastTabledHeadingDeg = 359;

struct THeading {
  double Cos = 1;
  double Sin = 0;
};

// The cosine and sine of degrees * pi / 180 (rounded to float, as the rules always have).
THeading HeadingOf(float degrees);

// The polynomial behind HeadingOf for what the table does not hold: cos and sin of radians
// within an ulp or two, built from +, -, * alone.
THeading HeadingOfRadians(double radians);

}  // namespace qi
