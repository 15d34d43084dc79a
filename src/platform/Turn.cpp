#include "platform/Turn.h"

#include <cmath>
#include <iterator>
#include <numbers>

namespace qi {

namespace {

constexpr TCosSin kTurnTable[] = {
#include "platform/TurnTable.inc"
};
static_assert(std::size(kTurnTable) == kLastTabledDegrees - kFirstTabledDegrees + 1);

// pi/2 in three parts: the first two have 33 significant bits, so n times them is exact for the
// quadrant counts reduced here.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
// Past this the quadrant count no longer fits the exact products above.
constexpr double kReducibleRadians = 0x1p+20;

// Minimax polynomials on [-pi/4, pi/4].
double SinKernel(double x) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x + v * (S1 + z * r);
}

double CosKernel(double x) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double hz = 0.5 * z;
  const double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + z * r);
}

}  // namespace

TCosSin CosSinOfRadians(double radians) {
  if (!std::isfinite(radians)) return {radians - radians, radians - radians};  // no number, as the C library
  double x = radians;
  // Far beyond any angle the game gives: brought within a turn first, less precisely. fmod is
  // exact, so it too gives the same bits everywhere.
  if (std::fabs(x) > kReducibleRadians) x = std::fmod(x, 4 * kHalfPi1);
  // The nearest multiple of pi/2, and what is left over.
  const double n = std::nearbyint(x * kTwoOverPi);
  const double rest = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
  const double s = SinKernel(rest), c = CosKernel(rest);
  switch (static_cast<long long>(n) & 3) {
    case 0: return {c, s};
    case 1: return {-s, c};
    case 2: return {-c, -s};
    default: return {s, -c};
  }
}

bool TabledDegrees(float degrees, int& index) {
  if (!(degrees >= kFirstTabledDegrees && degrees <= kLastTabledDegrees) || degrees != std::floor(degrees))
    return false;
  index = static_cast<int>(degrees) - kFirstTabledDegrees;
  return true;
}

TCosSin CosSinOfTurn(float degrees) {
  int index;
  if (TabledDegrees(degrees, index)) return kTurnTable[index];
  return CosSinOfRadians(degrees * std::numbers::pi / 180.0);
}

}  // namespace qi
