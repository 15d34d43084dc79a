/*
 * Supplies the sprites of play (shots, saucers, collectibles and explosions), reusing pooled ones
 * before making new ones. A spawn function takes a sprite, sets again the size, angle, fill and
 * numbers its kind needs, and parents it to Root. FireShot and Explode also add the result to a
 * live list, while the spawn functions just return it. A reused sprite still carries values from
 * its last use, so whatever one spawn changes, the next from that pool must set again.
 */
#include "game/GameForm.h"
#include "game/Heading.h"
#include "game/SpriteTags.h"

namespace qi {

namespace {

// Bitmap fill copied from a template: no stroke, stretched unless told otherwise.
void FillFrom(TRectangle* sprite, const TRectangle* from, TWrapMode mode = TWrapMode::TileStretch) {
  sprite->Stroke.Kind = TBrushKind::None;
  sprite->Fill.Bitmap.WrapMode = mode;
  sprite->Fill.Kind = TBrushKind::Bitmap;
  sprite->Fill.Bitmap.SetPicture(from->Fill.Bitmap.Bitmap);
}

// Puts the sprite's centre the launch offset from the source's centre, along the sprite's direction.
void LaunchOffset(TRectangle* sprite, const TRectangle* source, float X, float Y) {
  // The sprite's own angle and size are read here, so callers set both first.
  const THeading heading = HeadingOf(sprite->RotationAngle);
  // Positions are top-left corners, hence the half widths. With the source at X 100 and 60 wide,
  // its centre is 130; a sprite 10 wide starts at 125 before the heading's share is added.
  sprite->Position.X =
      static_cast<float>(heading.Cos * kLaunchOffsetPx + (source->Width() / 2 + X - sprite->Width() / 2));
  sprite->Position.Y =
      static_cast<float>(heading.Sin * kLaunchOffsetPx + (source->Height() / 2 + Y - sprite->Height() / 2));
}

}  // namespace

// Pops the most recently returned sprite; an empty pool is no failure, as a new sprite is made
// instead. Nothing is reset here.
TRectangle* TGameForm::TakeFromPool(TSpriteList& pool) {
  if (pool.Count() > 0) {
    TRectangle* sprite = pool[pool.Count() - 1];
    pool.Delete(pool.Count() - 1);
    return sprite;
  }
  return NewSprite();
}

// Leaves the live lists alone: the caller has to take the sprite out of its list, or it would be
// in play and free for reuse at once.
void TGameForm::ReturnToPool(TSpriteList& pool, TRectangle* sprite) {
  pool.Add(sprite);
  sprite->SetParent(nullptr);
}

void TGameForm::HidePlaySprites() {
  if (CleanedUp) return;
  // The formation's cells stand in their grid, which hides with the playfield.
  for (const auto* list : {&ProjList, &EnemyProjList, &CollectList, &ExplosionList, &EnemyList})
    if (*list)
      for (TRectangle* sprite : (*list)->Items())
        if (sprite->Parent() == Root.get()) sprite->SetVisible(false);
}

TRectangle* TGameForm::SpawnPlayerShot(TRectangle* source, float X, float Y, float angle) {
  TRectangle* shot = TakeFromPool(*ProjPool);
  shot->SetSize(kPlayerShotWidth, kPlayerShotHeight);
  shot->RotationAngle = angle - 90;
  FillFrom(shot, Projectile);
  LaunchOffset(shot, source, X, Y);
  SetSpeed(*shot, kPlayerShotSpeed);
  SetHits(*shot, 0);
  shot->SetParent(Root.get());
  shot->SendToBack();
  return shot;
}

void TGameForm::FireShot() {
  if (!PlayerData || !ProjList) return;
  // The wait has to be exceeded, not just met: with FireSpeed 10, an interval of 10 still blocks
  // and 11 fires.
  if (PlayerData->FireInterval <= PlayerData->FireSpeed) return;
  if (ProjList->Count() > 0) return;
  ProjList->Add(SpawnPlayerShot(Ship, Ship->Position.X, Ship->Position.Y, Ship->RotationAngle));
  PlayerData->FireInterval = 0;
  PlaySoundEffect(seFire);
}

// The direction is stored as the speed, and its sign also decides whether the picture is mirrored.
TRectangle* TGameForm::SpawnSaucer(std::int32_t direction, float X, float Y, float angle) {
  TRectangle* saucer = TakeFromPool(*EnemyPool);
  saucer->SetSize(Enemy->Width(), Enemy->Height());
  saucer->RotationAngle = angle;
  saucer->Position = {X, Y};
  SetSpeed(*saucer, direction);
  SetHits(*saucer, 0);
  FillFrom(saucer, Enemy);  // a fresh copy each time, so a reused saucer is never mirrored twice
  if (direction > 0) saucer->Fill.Bitmap.Bitmap.FlipHorizontal();
  saucer->SetParent(Root.get());
  saucer->SendToBack();
  return saucer;
}

TRectangle* TGameForm::SpawnEnemyShot(TRectangle* source, float X, float Y, float angle) {
  TRectangle* shot = TakeFromPool(*EnemyProjPool);
  shot->SetParent(Root.get());
  shot->SetSize(kEnemyShotWidth, kEnemyShotHeight);
  shot->RotationAngle = angle - 90;
  FillFrom(shot, EnemyProjectile);
  LaunchOffset(shot, source, X, Y);
  SetSpeed(*shot, kEnemyShotSpeed);
  SetHits(*shot, 0);
  shot->SendToBack();
  return shot;
}

TRectangle* TGameForm::SpawnCollectible(float X, float Y) {
  TRectangle* c = TakeFromPool(*CollectPool);
  c->Stroke.Kind = TBrushKind::None;
  c->Fill.Kind = TBrushKind::None;
  c->RotationAngle = static_cast<float>(Rng().Random(kBonusHeadingRangeDeg));
  c->SetSize(kBonusSize, kBonusSize);
  c->Position = {X, Y};
  // A reused collectible still has its picture from an earlier spawn, so the child is created once
  // per sprite.
  TRectangle* picture = BonusPicture(*c);
  if (!picture) {
    picture = c->CreateComponent<TRectangle>();
    picture->SetParent(c);
  }
  picture->SetSize(c->Width(), c->Height());
  picture->Position = {c->Width() / 2 - picture->Width() / 2, c->Height() / 2 - picture->Height() / 2};
  // The outer sprite carries the heading and draws nothing; the child turns back by the same
  // amount. At 30 degrees it gets 330, together a full turn, so the picture stays upright.
  picture->RotationAngle = 360 - c->RotationAngle;
  FillFrom(picture, CollectItem);
  if (!BonusPicture(*c)) SetBonusPicture(*c, picture);
  SetSpeed(*c, kBonusSpeed);
  SetAge(*c, 0);
  c->SetParent(Root.get());
  c->SendToBack();
  return c;
}

TRectangle* TGameForm::SpawnExplosion(float centerX, float centerY, float angle) {
  TRectangle* e = TakeFromPool(*ExplosionPool);
  e->SetParent(Root.get());
  e->SetSize(kExplosionSize, kExplosionSize);
  e->RotationAngle = angle - 90;
  e->Stroke.Kind = TBrushKind::None;
  e->Fill.Kind = TBrushKind::Bitmap;
  e->Fill.Bitmap.WrapMode = TWrapMode::Tile;
  // Built on the sprite's first use and kept with it; a reused explosion skips the set-up and only
  // starts it again.
  TBitmapListAnimation* a = SpriteAnimation(*e);
  if (!a) {
    a = e->CreateComponent<TBitmapListAnimation>(Scheduler);
    a->CopySheetFrom(*AnimateExplosion);
    a->Trigger = AnimateExplosion->Trigger;
    SetSpriteAnimation(*e, a);
    a->SetParent(e);
    a->OnFinish = [this](TObject* sender) { AnimateExplosionFinish(sender); };
  }
  a->Start();
  e->Position = {centerX - e->Width() / 2, centerY - e->Height() / 2};
  SetLifetime(*e, kExplosionLifetime);
  SetAge(*e, 0);
  e->SetVisible(true);
  e->SendToBack();
  return e;
}

void TGameForm::Explode(float centerX, float centerY) {
  ExplosionList->Add(SpawnExplosion(centerX, centerY, 0));
  PlaySoundEffect(seExplosion);
}

}  // namespace qi
