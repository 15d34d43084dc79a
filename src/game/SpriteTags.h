#pragma once

// What each kind of sprite keeps in the three tag fields every control carries (Tag, TagFloat,
// TagObject). Game and shell code read and write those fields only through these functions.
//
//   kind            Tag                        TagFloat                               TagObject
//   player shot     speed                      hits: 0 in flight, above 0 spent       -
//   enemy shot      speed                      hits: 0 in flight, above 0 spent       -
//   saucer          speed, < 0 to the left     hits: above 0 destroyed                -
//   formation cell  0 (so: not a saucer)       hits: above 0 destroyed, 1 left out    its animation
//   explosion       lifetime                   age, one step a tick                   its animation
//   bonus           speed                      age, one step a tick                   its picture
//   wall            0                          hits: fallen at the wall's strength    -
//
// Beyond the sprites: the formation's grid keeps its direction of march in Tag, the ship the
// current player's record in TagObject, and the high-score name box the score it offers in Tag
// (PendingScore in highscores/FrameHighScores.h, the layer that owns the box). The figures
// themselves (speeds, lifetimes, strength) are in scene/Rules.h.

#include <cstdint>

#include "platform/Animation.h"
#include "platform/Control.h"
#include "scene/Rules.h"

namespace qi {

// --- moving sprites (shots, saucers, the bonus): Tag is the speed, pixels a tick along the angle

inline std::int32_t Speed(const TControl& sprite) {
  return sprite.Tag;
}
inline void SetSpeed(TControl& sprite, std::int32_t pixelsPerTick) {
  sprite.Tag = pixelsPerTick;
}

// --- EnemyList holds saucers and formation cells: a saucer's speed is never 0, a cell's Tag is

inline bool IsSaucer(const TControl& enemy) {
  return enemy.Tag != 0;
}
inline void MarkFormationCell(TControl& cell) {
  cell.Tag = 0;
}

// --- hits, in TagFloat: shots, saucers and cells are spent by any hit, walls fall at their strength

inline float Hits(const TControl& sprite) {
  return sprite.TagFloat;
}
inline void SetHits(TControl& sprite, float hits) {
  sprite.TagFloat = hits;
}
inline void AddHits(TControl& sprite, float hits) {
  sprite.TagFloat += hits;
}
inline void CountHit(TControl& sprite) {
  sprite.TagFloat += 1;
}
// A shot that hit something, or an enemy that was hit: it leaves play at the end of its step.
inline bool IsSpent(const TControl& sprite) {
  return sprite.TagFloat > 0;
}
inline bool WallFallen(const TControl& wall) {
  return wall.TagFloat >= kWallStrength;
}
// A wall standing again at the start of a level.
inline void RaiseWall(TControl& wall) {
  wall.Tag = 0;
  wall.TagFloat = 0;
}

// --- ages, in TagFloat: explosions and the bonus; an explosion's lifetime is its Tag

inline float Age(const TControl& sprite) {
  return sprite.TagFloat;
}
inline void SetAge(TControl& sprite, float age) {
  sprite.TagFloat = age;
}
// One tick older. The step is added in double and stored as float, so twenty steps come to just
// above 2.
inline void AgeOneTick(TControl& sprite) {
  sprite.TagFloat = static_cast<float>(static_cast<double>(sprite.TagFloat) + kAgeStepPerTick);
}
inline void SetLifetime(TControl& explosion, std::int32_t age) {
  explosion.Tag = age;
}
inline bool LifetimeOver(const TControl& explosion) {
  return explosion.TagFloat > static_cast<float>(explosion.Tag);
}

// --- TagObject: formation cells and explosions carry their own animation, the bonus its picture

inline TBitmapListAnimation* SpriteAnimation(const TControl& sprite) {
  return dynamic_cast<TBitmapListAnimation*>(sprite.TagObject);
}
inline void SetSpriteAnimation(TControl& sprite, TBitmapListAnimation* animation) {
  sprite.TagObject = animation;
}
inline TRectangle* BonusPicture(const TControl& bonus) {
  return static_cast<TRectangle*>(bonus.TagObject);
}
inline void SetBonusPicture(TControl& bonus, TRectangle* picture) {
  bonus.TagObject = picture;
}

// --- the formation's grid: its direction of march in Tag, 0 to the right, 1 to the left

inline bool FormationMovingLeft(const TControl& grid) {
  return grid.Tag != 0;
}
inline void SetFormationMovingLeft(TControl& grid, bool left) {
  grid.Tag = left ? 1 : 0;
}

// --- the ship: the current player's record in TagObject (none between games)

inline void SetShipPlayer(TControl& ship, TObject* player) {
  ship.TagObject = player;
}

}  // namespace qi
