#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "game/TickInput.h"
#include "platform/Clock.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "platform/WaveSoundPlayer.h"
#include "scene/Scene.h"

namespace qi {

class TDialogService;
class TFrameHighScores;

// The player's record for one game.
class TPlayerData : public TObject {
 public:
  std::int32_t Lives = kStartLives;
  std::int32_t Health = kFullHealth;
  std::int32_t Invulnerable = 0;
  std::int32_t InvulnerableInterval = kInvulnerableCountdowns;
  std::int32_t Score = 0;
  std::int32_t Level = 1;
  std::int32_t FireSpeed = kFireSpeedTicks;
  std::int32_t FireInterval = kStartFireIntervalTicks;
  float ProjDuration = 0;
};

// An ordered list of sprites (a live list or a pool). Holding a sprite here never keeps it
// alive: the level's sprite store does; OwnsObjects only says whether releasing the list frees them.
class TSpriteList {
 public:
  TSpriteList() { FItems.reserve(64); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TRectangle* operator[](int i) const { return FItems[static_cast<size_t>(i)]; }
  void Add(TRectangle* sprite) { FItems.push_back(sprite); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  bool OwnsObjects = false;
  const std::vector<TRectangle*>& Items() const { return FItems; }

 private:
  std::vector<TRectangle*> FItems;
};

enum TSoundEffect : int { seFire = 0, seExplosion = 1, seFail = 2, seWin = 3, seAlien = 4, seCollect = 5 };

// The screen shown. Plain numbers on purpose: CurrentStage and LastStage hold them as integers.
enum TStage : std::int32_t {
  stMainMenu = 0,
  stInstructions = 1,
  stPlaying = 2,
  stLevelComplete = 3,
  stGameOver = 4,
  stHighScores = 5,
  stSettings = 6
};

// Values one tick's phases hand on to later phases of the same tick.
struct TTickValues {
  float FormationStep = 1;       // set at the start of each tick, used by the march
  float FormationRightEdge = 0;  // measured over the enemies, used by the march
  float FormationLeftX = 0;      // likewise
};

// What the form needs from outside: the clock-driven scheduler, the one random source, the
// window's services, the two audio back ends and the two folders (each ending with a separator).
struct TGameEnvironment {
  TScheduler& Scheduler;
  TRandom& Random;
  IPlatformServices& Platform;
  IMediaPlayer& MusicPlayer;
  IWaveSoundPlayer& WavePlayer;
  std::string DocumentsFolder;
  std::string ExecutableFolder;
};

// The main window: every scene object by name, the game's state and all its behaviour.
// Method definitions are split by concern over game/ and shell/.
class TGameForm : public TGameScene, public TTickValues, public TTickInput {
 public:
  explicit TGameForm(TGameEnvironment env);
  ~TGameForm() override;

  // --- start-up, stages and navigation ---
  void FormCreate();
  void SetStage(int Stage);
  void ShowPlayfield();
  void HidePlayfield();
  void ShowMainMenu();
  void ShowInstructions();
  void ShowHighScores();
  void LeaveHighScores();
  int CountLevelFolders() const;
  void MainMenuFramePlayBTNClick(TObject* Sender);
  void MainMenuFrameHighScoresBTNClick(TObject* Sender);
  void MainMenuFrameSettingsBTNClick(TObject* Sender);
  void SettingsFrameMainMenuBTNClick(TObject* Sender);
  void InstructionsFrameContinueBTNClick(TObject* Sender);
  void LevelCompleteFrameContinueBTNClick(TObject* Sender);
  void GameOverFrameMainMenuBTNClick(TObject* Sender);
  void GameOverFramePlayAgainBTNClick(TObject* Sender);
  void HighScoresFrameContinueBTNClick(TObject* Sender);
  void HighScoresFrameOkayBTNClick(TObject* Sender);
  void HighScoresFrameCancelBTNClick(TObject* Sender);
  void MainMenuFrameMoreGamesBTNClick(TObject* Sender) {}
  void GameOverFrameMoreGamesBTNClick(TObject* Sender) {}
  void MainMenuFrameGamepadBTNClick(TObject* Sender) {}
  void GamepadFrameCloseBTNClick(TObject* Sender) { SetStage(stMainMenu); }

  // --- levels ---
  void BeginGame();
  void NextLevel();
  void StartPlay();
  void LoadLevel();
  void BuildFormation();
  void NewPlayer();
  static void CopyBitmapFill(const TBitmap& bitmap, TRectangle* rectangle);
  void CenterShip();
  void ClearLevel(bool KeepPlayer);
  // Loads the picture when the file exists; false when it exists but cannot be read.
  static bool LoadBitmapIfExists(TBitmap& bitmap, const std::string& path, std::string* error = nullptr);
  int LevelFolderNumber() const;
  std::string LevelFolder() const;
  std::string AudioFolder() const;

  // --- pools and spawners ---
  TRectangle* TakeFromPool(TSpriteList& pool);
  void ReturnToPool(TSpriteList& pool, const std::string& name, TRectangle* sprite);
  TRectangle* SpawnPlayerShot(TRectangle* source, float X, float Y, float angle);
  void FireShot();
  TRectangle* SpawnSaucer(std::int32_t direction, float X, float Y, float angle);
  TRectangle* SpawnEnemyShot(TRectangle* source, float X, float Y, float angle);
  TRectangle* SpawnCollectible(float X, float Y);
  TRectangle* SpawnExplosion(float centerX, float centerY, float angle);
  void Explode(float centerX, float centerY);

  // --- the tick ---
  void ResumeLoop();
  void PauseLoop();
  // The game loop's timer: one tick played from the controls held now.
  void GameLoopTimer(TObject* Sender);
  // One tick of play steered by `input` alone; the held controls stay as they are.
  void PlayTick(TTickInput input);
  // The controls held now, as the next tick of the game loop reads them.
  const TTickInput& TickInput() const { return *this; }
  void AddPoints(std::int32_t points);
  static float RightmostFormationX(const TSpriteList& list);
  static void MoveSprite(TRectangle* sprite);
  bool InPlayfield(const TRectangle* sprite) const;

  // --- damage and the two ends of a level ---
  void DamagePlayer();
  void InvulnerableTimerTimer(TObject* Sender);
  void EndGame();
  void RecordScore();
  void CompleteLevel();
  void AnimateExplosionFinish(TObject* Sender);

  // --- controls ---
  void LeftPressed();
  void LeftReleased();
  void RightPressed();
  void RightReleased();
  void FirePressed();
  void FireReleased();
  // The level-skip key: 10000 points, and the level is complete at once.
  void SkipLevel();
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift);
  void FormKeyUp(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift);
  void FormMouseMove(TObject* Sender, unsigned Shift, float X, float Y);
  void LeftBTNMouseDown(TObject* Sender);
  void LeftBTNMouseUp(TObject* Sender);
  void RightBTNMouseDown(TObject* Sender);
  void RightBTNMouseUp(TObject* Sender);
  void FireBTNMouseDown(TObject* Sender);
  void FireBTNMouseUp(TObject* Sender);
  void FireBTNClick(TObject* Sender);
  void LeftActionDownExecute(TObject* Sender);
  void LeftActionUpExecute(TObject* Sender);
  void RightActionDownExecute(TObject* Sender);
  void RightActionUpExecute(TObject* Sender);
  void UpActionDownExecute(TObject* Sender);
  void UpActionUpExecute(TObject* Sender);
  void FireActionDownExecute(TObject* Sender);
  void FireActionUpExecute(TObject* Sender);

  // --- pause ---
  // Play stands still (loop, timers, animations, the invulnerability countdown, music) under
  // the pause overlay; only during play.
  void PausePlay();
  void ResumePlay();
  void TogglePause();
  // The window lost the keyboard: pause rather than play on unseen.
  void FormDeactivate();
  void PausedRectClick(TObject* Sender);
  bool Paused() const { return FPaused; }

  // --- lifecycle ---
  bool HandleAppEvent(TApplicationEvent AAppEvent);
  void PauseAnimations(bool pause);
  TScreenOrientation CurrentOrientation() const;
  void OrientationChanged();
  void ReorientSprites();
  static void SwapAxes(TSpriteList* list);
  void ExitDialog(TObject* Sender);
  // A game that ended behind the exit question leaves nothing to exit: the question goes.
  void WithdrawExitQuestions();
  void ShowMsgBox(const std::string& S);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);

  // --- settings ---
  void LoadSettings();
  // False (with the reason shown to the player) when the file could not be written.
  bool SaveSettings();
  void ShowSettings();
  void ApplySettings();
  void SettingsFrameFullScreenSwitchSwitch(TObject* Sender);
  void DelayedSettingsTimer(TObject* Sender);
  std::string SettingsFileName() const;

  // --- heads-up display and music ---
  void ShowScore();
  void ShowLives(int count);
  void ShowHealth(int count);
  static float MusicVolume() { return 1.0f; }
  void PlayMusic();
  void SilenceMusic();
  void MusicBTNClick(TObject* Sender);
  void SoundBTNClick(TObject* Sender);

  // --- sound effects ---
  void PlaySoundEffect(int AIndex);
  int LoadSoundEffect(const std::string& path);

  // --- services the form uses ---
  TDialogService& Dialogs() { return *FDialogs; }
  TFrameHighScores& HighScores() { return *FHighScores; }
  IMediaPlayer& MusicPlayer() { return FEnv.MusicPlayer; }
  TRandom& Rng() { return FEnv.Random; }
  TGameEnvironment& Environment() { return FEnv; }
  // Every sprite made during this level (shots, saucers, explosions, bonus items).
  int LevelSpriteCount() const { return static_cast<int>(FLevelSprites.size()); }

  // --- state, in declared order (the held controls are the TTickInput base) ---
  // live sprite lists
  std::unique_ptr<TSpriteList> ProjList;
  std::unique_ptr<TSpriteList> ExplosionList;
  std::unique_ptr<TSpriteList> EnemyList;
  std::unique_ptr<TSpriteList> EnemyProjList;
  std::unique_ptr<TSpriteList> CollectList;
  std::unique_ptr<TSpriteList> WallList;
  // the current game
  std::unique_ptr<TPlayerData> PlayerData;
  // idle sprites
  std::unique_ptr<TSpriteList> ProjPool;
  std::unique_ptr<TSpriteList> ExplosionPool;
  std::unique_ptr<TSpriteList> EnemyPool;
  std::unique_ptr<TSpriteList> EnemyProjPool;
  std::unique_ptr<TSpriteList> CollectPool;
  // this level's sound effects
  std::unique_ptr<TAudioManager> AudioManager;
  // screens
  std::int32_t CurrentStage = stMainMenu;
  std::int32_t LastStage = stMainMenu;
  // folders
  std::string DataFileBasePath;
  std::string SettingsFilePath;
  // settings
  bool MusicEnabled = true;
  bool SoundEnabled = true;
  bool FullScreenEnabled = false;
  bool LivesSet = false;
  // level counters
  std::int32_t EnemyDestroyedCount = 0;
  std::int32_t EnemyDistance = 1;
  std::int32_t EnemyDropHeight = 3;
  std::int32_t FlyingSaucer = 0;
  float BottomMostEnemyY = 0;
  bool CleanedUp = true;
  std::int32_t LevelPaths = 0;
  // orientation
  TScreenOrientation ScreenOrientation = TScreenOrientation::Landscape;
  std::int32_t OrientationChangedId = 0;
  std::string DefaultMusic;

 private:
  void BindEvents();
  void RegisterSound(const std::string& fileName);
  TRectangle* NewSprite();
  void FreeSprite(TRectangle* sprite);
  void ReleaseList(std::unique_ptr<TSpriteList>& list);
  // Tick phases.
  bool TickEndTests();
  void TickShip(const TTickInput& input);
  void TickExplosions();
  void TickPlayerShot();
  void TickEnemies();
  void TickEnemyShots();
  void TickSaucerLaunch();
  void TickCollectible();
  void TickCollectibleLaunch();
  void TickFormationMarch();
  void TickMusicRestart();

  TGameEnvironment FEnv;
  std::unique_ptr<TDialogService> FDialogs;
  std::unique_ptr<TFrameHighScores> FHighScores;
  std::vector<std::unique_ptr<TRectangle>> FLevelSprites;
  std::vector<std::string> FLevelLoadErrors;
  std::vector<int> FExitQuestions;  // ids of the exit questions that may still be open
  bool FPaused = false;
  bool FSettingsUnreadable = false;
};

}  // namespace qi
