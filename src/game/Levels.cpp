#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "game/GameForm.h"
#include "game/SpriteTags.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

}  // namespace

void TGameForm::BeginGame() {
  if (!LevelDataReady(1)) {
    FWaitingFor = TWaitingFor::Begin;
    return;
  }
  FWaitingFor = TWaitingFor::Nothing;
  if (!ReplayDriven) {
    const TSizeF field = RecordedFieldSize();
    Recorder.Begin(Rng().State(), field.Width, field.Height, FormationMovingLeft(*Enemies));
  }
  NewPlayer();
  LoadLevel();
  StartPlay();
}

void TGameForm::NextLevel() {
  if (!PlayerData) return;
  if (!LevelDataReady(PlayerData->Level + 1)) {
    FWaitingFor = TWaitingFor::Next;
    return;
  }
  FWaitingFor = TWaitingFor::Nothing;
  Recorder.Event(TReplayOp::NextLevel);
  ClearLevel(true);
  PlayerData->Level += 1;
  LoadLevel();
  StartPlay();
}

void TGameForm::StartPlay() {
  SetStage(stPlaying);
  ResumeLoop();
  // A message about the level's files waits for the player before anything moves.
  HoldPlayForMessage();
}

bool TGameForm::LevelDataReady(std::int32_t level) const {
  if (LevelPaths <= 0) return FEnv.Platform.DataReady(DataFileBasePath);
  const std::int32_t folder = ((level - 1) % LevelPaths + LevelPaths) % LevelPaths + 1;
  return FEnv.Platform.DataReady(DataFileBasePath + "Levels/" + std::to_string(folder) + "/");
}

void TGameForm::DataArrived() {
  const TWaitingFor waiting = FWaitingFor;
  if (waiting == TWaitingFor::Begin && CurrentStage == stInstructions) BeginGame();
  if (waiting == TWaitingFor::Next && CurrentStage == stLevelComplete) NextLevel();
  if (CurrentStage == stMainMenu && !MusicPlayer().HasMedia()) {
    LoadMenuMusic();
    PlayMusic();
  }
  // A level's music may come after the level (a page fetches it last, so play need not wait for
  // it): until then whatever the player held plays on, and the level's own takes over on arrival.
  if (CurrentStage == stPlaying && PlayerData && !CleanedUp && !ReplayDriven) {
    const std::string audioFolder = AudioFolder();
    const std::string music = audioFolder.empty() ? std::string() : audioFolder + "music.mp3";
    if (!music.empty() && MusicPlayer().FileName() != music && FileExists(music)) {
      LoadLevelMusic();
      if (!FPaused) PlayMusic();
    }
  }
}

void TGameForm::LoadLevelMusic() {
  const std::string audioFolder = AudioFolder();
  if (audioFolder.empty() || !FileExists(audioFolder + "music.mp3")) return;
  try {
    MusicPlayer().SetFileName(audioFolder + "music.mp3");
    SDL_LogDebug(LogAudio, "Music %smusic.mp3 loaded", audioFolder.c_str());
  } catch (const std::exception& e) {
    SDL_LogWarn(LogAudio, "Music %smusic.mp3 failed to load: %s", audioFolder.c_str(), e.what());
    ShowMsgBox(std::string("Music failed to load: ") + e.what());
  }
}

int TGameForm::LevelFolderNumber() const {
  // Without level folders the game still runs, on the built-in pictures and the data folder's sounds.
  if (LevelPaths <= 0 || !PlayerData) return 0;
  return ((PlayerData->Level - 1) % LevelPaths + LevelPaths) % LevelPaths + 1;
}

std::string TGameForm::LevelFolder() const {
  const int n = LevelFolderNumber();
  return n == 0 ? std::string() : DataFileBasePath + "Levels/" + std::to_string(n) + "/";
}

std::string TGameForm::AudioFolder() const {
  const std::string level = LevelFolder();
  return level.empty() ? std::string() : level + "Audio/";
}

bool TGameForm::LoadBitmapIfExists(TBitmap& bitmap, const std::string& path, std::string* error) {
  if (path.empty() || !FileExists(path)) return true;
  try {
    bitmap.LoadFromFile(path);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

void TGameForm::LoadLevel() {
  if (!CleanedUp) ClearLevel(true);  // a level still loaded would leave its sprites behind
  ProjList = std::make_unique<TSpriteList>();
  ProjPool = std::make_unique<TSpriteList>();
  ExplosionList = std::make_unique<TSpriteList>();
  ExplosionPool = std::make_unique<TSpriteList>();
  EnemyList = std::make_unique<TSpriteList>();
  EnemyPool = std::make_unique<TSpriteList>();
  EnemyProjList = std::make_unique<TSpriteList>();
  EnemyProjPool = std::make_unique<TSpriteList>();
  CollectList = std::make_unique<TSpriteList>();
  CollectPool = std::make_unique<TSpriteList>();
  WallList = std::make_unique<TSpriteList>();

  FlyingSaucer = 0;
  EnemyDestroyedCount = 0;
  EnemyDistance = 1;
  EnemyDropHeight = static_cast<std::int32_t>(ScreenLayout->Height() / kFormationDropDivisor);
  Enemies->Position = {kFormationStartXPx, kFormationStartYPx};

  const std::string levelFolder = LevelFolder();
  const std::string audioFolder = AudioFolder();

  // A damaged picture keeps the one it would have replaced; the player hears about it once.
  std::vector<std::string> failed;
  // A frame sheet too small to give each frame a pixel would leave its aliens invisible.
  auto loadPicture = [&](TBitmap& target, const char* file, const TBitmapListAnimation* sheet = nullptr) {
    if (levelFolder.empty()) return;
    std::string error;
    TBitmap picture = target;
    if (LoadBitmapIfExists(picture, levelFolder + file, &error) && sheet &&
        (picture.Width() < sheet->Columns() || picture.Height() < sheet->Rows()))
      error = std::to_string(picture.Width()) + " by " + std::to_string(picture.Height()) +
              " pixels is too small for " + std::to_string(sheet->AnimationCount) + " frames in " +
              std::to_string(sheet->Rows()) + " rows";
    if (!error.empty()) {
      SDL_LogWarn(LogLevels, "Picture %s%s skipped: %s", levelFolder.c_str(), file, error.c_str());
      failed.push_back(file);
    } else if (FileExists(levelFolder + file)) {
      target = picture;
      SDL_LogDebug(LogLevels, "Picture %s%s loaded", levelFolder.c_str(), file);
    }
  };
  TBitmap collect = CollectItem->Fill.Bitmap.Bitmap;
  loadPicture(collect, "5000.png");
  CollectItem->Fill.Bitmap.SetPicture(collect);
  loadPicture(AnimateEnemy1->AnimationBitmap, "AlienBug1.png", AnimateEnemy1);
  loadPicture(AnimateEnemy2->AnimationBitmap, "AlienBug2.png", AnimateEnemy2);
  loadPicture(AnimateEnemy3->AnimationBitmap, "AlienBug3.png", AnimateEnemy3);
  TBitmap background = Root->Fill.Bitmap.Bitmap;
  loadPicture(background, "background.png");
  Root->Fill.Bitmap.SetPicture(background);

  BuildFormation();

  for (TControl* wall : WallLayout->ControlCollection()) {
    auto* w = static_cast<TRectangle*>(wall);
    w->SetVisible(true);
    RaiseWall(*w);
    w->Fill.Kind = TBrushKind::Bitmap;
    w->Fill.Bitmap.WrapMode = TWrapMode::TileStretch;
    w->Fill.Bitmap.SetPicture(Wall->Fill.Bitmap.Bitmap);
    WallList->Add(w);
  }

  CleanedUp = false;

  Ship->RotationAngle = 0;
  CenterShip();

  LoadLevelMusic();

  AudioManager = std::make_unique<TAudioManager>(FEnv.WavePlayer);
  for (const char* name : {"fire.wav", "explosion.wav", "fail.wav", "win.wav", "alien.wav", "collect.wav"})
    RegisterSound(name);

  // Decoded now, while the loop is stopped, so the first shot does not wait for it.
  std::vector<std::string> sounds;
  for (const auto& rec : AudioManager->SoundsList())
    if (FileExists(rec->SFilename)) sounds.push_back(rec->SFilename);
  const size_t pictures = failed.size();
  for (const std::string& path : FEnv.WavePlayer.Preload(sounds))
    failed.push_back(path.substr(path.find_last_of("/\\") + 1));

  if (!failed.empty()) {
    std::string list;
    for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
    const char* what = pictures == failed.size() ? "pictures"
                       : pictures == 0           ? "sounds"
                                                 : "pictures and sounds";
    const int folder = LevelFolderNumber();
    ShowMsgBox(std::string("Some ") + what +
               (folder > 0 ? " of level folder " + std::to_string(folder) : std::string()) +
               " could not be read and were skipped: " + list);
  }
}

void TGameForm::BuildFormation() {
  const bool narrow = Enemies->Width() > ScreenLayout->Width();
  TBitmapListAnimation* templates[] = {AnimateEnemy1, AnimateEnemy2, AnimateEnemy3};
  const auto& cells = Enemies->ControlCollection();
  for (int i = 0; i < static_cast<int>(cells.size()) && i < kFormationCells; ++i) {
    auto* cell = static_cast<TRectangle*>(cells[static_cast<size_t>(i)]);
    const int column = i % kFormationColumns;
    const bool leftOut = narrow && column >= kNarrowFormationColumns;
    cell->SetVisible(!leftOut);
    SetHits(*cell, leftOut ? 1.0f : 0.0f);  // a cell left out counts as destroyed
    MarkFormationCell(*cell);
    cell->Fill.Kind = TBrushKind::Bitmap;
    cell->Fill.Bitmap.WrapMode = TWrapMode::Tile;
    if (TBitmapListAnimation* old = SpriteAnimation(*cell)) {
      cell->FreeComponent(old);
      SetSpriteAnimation(*cell, nullptr);
    }
    auto* animation = cell->CreateComponent<TBitmapListAnimation>(Scheduler);
    const TBitmapListAnimation* from = templates[Rng().Random(static_cast<int>(std::size(templates)))];
    animation->CopySheetFrom(*from);
    animation->Duration = from->Duration;
    animation->Loop = from->Loop;
    SetSpriteAnimation(*cell, animation);
    animation->SetParent(cell);
    animation->Start();
    if (leftOut) {
      EnemyDestroyedCount += 1;
    } else {
      EnemyList->Add(cell);
    }
  }
  BottomMostEnemyY = Enemies->Position.Y + Enemies->Height();
}

void TGameForm::NewPlayer() {
  PlayerData = std::make_unique<TPlayerData>();
  const double larger = std::max(ScreenLayout->Width(), ScreenLayout->Height());
  PlayerData->ProjDuration = static_cast<float>(ShotFlightFigure(larger));
  for (TRectangle* icon : LifeIcons) CopyBitmapFill(Ship->Fill.Bitmap.Bitmap, icon);
  for (TRectangle* bar : HealthBars) CopyBitmapFill(HealthBar->Fill.Bitmap.Bitmap, bar);
  ShowLives(PlayerData->Lives);
  ShowHealth(PlayerData->Health);
  ShowScore();
  CenterShip();
  SetShipPlayer(*Ship, PlayerData.get());
}

void TGameForm::CopyBitmapFill(const TBitmap& bitmap, TRectangle* rectangle) {
  rectangle->Fill.Bitmap.WrapMode = TWrapMode::TileStretch;
  rectangle->Fill.Kind = TBrushKind::Bitmap;
  rectangle->Fill.Bitmap.SetPicture(bitmap);
}

void TGameForm::KeepFormationInField(float oldFieldHeight) {
  if (CleanedUp) return;
  // Up and down: the walls and the ship keep their distance to the bottom edge. A formation
  // still above the walls keeps its share of the way from its start row down to them, so a
  // resize neither brings it onto the walls (where aliens would die and score) nor past the
  // bottom (which would end the game), and resizing back puts it where it was. One already down
  // among the walls keeps its distance to the bottom.
  const float dh = ScreenLayout->Height() - oldFieldHeight;
  const float gridHeight = Enemies->Height();
  const float wallTop = WallLayout->Position.Y, oldWallTop = wallTop - dh;
  const float oldRoom = oldWallTop - gridHeight - kFormationStartYPx, newRoom = wallTop - gridHeight - kFormationStartYPx;
  const float y = Enemies->Position.Y;
  float newY = y + dh;
  if (y + gridHeight <= oldWallTop && oldRoom > 0 && newRoom > 0)
    newY = kFormationStartYPx + (y - kFormationStartYPx) * newRoom / oldRoom;
  Enemies->Position.Y = newY;
  BottomMostEnemyY += newY - y;

  // Sideways: a formation left past the right edge would step down on every tick until it came
  // back; it moves in instead, as far as its left end allows.
  if (!EnemyList) return;
  float left = 0, right = 0;
  bool any = false;
  for (const TRectangle* cell : EnemyList->Items()) {
    if (IsSaucer(*cell)) continue;  // saucers fly on their own
    left = any ? std::min(left, cell->Position.X) : cell->Position.X;
    right = any ? std::max(right, cell->Position.X + cell->Width()) : cell->Position.X + cell->Width();
    any = true;
  }
  if (!any) return;
  const float over = Enemies->Position.X + right - (ScreenLayout->Width() - kFormationTurnMarginPx);
  if (over > 0)
    Enemies->Position.X = std::max(Enemies->Position.X - over, ScreenLayout->Position.X - left + kFormationTurnMarginPx);
}

TSizeF TGameForm::SmallestField() const {
  bool rightColumnsInPlay = false;
  if (!CleanedUp && EnemyList) {
    const auto& cells = Enemies->ControlCollection();
    for (const TRectangle* alive : EnemyList->Items()) {
      const auto at = std::find(cells.begin(), cells.end(), alive);
      if (at != cells.end() && (at - cells.begin()) % kFormationColumns >= kNarrowFormationColumns)
        rightColumnsInPlay = true;
    }
  }
  // Room below the field for the touch buttons, so that the ship's lane is never under them.
  return {rightColumnsInPlay ? kDesignWidth : kNarrowFieldWidth, kDesignHeight + TouchStripHeight()};
}

void TGameForm::CenterShip() {
  Ship->Position.X = ScreenLayout->Width() / 2 - Ship->Width() / 2;
  Ship->Position.Y = ScreenLayout->Height() - Ship->Height() - kShipStandPx;
  Ship->SnapMotion();  // placed, not flown: a lost life puts it back at once
}

void TGameForm::ReleaseList(std::unique_ptr<TSpriteList>& list) {
  if (list && list->OwnsObjects)
    for (TRectangle* sprite : list->Items()) FreeSprite(sprite);
  list.reset();
}

void TGameForm::ClearLevel(bool KeepPlayer) {
  if (CleanedUp) return;
  if (EnemyList) {
    for (int i = EnemyList->Count() - 1; i >= 0; --i) {
      TRectangle* e = (*EnemyList)[i];
      if (IsSaucer(*e)) {
        ReturnToPool(*EnemyPool, e);
        EnemyList->Delete(i);
      }
    }
  }
  for (auto* list : {&ProjList, &ProjPool, &ExplosionList, &ExplosionPool, &EnemyPool, &EnemyProjList,
                     &EnemyProjPool, &CollectList, &CollectPool})
    if (*list) (*list)->OwnsObjects = true;
  if (!KeepPlayer) {
    PlayerData.reset();
    SetShipPlayer(*Ship, nullptr);
  }
  for (auto* list : {&ProjList, &ProjPool, &ExplosionList, &ExplosionPool, &EnemyList, &EnemyPool,
                     &EnemyProjList, &EnemyProjPool, &CollectList, &CollectPool, &WallList})
    ReleaseList(*list);
  CleanedUp = true;
}

}  // namespace qi
