#include <algorithm>
#include <cmath>
#include <string>

#include "game/GameForm.h"
#include "game/Heading.h"
#include "game/SpriteTags.h"

namespace qi {

namespace {

// The first standing wall, in list order, that `touches` accepts takes `damage` and falls once
// it reaches full strength. False when no wall was hit.
template <typename Touches>
bool HitWall(const TSpriteList& walls, float damage, Touches touches) {
  for (TRectangle* wall : walls.Items()) {
    if (WallFallen(*wall) || !touches(*wall)) continue;
    AddHits(*wall, damage);
    if (WallFallen(*wall)) wall->SetVisible(false);
    return true;
  }
  return false;
}

}  // namespace

void TGameForm::ResumeLoop() {
  if (PlayerData->Invulnerable > 0) InvulnerableTimer->SetEnabled(true);
  GameLoop->SetEnabled(true);
}

void TGameForm::PauseLoop() {
  InvulnerableTimer->SetEnabled(false);
  GameLoop->SetEnabled(false);
}

void TGameForm::GameLoopTimer(TObject* Sender) {
  if (ReplayDriven) return;  // the replay plays the ticks
  PlayTick(TickInput());
}

void TGameForm::PlayTick(TTickInput input) {
  Recorder.Tick(input);
  if (TickEndTests()) return;

  // Formation step: the least step until Level x EnemyDistance makes more of it.
  FormationStep = FormationStepPx(PlayerData->Level, EnemyDistance);

  PlayerData->FireInterval += 1;

  TickShip(input);
  TickExplosions();
  TickPlayerShot();
  TickEnemies();
  TickEnemyShots();
  TickSaucerLaunch();
  TickCollectible();
  TickCollectibleLaunch();
  TickFormationMarch();
  TickMusicRestart();
}

bool TGameForm::TickEndTests() {
  // Lives first: losing the last life in the tick that clears the formation still loses the game.
  if (PlayerData->Lives <= 0 || BottomMostEnemyY > ScreenLayout->Height()) {
    EndGame();
    RecordScore();
    return true;
  }
  if (EnemyDestroyedCount >= kFormationCells) {
    CompleteLevel();
    return true;
  }
  return false;
}

float TGameForm::ShipLaneX(float x) const {
  // The window's own edges, not the layout's, which reaches a few pixels past them.
  const float right = std::max(0.0f, Root->Width() - Ship->Width());
  return std::clamp(x, 0.0f, right);
}

void TGameForm::TickShip(const TTickInput& input) {
  // Both limits are tested before the move, so under rules 1 the ship may end up to a step past
  // either.
  if (input.LeftButtonDown && ScreenLayout->Position.X < Ship->Position.X) Ship->Position.X -= kShipStepPx;
  if (input.RightButtonDown &&
      Ship->Position.X + Ship->Width() < ScreenLayout->Position.X + ScreenLayout->Width())
    Ship->Position.X += kShipStepPx;
  // From rules 2 the ship stops at the field's edges, whole in view; rules 1 let it go a step past.
  if (PlayRules >= 2) Ship->Position.X = ShipLaneX(Ship->Position.X);
  if (input.FireButtonDown) FireShot();

  if (input.LeftButtonDown) {
    Thruster2->SetVisible(true);
    Thruster->SetVisible(false);
  } else {
    Thruster2->SetVisible(false);
  }
  if (input.RightButtonDown) {
    Thruster2->SetVisible(false);
    Thruster->SetVisible(true);
  } else {
    Thruster->SetVisible(false);
  }
}

void TGameForm::TickExplosions() {
  TSpriteList& list = *ExplosionList;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* explosion = list[i];
    AgeOneTick(*explosion);
    if (LifetimeOver(*explosion)) {
      ReturnToPool(*ExplosionPool, explosion);
      list.Delete(i);
    }
  }
}

void TGameForm::TickPlayerShot() {
  TSpriteList& list = *ProjList;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* shot = list[i];
    MoveSprite(shot);

    // The enemy is scored and removed in the enemies' phase of this tick.
    TSpriteList& enemies = *EnemyList;
    if (enemies.Count() > 0) {
      const TRectF shotRect = shot->AbsoluteRect();
      for (int j = 0; j < enemies.Count(); ++j) {
        TRectangle* enemy = enemies[j];
        const TRectF enemyRect = IsSaucer(*enemy) ? enemy->ParentedRect() : enemy->AbsoluteRect();
        if (RectsOverlap(enemyRect, shotRect)) {
          CountHit(*enemy);
          SetHits(*shot, PlayerData->ProjDuration + 1);  // spent
          break;
        }
      }
    }

    // A shot can hit an enemy and a wall in the same tick; only the wall explodes here.
    if (HitWall(*WallList, kShotWallDamage, [&](const TRectangle& wall) {
          return RectsOverlap(wall.AbsoluteRect(), shot->AbsoluteRect());
        })) {
      CountHit(*shot);
      Explode(shot->Position.X + shot->Width() / 2, shot->Position.Y + shot->Height() / 2);
    }

    // Against the bonus the shot counts with its unturned box.
    TSpriteList& collectibles = *CollectList;
    if (collectibles.Count() > 0) {
      for (int j = 0; j < collectibles.Count(); ++j) {
        TRectangle* item = collectibles[j];
        if (RectsOverlap(item->ParentedRect(), shot->ParentedRect())) {
          CountHit(*shot);
          SetAge(*item, kBonusCollectedAge);  // it leaves in this tick's bonus phase
          AddPoints(kBonusPoints);
          PlaySoundEffect(seCollect);
          break;
        }
      }
    }

    if (!IsSpent(*shot) && InPlayfield(shot)) continue;
    ReturnToPool(*ProjPool, shot);
    list.Delete(i);
  }
}

void TGameForm::TickEnemies() {
  FormationRightEdge = 0;
  FormationLeftX = ScreenLayout->Width();
  TSpriteList& list = *EnemyList;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* enemy = list[i];
    const bool saucer = IsSaucer(*enemy);
    if (saucer) MoveSprite(enemy);

    if (PlayerData->Invulnerable == 0 && RectsOverlap(Ship->AbsoluteRect(), enemy->AbsoluteRect())) {
      DamagePlayer();
      CountHit(*enemy);
    }

    // An alien body knocks a wall down at once.
    if (HitWall(*WallList, kWallStrength, [&](const TRectangle& wall) {
          return RectsOverlap(wall.AbsoluteRect(), enemy->AbsoluteRect());
        }))
      CountHit(*enemy);

    // Every enemy draws each tick, a doomed one too.
    if (Rng().RandomRange(1, kEnemyFireDrawEnd) == 1) {
      TRectangle* shot = saucer ? SpawnEnemyShot(enemy, enemy->Position.X, enemy->Position.Y, 180)
                                : SpawnEnemyShot(enemy, Enemies->Position.X + enemy->Position.X,
                                                 Enemies->Position.Y + enemy->Position.Y, 180);
      EnemyProjList->Add(shot);
      PlaySoundEffect(seAlien);
    }

    if (!IsSpent(*enemy) && InPlayfield(enemy)) {
      if (!saucer) {
        if (enemy->Position.X > FormationRightEdge)
          FormationRightEdge = RightmostFormationX(list) + Enemies->Position.X + enemy->Width();
        if (enemy->Position.X < FormationLeftX) FormationLeftX = enemy->Position.X;
        const float bottom = enemy->Height() + (Enemies->Position.Y + enemy->Position.Y);
        if (BottomMostEnemyY < bottom) BottomMostEnemyY = bottom;
      }
      continue;
    }

    if (IsSpent(*enemy)) {
      if (saucer) {
        Explode(enemy->Position.X + enemy->Width() / 2, enemy->Position.Y + enemy->Height() / 2);
        AddPoints(kSaucerPoints);
      } else {
        EnemyDestroyedCount += 1;
        Explode(Enemies->Position.X + enemy->Position.X + enemy->Width() / 2,
                Enemies->Position.Y + enemy->Position.Y + enemy->Height() / 2);
        AddPoints(kCellPoints);
      }
    }
    if (saucer) {
      ReturnToPool(*EnemyPool, enemy);
      list.Delete(i);
      FlyingSaucer -= 1;
    } else {
      // The cell stays in its grid, hidden, until the next level rebuilds the formation.
      enemy->SetVisible(false);
      if (TBitmapListAnimation* animation = SpriteAnimation(*enemy)) animation->Stop();
      list.Delete(i);
    }
  }
}

void TGameForm::TickEnemyShots() {
  TSpriteList& list = *EnemyProjList;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* shot = list[i];
    MoveSprite(shot);

    // Only the shot's top-left corner counts against a wall, not its picture.
    if (HitWall(*WallList, kShotWallDamage, [&](const TRectangle& wall) {
          return wall.PointInObject(shot->Position.X, shot->Position.Y);
        }))
      CountHit(*shot);

    if (PlayerData->Invulnerable == 0 && RectsOverlap(Ship->AbsoluteRect(), shot->AbsoluteRect())) {
      DamagePlayer();
      CountHit(*shot);
    }

    if (!IsSpent(*shot) && InPlayfield(shot)) continue;
    ReturnToPool(*EnemyProjPool, shot);
    list.Delete(i);
  }
}

void TGameForm::TickSaucerLaunch() {
  if (FlyingSaucer >= 1 || Rng().Random(kSaucerDrawRange) != 1) return;
  std::int32_t direction;
  float x;
  if (Rng().Random(kSaucerSideDrawRange) == 1) {
    x = ScreenLayout->Width() - 1;
    direction = -kSaucerSpeed;
  } else {
    x = ScreenLayout->Position.X + 1;
    direction = kSaucerSpeed;
  }
  const float y =
      static_cast<float>(Rng().RandomRange(1, static_cast<int>(ScreenLayout->Height() / kSaucerBandDivisor)));
  EnemyList->Add(SpawnSaucer(direction, x, y, 0));
  PlaySoundEffect(seAlien);
  FlyingSaucer += 1;
}

void TGameForm::TickCollectible() {
  TSpriteList& list = *CollectList;
  const float left = ScreenLayout->Position.X, top = ScreenLayout->Position.Y;
  const float width = ScreenLayout->Width(), height = ScreenLayout->Height();
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* item = list[i];
    MoveSprite(item);

    // Drifting off one side brings it back just beyond the opposite one; each test sees the
    // position the one before it left.
    const float halfW = item->Width() / 2, halfH = item->Height() / 2;
    const TPointF drifted = item->Position;
    if (CenterPoint(item->ParentedRect()).X >= width + halfW) item->Position.X = left + 1 - halfW;
    if (CenterPoint(item->ParentedRect()).Y >= height + halfH) item->Position.Y = top + 1 - halfH;
    if (CenterPoint(item->ParentedRect()).X <= left - halfW) item->Position.X = width - 1;
    if (CenterPoint(item->ParentedRect()).Y <= top - halfH) item->Position.Y = height - 1;
    if (item->Position.X != drifted.X || item->Position.Y != drifted.Y) item->SnapMotion();

    AgeOneTick(*item);
    if (Age(*item) > kBonusLifetime) {
      ReturnToPool(*CollectPool, item);
      list.Delete(i);
    }
  }
}

void TGameForm::TickCollectibleLaunch() {
  if (CollectList->Count() != 0 || Rng().Random(kBonusDrawRange) != 1) return;
  const int x = Rng().RandomRange(1, static_cast<int>(ScreenLayout->Width() - 1));
  const int y = Rng().RandomRange(1, static_cast<int>(ScreenLayout->Height() / kBonusBandDivisor - 1));
  CollectList->Add(SpawnCollectible(static_cast<float>(x), static_cast<float>(y)));
}

void TGameForm::TickFormationMarch() {
  if (FormationMovingLeft(*Enemies)) {
    Enemies->Position.X -= FormationStep;
  } else {
    Enemies->Position.X += FormationStep;
  }
  // The right test uses the edge measured before this move, the left one the position after it:
  // the formation drops on every tick its measured edge stays past the right limit.
  if (FormationRightEdge > ScreenLayout->Width() - kFormationTurnMarginPx) {
    SetFormationMovingLeft(*Enemies, true);
    Enemies->Position.Y += static_cast<float>(EnemyDropHeight);
    EnemyDistance += 1;
    Enemies->SnapMotion();  // a drop is a step, drawn at once
  }
  if (Enemies->Position.X < ScreenLayout->Position.X - FormationLeftX + kFormationTurnMarginPx) {
    SetFormationMovingLeft(*Enemies, false);
    Enemies->Position.Y += static_cast<float>(EnemyDropHeight);
    EnemyDistance += 1;
    Enemies->SnapMotion();
  }
}

void TGameForm::TickMusicRestart() {
  IMediaPlayer& player = MusicPlayer();
  if (player.CurrentTime() >= player.Duration() || player.State() == TMediaState::Stopped) {
    player.SetCurrentTime(0);
    PlayMusic();
  }
}

void TGameForm::AddPoints(std::int32_t points) {
  PlayerData->Score += points;
  ScoreLBL->Text = std::to_string(PlayerData->Score);
}

float TGameForm::RightmostFormationX(const TSpriteList& list) {
  float result = 0;
  for (const TRectangle* sprite : list.Items()) {
    if (sprite->Position.X > result && !IsSaucer(*sprite)) result = sprite->Position.X;
  }
  return result;
}

void TGameForm::MoveSprite(TRectangle* sprite) {
  const THeading heading = HeadingOf(sprite->RotationAngle);
  sprite->Position.X = static_cast<float>(sprite->Position.X + heading.Cos * Speed(*sprite));
  sprite->Position.Y = static_cast<float>(sprite->Position.Y + heading.Sin * Speed(*sprite));
}

bool TGameForm::InPlayfield(const TRectangle* sprite) const {
  // The far limits are the playfield's size, not its position plus its size.
  const float x = sprite->Position.X, y = sprite->Position.Y;
  return ScreenLayout->Position.X <= x && x <= ScreenLayout->Width() && ScreenLayout->Position.Y <= y &&
         y <= ScreenLayout->Height();
}

}  // namespace qi
