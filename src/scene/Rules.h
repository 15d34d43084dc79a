#pragma once

// The rules of play in one table: every figure that tunes the game, each with its unit. Lengths
// are the window's logical pixels; a tick is one run of the game loop; an age step is what an
// explosion or the bonus ages in one tick. Change a figure here and the game, its tests and the
// benchmarks follow.

#include <cstdint>

namespace qi {

// --- time
constexpr int kTickIntervalMs = 36;                    // the game loop's period
constexpr int kInvulnerabilityCountdownMs = 1000;      // one step of the protection's countdown
constexpr std::int32_t kInvulnerableCountdowns = 2;    // protection after a lost life, in countdown steps

// --- the player
constexpr std::int32_t kStartLives = 3;
constexpr std::int32_t kFullHealth = 3;               // hits a life takes
// A shot may leave only while the ticks counted since the last one exceed this: with 5 the
// earliest next shot leaves on the sixth tick.
constexpr std::int32_t kFireSpeedTicks = 5;
constexpr std::int32_t kStartFireIntervalTicks = 5;   // the count at the start of a game
constexpr float kShipStepPx = 5;                      // a tick while a direction is held
constexpr float kShipStandPx = 10;                    // between the ship's bottom and the playfield's
constexpr float kProtectedOpacityDrop = 0.25f;        // the ship shows this much fainter while protected
constexpr float kHitRumbleStrength = 0.5f;            // 0..1, felt on a pad for a hit
constexpr int kHitRumbleMs = 150;
constexpr float kLifeLostRumbleStrength = 1.0f;       // and for a lost life
constexpr int kLifeLostRumbleMs = 300;

// --- speeds, in pixels a tick along the sprite's angle
constexpr std::int32_t kPlayerShotSpeed = 12;
constexpr std::int32_t kEnemyShotSpeed = 10;
constexpr std::int32_t kSaucerSpeed = 7;              // to the left as -7
constexpr std::int32_t kBonusSpeed = 1;
// The formation steps Level x turns so far x this, in pixels a tick, but never less than the
// least step.
constexpr double kFormationStepPerLevelTurn = 0.1;
constexpr float kFormationLeastStepPx = 1;
// Worked out in double, which is the same width on every build (long double is not), and rounded
// to float.
constexpr float FormationStepPx(std::int32_t level, std::int32_t turns) {
  const double step = static_cast<double>(level) * kFormationStepPerLevelTurn * turns;
  return step <= kFormationLeastStepPx ? kFormationLeastStepPx : static_cast<float>(step);
}

// A player's shot that hits an alien is marked spent with this figure plus 1 (any value above 0
// would do): half the playfield's larger side, crossed at the shot's speed, in tens of ticks.
constexpr double ShotFlightFigure(double largerSidePx) {
  return largerSidePx / 2 / kPlayerShotSpeed / 10;
}

// --- points
constexpr std::int32_t kCellPoints = 100;
constexpr std::int32_t kSaucerPoints = 500;
constexpr std::int32_t kBonusPoints = 5000;
constexpr std::int32_t kLevelSkipPoints = 10000;      // the level-skip key

// --- random draws, once a tick each
// Every alien fires when a draw from 1 to this (excluded) gives 1: 1 in 499 a tick.
constexpr int kEnemyFireDrawEnd = 500;
// A saucer sets off when a draw of 0 to this (excluded) gives 1 while none flies: 1 in 1000.
constexpr int kSaucerDrawRange = 1000;
// It comes from the right when a draw of 0 to this (excluded) gives 1, else from the left.
constexpr int kSaucerSideDrawRange = 2;
// It starts at a random height in the top band of the playfield: its height / this.
constexpr int kSaucerBandDivisor = 8;
// The bonus appears likewise, 1 in 1000 while none drifts, at a random point of the top band
// (the playfield's height / this), heading a random whole number of degrees below this.
constexpr int kBonusDrawRange = 1000;
constexpr int kBonusBandDivisor = 4;
constexpr int kBonusHeadingRangeDeg = 360;

// --- lifetimes, in age steps (an age grows by kAgeStepPerTick every tick)
constexpr double kAgeStepPerTick = 0.1;
constexpr std::int32_t kExplosionLifetime = 2;        // 20 ticks
constexpr float kBonusLifetime = 24;                  // 240 ticks
constexpr float kBonusCollectedAge = 25;              // past its lifetime: a collected bonus leaves

// --- walls, in hits
constexpr float kWallStrength = 4;                    // a wall falls when it has taken this many
constexpr float kShotWallDamage = 1;                  // any shot; an alien body deals the full strength

// --- the formation
constexpr int kFormationColumns = 7;
constexpr int kFormationRows = 3;
constexpr int kFormationCells = kFormationColumns * kFormationRows;
// On a narrow playfield (narrower than the formation's grid) only this many columns take part.
constexpr int kNarrowFormationColumns = 4;
constexpr float kFormationStartXPx = 32;              // the grid's place at the start of every level
constexpr float kFormationStartYPx = 8;
// At each turn the formation drops the playfield's height / this, in whole pixels.
constexpr int kFormationDropDivisor = 100;
// It turns when its edge comes this close to either side of the playfield.
constexpr float kFormationTurnMarginPx = 5;

// --- sprites, in pixels
constexpr float kPlayerShotWidth = 25, kPlayerShotHeight = 3;
constexpr float kEnemyShotWidth = 27, kEnemyShotHeight = 8;
constexpr float kExplosionSize = 75;
constexpr float kBonusSize = 50;
// A new shot's centre lies this far from its source's centre along its direction of travel.
constexpr float kLaunchOffsetPx = 25;

}  // namespace qi
