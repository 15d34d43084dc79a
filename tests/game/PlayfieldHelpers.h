#pragma once

// Small helpers for setting up a playfield situation by hand in the tick, damage and control tests.

#include <algorithm>
#include <string>

#include "game/GameForm.h"
#include "game/SpriteTags.h"
#include "support/FakeAudio.h"

namespace qi::test::playfield {

inline TRectangle* Cell(TGameForm& form, int index) {
  return static_cast<TRectangle*>(form.Enemies->ControlCollection()[static_cast<size_t>(index)]);
}

inline TRectangle* WallAt(TGameForm& form, int index) {
  return static_cast<TRectangle*>(form.WallLayout->ControlCollection()[static_cast<size_t>(index)]);
}

// Takes every formation cell but the given ones out of play, as if destroyed without a count:
// nothing fires or marches into anything unless a test puts it there.
inline void KeepOnlyCells(TGameForm& form, std::initializer_list<int> keep) {
  TSpriteList& list = *form.EnemyList;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TRectangle* e = list[i];
    if (IsSaucer(*e)) continue;
    bool kept = false;
    for (int k : keep) kept = kept || e == Cell(form, k);
    if (!kept) {
      e->SetVisible(false);
      list.Delete(i);
    }
  }
}

inline void RemoveAllCells(TGameForm& form) {
  KeepOnlyCells(form, {});
}

// Moves the whole formation so that the cell's top-left corner lands on the form point.
inline void PlaceCell(TGameForm& form, TRectangle* cell, float x, float y) {
  form.Enemies->Position = {x - cell->Position.X, y - cell->Position.Y};
}

inline TRectangle* AddPlayerShot(TGameForm& form, float x, float y) {
  TRectangle* shot = form.SpawnPlayerShot(form.Ship, 0, 0, 0);
  shot->Position = {x, y};
  form.ProjList->Add(shot);
  return shot;
}

inline TRectangle* AddEnemyShot(TGameForm& form, float x, float y) {
  TRectangle* shot = form.SpawnEnemyShot(Cell(form, 0), 0, 0, 180);
  shot->Position = {x, y};
  form.EnemyProjList->Add(shot);
  return shot;
}

inline TRectangle* AddSaucer(TGameForm& form, int direction, float x, float y) {
  TRectangle* saucer = form.SpawnSaucer(direction, x, y, 0);
  form.EnemyList->Add(saucer);
  form.FlyingSaucer += 1;
  return saucer;
}

inline TRectangle* AddCollectible(TGameForm& form, float x, float y, float angle) {
  TRectangle* item = form.SpawnCollectible(x, y);
  item->RotationAngle = angle;
  form.CollectList->Add(item);
  return item;
}

inline int Played(const FakeWaveSoundPlayer& waves, const std::string& file) {
  return static_cast<int>(std::count_if(waves.Played.begin(), waves.Played.end(), [&](const std::string& p) {
    return p.size() >= file.size() && p.compare(p.size() - file.size(), file.size(), file) == 0;
  }));
}

inline TPointF Centre(const TRectangle* r) {
  return {r->Position.X + r->Width() / 2, r->Position.Y + r->Height() / 2};
}

}  // namespace qi::test::playfield
