#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "game/Replay.h"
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
class TReplayDriver;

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
  // Where DocumentsFolder is a stand-in for a Documents folder that could not be used: why, and
  // where the files go, for the player (empty otherwise).
  std::string DocumentsNotice = {};
};

// The main window: every scene object by name (TGameScene), the game's state and all its
// behaviour. One class; its methods are split by concern over these files:
//
//   game/GameForm.h      this declaration, the player's record, sprite lists, stages, environment
//   game/GameForm.cpp    construction, the scene's events bound to the handlers, the sprite store
//   game/Levels.cpp      a game's start, loading and releasing a level, the formation, the player
//   game/Pools.cpp       the sprite pools, the five spawners, FireShot and Explode
//   game/Tick.cpp        the game loop: PlayTick and its phases in order, points, motion, bounds
//   game/Damage.cpp      hits on the ship and its protection, the ends of a level and of a game
//   game/Controls.cpp    keys, pointer, on-screen buttons and pad actions into the tick's input;
//                        the Back key and the fire action handed to the screen; the level-skip key
//   game/Sounds.cpp      the level's sound effects
//   shell/Stages.cpp     start-up; the table of screens (frame, first focus, main button, Back,
//                        music) that the stage switch, Back and the fire action read; their buttons
//   shell/Pause.cpp      pausing and resuming play
//   shell/Lifecycle.cpp  application events, orientation, the exit question, message boxes, close
//   shell/Settings.cpp   the settings file and the settings screen
//   shell/Hud.cpp        score, lives and health on the display; music and the sound toggle
//
// Beside it: game/TickInput.h (the controls one tick reads), game/SpriteTags.h (what the tag
// fields mean for each kind of sprite), scene/Rules.h (every figure of play), scene/Scene.h (the
// scene objects), shell/FormEvents.h (the window's events handed to the handlers below),
// game/Replay.h (a game's recording: format, recorder, reader) and game/ReplayDriver.h (plays a
// recording back on a form, or headless).
// The handlers named after a control and an event (GameLoopTimer, FireBTNMouseDown, ...) are
// bound to the scene in GameForm.cpp.
class TGameForm : public TGameScene, public TTickValues, public TTickInput {
 public:
  explicit TGameForm(TGameEnvironment env);
  ~TGameForm() override;

  // --- start-up, stages and navigation (shell/Stages.cpp) ---
  // Once, after construction: folders, level count, settings, then the main menu.
  void FormCreate();
  // Shows the stage's screen (with its music), hides the others, ends a pause, and remembers the
  // stage before.
  void SetStage(int Stage);
  // Back on the shown screen: does what that screen's Back does and consumes the key (sets it to
  // 0 first); leaves it alone where Back is the platform's (the main menu, the settings).
  void GoBack(TObject* Sender, std::uint16_t& Key);
  // Presses the shown screen's main button, as the fire action does; nothing in play.
  void PressMainButton();
  void ShowPlayfield();
  void HidePlayfield();
  // Hides the sprites of play on the window (shots, saucers, the bonus, explosions) with the
  // playfield, so none stands frozen behind a screen. The level is done with by then: the next
  // one, or the next game, starts with sprites of its own.
  void HidePlaySprites();
  void ShowMainMenu();
  void ShowInstructions();
  void ShowHighScores();
  // Back from the high scores: to the game-over screen after a game, else the main menu. With the
  // name box open it asks whether to save the score instead (AskToSavePendingScore).
  void LeaveHighScores();
  void AskToSavePendingScore();
  void LoadMenuMusic();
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

  // --- levels (game/Levels.cpp) ---
  // A new player's record, level 1 loaded, play started.
  void BeginGame();
  // The finished level released, the player kept, the next level loaded and play started.
  void NextLevel();
  // True when the level's files are in place; otherwise the game waits for them (a web page
  // still fetching its data) and goes on in DataArrived.
  bool LevelDataReady(std::int32_t level) const;
  // More data has arrived: a start or a next level that waited for it goes ahead, and the main
  // menu gets its music.
  void DataArrived();
  void StartPlay();
  void LoadLevel();
  // The level folder's music, where it has one (a message when it cannot be read).
  void LoadLevelMusic();
  void BuildFormation();
  void NewPlayer();
  static void CopyBitmapFill(const TBitmap& bitmap, TRectangle* rectangle);
  // The ship to the middle of the bottom, at its standing height.
  void CenterShip();
  // After a resize: the formation keeps its place relative to the walls and within the sides,
  // so no resize ends a game or scores. oldFieldHeight is the playfield's height before it.
  void KeepFormationInField(float oldFieldHeight);
  // The smallest field the game can be given now, for a window that cannot be held at a minimum:
  // the design size while aliens of the formation's right-hand columns are in play (a narrower
  // field would push them past the edge), else only the narrow screen's width; in height the
  // design's and the touch buttons' strip below it. A field narrower than the formation when a
  // level starts is the narrow screen.
  TSizeF SmallestField() const;
  // What a new playfield size does to the game (the window's resize, or a replay's): the formation
  // kept in the field; in play the ship keeps its place (see KeepShipInField), elsewhere, or where
  // keepShip is false (a recording made when a resize centred it), it goes back to the middle.
  void FollowFieldSize(bool keepShip = true);
  // The ship where it was across, pulled in where the field no longer reaches, at its standing height.
  void KeepShipInField();
  // Where the ship may stand across the window: wholly inside it.
  float ShipLaneX(float x) const;
  // Releases the level's lists and sprites (and the player's record unless kept); does nothing
  // when nothing is loaded.
  void ClearLevel(bool KeepPlayer);
  // Loads the picture when the file exists; false when it exists but cannot be read.
  static bool LoadBitmapIfExists(TBitmap& bitmap, const std::string& path, std::string* error = nullptr);
  int LevelFolderNumber() const;
  std::string LevelFolder() const;
  // The level's Audio/ folder (with its separator); empty without level folders.
  std::string AudioFolder() const;

  // --- pools and spawners (game/Pools.cpp) ---
  TRectangle* TakeFromPool(TSpriteList& pool);
  // The sprite goes to the end of the pool and out of the scene; nothing else about it changes.
  void ReturnToPool(TSpriteList& pool, TRectangle* sprite);
  TRectangle* SpawnPlayerShot(TRectangle* source, float X, float Y, float angle);
  // Fires from the ship when the fire spacing allows and no shot of the player's is in flight.
  void FireShot();
  // Spawners: a sprite of their kind from its pool, placed and moving; the caller lists it.
  TRectangle* SpawnSaucer(std::int32_t direction, float X, float Y, float angle);
  TRectangle* SpawnEnemyShot(TRectangle* source, float X, float Y, float angle);
  TRectangle* SpawnCollectible(float X, float Y);
  TRectangle* SpawnExplosion(float centerX, float centerY, float angle);
  // An explosion centred there, listed, with its sound.
  void Explode(float centerX, float centerY);

  // --- the tick (game/Tick.cpp) ---
  // Start and stop the game loop, and with it the protection's countdown while it runs.
  void ResumeLoop();
  void PauseLoop();
  // The game loop's timer: one tick played from the controls held now.
  void GameLoopTimer(TObject* Sender);
  // One tick of play steered by `input` alone; the held controls stay as they are.
  void PlayTick(TTickInput input);
  // The controls held now, as the next tick of the game loop reads them.
  const TTickInput& TickInput() const { return *this; }
  // Adds to the score and shows it.
  void AddPoints(std::int32_t points);
  static float RightmostFormationX(const TSpriteList& list);
  static void MoveSprite(TRectangle* sprite);
  bool InPlayfield(const TRectangle* sprite) const;

  // --- damage and the two ends of a level (game/Damage.cpp) ---
  // One hit on the ship: a health point; the last one costs a life and starts the protection
  // (after the last life nothing more: the next tick ends the game).
  void DamagePlayer();
  void InvulnerableTimerTimer(TObject* Sender);
  // One step of the protection's countdown; the last one ends the protection.
  void ProtectionCountdownStep();
  // Play stops: loop and countdown, the ship's protection ends, the fail sound. Safe without a
  // player's record.
  void EndGame();
  // The game-over screen, then the high scores with the name box holding the score.
  void RecordScore();
  // Play stops and the level-complete screen shows the score.
  void CompleteLevel();
  // An explosion's animation ended: its rectangle hides (and stays listed until its age runs out).
  void AnimateExplosionFinish(TObject* Sender);

  // --- controls (game/Controls.cpp): they fill the TTickInput base ---
  void LeftPressed();
  void LeftReleased();
  void RightPressed();
  void RightReleased();
  void FirePressed();
  void FireReleased();
  // What may hold a direction: the keys, the pad, and a finger or the mouse on an arrow.
  enum class TSteer : std::uint8_t {
    LeftKey,
    AKey,
    PadLeft,
    LeftArrow,
    RightKey,
    DKey,
    PadRight,
    RightArrow
  };
  // A direction pressed or let go by one of them; the latest still held steers the ship.
  void Steer(TSteer source, bool held);
  // The level-skip key: 10000 points, and the level is complete at once.
  void SkipLevel();
  // Keys: during play the controls (every key but Back consumed), then Back on every screen.
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift);
  void FormKeyUp(TObject* Sender, std::uint16_t& Key, char16_t& KeyChar, unsigned Shift);
  // The pointer over the bare background lets go of every control.
  void FormMouseMove(TObject* Sender, unsigned Shift, float X, float Y);
  void LeftBTNMouseDown(TObject* Sender);
  void LeftBTNMouseUp(TObject* Sender);
  void RightBTNMouseDown(TObject* Sender);
  void RightBTNMouseUp(TObject* Sender);
  void FireBTNMouseDown(TObject* Sender);
  void FireBTNMouseUp(TObject* Sender);
  void FireBTNClick(TObject* Sender);
  // Pad actions: press and release a control, as the keys do.
  void LeftActionDownExecute(TObject* Sender);
  void LeftActionUpExecute(TObject* Sender);
  void RightActionDownExecute(TObject* Sender);
  void RightActionUpExecute(TObject* Sender);
  void UpActionDownExecute(TObject* Sender);
  void UpActionUpExecute(TObject* Sender);
  // The shown screen's main button; fire held during play.
  void FireActionDownExecute(TObject* Sender);
  void FireActionUpExecute(TObject* Sender);

  // --- pause (shell/Pause.cpp) ---
  // Play stands still (loop, timers, animations, the invulnerability countdown, music) under
  // the pause overlay; only during play.
  void PausePlay();
  void ResumePlay();
  void TogglePause();
  // The window lost the keyboard: pause rather than play on unseen.
  void FormDeactivate();
  void PausedRectClick(TObject* Sender);
  bool Paused() const { return FPaused; }

  // --- lifecycle (shell/Lifecycle.cpp) ---
  // Into the background play freezes; back in front it goes on unless the player paused it.
  bool HandleAppEvent(TApplicationEvent AAppEvent);
  // Freezes or thaws the formation's and the explosions' animations.
  void PauseAnimations(bool pause);
  TScreenOrientation CurrentOrientation() const;
  // The screen turned during play: the moving sprites follow.
  void OrientationChanged();
  // The moving sprites follow the turn; the ship keeps its place as on a resize (keepShip).
  void ReorientSprites(bool keepShip = true);
  static void SwapAxes(TSpriteList* list);
  // Asks "Exit the game?" without stopping play; Yes ends the game and shows the main menu.
  void ExitDialog(TObject* Sender);
  // A game that ended behind the exit question leaves nothing to exit: the question goes.
  void WithdrawExitQuestions();
  // True while an exit question is still open.
  bool ExitQuestionOpen() const;
  // A message box with OK, over whatever is shown; shown over play, it holds play until it closes.
  void ShowMsgBox(const std::string& S);
  // True while a message box is still open.
  bool MessageOpen() const;
  // Every close of the window (its button, Alt+F4, the system's quit) asks here. In a game on the
  // desktop it asks "Exit the game?" as Back does and keeps the window (CanClose false): Yes leaves
  // the game and quits. Asked again while that question is open, it closes.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // A game is under way: play, or its level-complete screen.
  bool GameInProgress() const;
  // The desktop's main menu: "Exit the game?", whose Yes ends the program.
  void QuitDialog();
  // The window's full-screen keys: the settings' switch turned, as the player would turn it.
  void ToggleFullScreen();
  // The window goes: the settings are saved.
  void FormDestroy(TObject* Sender);
  // The window's size changed: the touch buttons laid out, the ship kept in the field (see
  // FollowFieldSize), and the formation too.
  void FormResize(TObject* Sender);
  // The touch buttons at the bottom corners, each at least a thumb's width in the window's own
  // pixels however the root is scaled. Where the root has room (and room is wanted: not for a
  // recording, which plays without them) the playfield ends above them, so the ship's lane is never
  // under a button.
  void LayOutTouchButtons(bool roomForThem = true);
  // The side of a touch button in the root's pixels, and the strip below the field that they take.
  float TouchButtonSide() const;
  float TouchStripHeight() const;
  // The playfield's size as a recording keeps it: the root's, less the strip of the touch buttons.
  TSizeF RecordedFieldSize() const;

  // --- settings (shell/Settings.cpp) ---
  // Reads the settings file and applies it; a missing or unreadable file gives the defaults (and
  // an unreadable one is never written over).
  void LoadSettings();
  // False (with the reason shown to the player, unless `tell` is false) when the file could not be
  // written.
  bool SaveSettings(bool tell = true);
  // Saves only what changed since the settings were last read or saved.
  void SaveChangedSettings();
  // The same, at once as a setting changes and without a word when the file cannot be written:
  // the saves the player sees (leaving the settings screen, closing) try again and say why.
  void KeepChangedSettings();
  // The settings screen, its switches showing the settings.
  void ShowSettings();
  // The switches become the settings, which are saved; then the main menu.
  void ApplySettings();
  // The flags and the strike-through lines from the settings screen's switches.
  void TakeSettingsSwitches();
  void SettingsFrameFullScreenSwitchSwitch(TObject* Sender);
  // The music and sound switches: each change is kept at once, as a browser page may go at any
  // moment without a chance to save.
  void SettingsFrameSwitchSwitch(TObject* Sender);
  // The system left or entered full screen itself: the setting and its switch follow.
  void FullScreenFollowed(bool on);
  std::string SettingsFileName() const;
  // Where the player's files go instead of a Documents folder that could not be used, said once:
  // while that folder holds no settings file yet (every closing of the game writes one).
  void TellWhereFilesGo();

  // --- heads-up display and music (shell/Hud.cpp) ---
  void ShowScore();
  // The first `count` icons (bars) show and the rest hide; a count beyond them adds more.
  void ShowLives(int count);
  void ShowHealth(int count);
  void ShowMarks(std::vector<TRectangle*>& marks, TRectangle* (TGameScene::*add)(), const TBitmap& picture, int count);
  static float MusicVolume() { return 1.0f; }
  // Plays the loaded music, at full volume when music is on and silent when off.
  void PlayMusic();
  // The music goes on, silent.
  void SilenceMusic();
  void MusicBTNClick(TObject* Sender);
  void SoundBTNClick(TObject* Sender);

  // --- sound effects (game/Sounds.cpp) ---
  // Plays one of the level's effects (TSoundEffect) when sound is on.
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

  // --- recording and replaying games (game/Replay.h, game/ReplayDriver.h) ---
  // Every game played records itself here, from BeginGame to its end.
  TReplayRecorder Recorder;
  // While a replay drives the form, neither its timers nor its player steer the game, nothing is
  // recorded, and the game's end only sets ReplayGameOver.
  bool ReplayDriven = false;
  bool ReplayGameOver = false;
  // The rules the game in play follows: the newest, or those a replay was recorded under.
  std::uint8_t PlayRules = kReplayRules;

  // --- watching a recorded game (shell/Watch.cpp) ---
  // Plays the recording on the playfield with its HUD and sounds at normal speed, at the size it
  // was recorded at, scaled to the window. `title` names the game on the bar; `stored` is the
  // score the table holds for it (none for a file). A recording that cannot be read is said in a
  // message and nothing starts. While it plays no input of the watcher reaches the game: P, Pause
  // or Start pause, F or the right shoulder (or the bar's button) held plays four times as fast,
  // Back returns. At the end a message says the score reached and whether it matched.
  bool WatchReplay(const std::string& recording, const std::string& title, std::optional<std::int64_t> stored);
  bool Watching() const { return FWatch != nullptr; }
  // The recording being watched, and how far it has played (Outcome().Ticks); none when not watching.
  const TReplayDriver* WatchedReplay() const { return FWatch.get(); }
  // Back to the screen watching began on (the high scores, else the main menu).
  void StopWatching();
  // The caption and buttons of the watch screen at the window's own scale, whatever the scale the
  // recorded playfield is drawn at (a large recording in a small window, or the reverse).
  void LayOutWatchControls();
  void SetReplayFast(bool fast);
  bool ReplayFast() const { return FWatchFast; }
  void ReplayTimerTimer(TObject* Sender);
  // The keys while watching; false for a key that means nothing there.
  bool WatchKeyDown(std::uint16_t Key, char16_t KeyChar);
  void WatchKeyUp(std::uint16_t Key, char16_t KeyChar);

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
  // Stands for the window's subscription to orientation changes, which it delivers to this form
  // itself: set at start, cleared when the form goes. Nothing reads it; the lifecycle tests check
  // that it is given up.
  std::int32_t OrientationChangedId = 0;

 private:
  void BindEvents();
  void HoldPlayForMessage();
  // The exit question; with thenQuit its Yes ends the program after leaving the game.
  void AskToLeaveTheGame(bool thenQuit);
  void MessageClosed();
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
  std::vector<int> FExitQuestions;  // ids of the exit questions that may still be open
  std::vector<int> FMessages;       // ids of the message boxes that may still be open
  bool FPaused = false;
  std::vector<TSteer> FSteering;  // what holds a direction now, the latest last (Controls.cpp)
  bool FHeldByMessage = false;  // play stands still until the open messages close
  float FFieldHeight = 0;       // the playfield's height at the last resize
  float FTouchStrip = 0;        // the strip below the playfield that the touch buttons take
  bool FSettingsUnreadable = false;
  // watching
  void WatchEnded();
  std::unique_ptr<TReplayDriver> FWatch;
  std::optional<std::int64_t> FWatchStored;
  std::string FWatchTitle;
  bool FWatchFast = false;
  std::int32_t FWatchReturnStage = stMainMenu;
  std::int32_t FWatchReturnLast = stMainMenu;
  // The settings as last read or saved: music, sound, full screen.
  std::array<bool, 3> FStoredSettings{true, true, false};
  // What waits for its level's data: a new game from the instructions, the next level.
  enum class TWaitingFor { Nothing, Begin, Next };
  TWaitingFor FWaitingFor = TWaitingFor::Nothing;
};

}  // namespace qi
