#pragma once

// Cosines and sines that come out the same on every build. The C libraries the game is built with
// (glibc, mingw-w64's runtime, the browser build's musl) do not agree on the last bit of cos and
// sin, and a recorded game plays back only if every build moves every sprite, and turns every
// rotated one, to the same place. So what the rules reach never calls them: the whole degrees the
// game uses come from tables of glibc's results (which every recording so far was played with),
// and anything else from a polynomial of plain arithmetic, which gives the same bits everywhere.

namespace qi {

// The whole degrees the tables hold: every turn and heading the game gives a sprite (a shot points
// at -90 or 90, a saucer at 0, the bonus at 0 to 359).
constexpr int kFirstTabledDegrees = -90;
constexpr int kLastTabledDegrees = 359;

struct TCosSin {
  double Cos = 1;
  double Sin = 0;
};

// cos and sin of radians within an ulp, from +, - and * alone.
TCosSin CosSinOfRadians(double radians);

// cos and sin of degrees * pi / 180, as a control's rotation is turned into radians.
TCosSin CosSinOfTurn(float degrees);

// The table behind CosSinOfTurn, and the heading table of the rules, hold whole degrees in this
// range; `index` is where `degrees` stands in them, false for anything else.
bool TabledDegrees(float degrees, int& index);

}  // namespace qi
