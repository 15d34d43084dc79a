#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Control.h"
#include "platform/Scheduler.h"
#include "platform/Widgets.h"
#include "scene/Rules.h"

namespace qi {

// The design size of the window's client area; everything below is laid out for it first.
constexpr float kDesignWidth = 598;
constexpr float kDesignHeight = 335;
// The narrowest field a page may give the game (a small phone held upright): the narrow
// formation's four columns, the walls, the ship and every box still fit.
constexpr float kNarrowFieldWidth = 320;

class TFrameMainMenu : public TFrame {
 public:
  TRectangle* Rectangle1 = nullptr;
  TRectangle* Rectangle2 = nullptr;
  TButton* PlayBTN = nullptr;
  TButton* HighScoresBTN = nullptr;
  TImage* LogoImage = nullptr;
  TLayout* Layout1 = nullptr;
  TButton* SettingsBTN = nullptr;

  // How much larger than designed the menu is drawn: 1 up to the design size, then the smaller
  // of the window's two ratios to it.
  float MenuScale() const;

 protected:
  // The menu is one picture: in a window larger than the design size its title, mascot and
  // buttons grow together, centred, instead of the buttons alone stretching across the screen;
  // the dimmer still covers the whole window.
  void DoRealign() override;
};

class TFrameInstructions : public TFrame {
 public:
  TRectangle* Rectangle1 = nullptr;
  TButton* ContinueBTN = nullptr;
  TText* Text1 = nullptr;
  TLabel* Label1 = nullptr;
};

class TFrameLevelComplete : public TFrame {
 public:
  TRectangle* Rectangle1 = nullptr;
  TLabel* Label1 = nullptr;
  TButton* ContinueBTN = nullptr;
  TText* InfoText = nullptr;
};

class TFrameGameOver : public TFrame {
 public:
  TRectangle* Rectangle1 = nullptr;
  TButton* MainMenuBTN = nullptr;
  TButton* PlayAgainBTN = nullptr;
  TLabel* Label1 = nullptr;
};

class TFrameSettings : public TFrame {
 public:
  TRectangle* BackgroundRect = nullptr;
  TLabel* HeaderLBL = nullptr;
  TButton* MainMenuBTN = nullptr;
  TLayout* MusicLayout = nullptr;
  TLayout* SoundLayout = nullptr;
  TLayout* FullScreenLayout = nullptr;
  TSwitch* FullScreenSwitch = nullptr;
  TSwitch* SoundSwitch = nullptr;
  TSwitch* MusicSwitch = nullptr;
  TLabel* FullScreenLabel = nullptr;
  TLabel* SoundLabel = nullptr;
  TLabel* MusicLabel = nullptr;
};

// The high-score screen's controls; its behaviour lives with the score table.
class TFrameHighScoresView : public TFrame {
 public:
  TRectangle* Rectangle1 = nullptr;
  TButton* ContinueBTN = nullptr;
  TListView* ListView1 = nullptr;
  TLabel* Label1 = nullptr;
  TRectangle* InputBGRect = nullptr;
  TRectangle* InputBoxRect = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* InputEdit = nullptr;
  TLabel* InputHintLBL = nullptr;  // under the name, when it cannot take more letters
  TGridPanelLayout* GridPanelLayout1 = nullptr;
  TButton* OkayBTN = nullptr;
  TButton* CancelBTN = nullptr;
  TLine* Line1 = nullptr;
};

// Every named object of the window, built once with its design values. The root owns them all.
class TSceneBuilder;

class TGameScene {
 public:
  explicit TGameScene(TScheduler& scheduler);
  virtual ~TGameScene();

  TScheduler& Scheduler;
  std::unique_ptr<TWindowRoot> Root;

  // Playfield, in painting order.
  TGridPanelLayout* Enemies = nullptr;
  TGridPanelLayout* WallLayout = nullptr;
  TLayout* ScreenLayout = nullptr;
  TLayout* HUDLayout = nullptr;
  TRectangle* Ship = nullptr;
  TRectangle* Thruster = nullptr;
  TRectangle* Thruster2 = nullptr;

  // Heads-up display.
  TLayout* AssetLayout = nullptr;
  // One icon per life left, from the left (Lives1, Lives2, ...): as many as a game starts with,
  // and more are added should a count ever exceed them.
  std::vector<TRectangle*> LifeIcons;
  TRectangle* MusicBTN = nullptr;
  TLine* MusicOffLine = nullptr;
  TLabel* ScoreLBL = nullptr;
  TRectangle* SoundBTN = nullptr;
  TLine* SoundOffLine = nullptr;
  // One bar per hit the current life can still take (Health1, Health2, ...), likewise.
  std::vector<TRectangle*> HealthBars;
  TRectangle* FireBTN = nullptr;
  TRectangle* LeftBTN = nullptr;
  TRectangle* RightBTN = nullptr;

  // Sprite templates (never shown).
  TRectangle* Enemy1 = nullptr;
  TRectangle* Enemy = nullptr;
  TRectangle* Projectile = nullptr;
  TRectangle* Explosion = nullptr;
  TRectangle* CollectItem = nullptr;
  TRectangle* HealthBar = nullptr;
  TRectangle* Enemy2 = nullptr;
  TRectangle* Enemy3 = nullptr;
  TRectangle* Wall = nullptr;
  TRectangle* EnemyProjectile = nullptr;
  TBitmapListAnimation* AnimateEnemy1 = nullptr;
  TBitmapListAnimation* AnimateEnemy2 = nullptr;
  TBitmapListAnimation* AnimateEnemy3 = nullptr;
  TBitmapListAnimation* AnimateExplosion = nullptr;

  // Screens.
  TFrameGameOver* GameOverFrame = nullptr;
  TFrameHighScoresView* HighScoresFrame = nullptr;
  TFrameInstructions* InstructionsFrame = nullptr;
  TFrameLevelComplete* LevelCompleteFrame = nullptr;
  TFrameMainMenu* MainMenuFrame = nullptr;
  TFrameSettings* SettingsFrame = nullptr;
  // Over play while it is paused: a click anywhere on it resumes.
  TRectangle* PausedRect = nullptr;
  TLabel* PausedLBL = nullptr;
  TLabel* PausedHintLBL = nullptr;

  // Along the bottom while a recorded game is watched: what it is, the keys, Back and a button
  // that plays four times as fast while held.
  TRectangle* ReplayBar = nullptr;
  TRectangle* ReplayCaptionRect = nullptr;  // the caption's backing, so it reads over play
  TLabel* ReplayLBL = nullptr;
  TButton* ReplayBackBTN = nullptr;
  TButton* ReplayFastBTN = nullptr;

  // Timers.
  TTimer* GameLoop = nullptr;
  TTimer* ReplayTimer = nullptr;  // plays a watched recording, one tick at a time
  TTimer* InvulnerableTimer = nullptr;

  // Resizes the client area and lays everything out again.
  void SetClientSize(float width, float height);
  float ClientWidth() const { return Root->Width(); }
  float ClientHeight() const { return Root->Height(); }

  // A life icon or health bar more, to the right of the last one.
  TRectangle* AddLifeIcon();
  TRectangle* AddHealthBar();

 private:
  // One builder per part of the window, called in painting order.
  void MakePlayfield(TSceneBuilder& b);
  void MakeHud(TSceneBuilder& b);
  void MakeTemplates(TSceneBuilder& b);
  void MakeShip(TSceneBuilder& b);
  void MakeGameOverScreen(TSceneBuilder& b);
  void MakeHighScoresScreen(TSceneBuilder& b);
  void MakeInstructionsScreen(TSceneBuilder& b);
  void MakeLevelCompleteScreen(TSceneBuilder& b);
  void MakeMainMenuScreen(TSceneBuilder& b);
  void MakeSettingsScreen(TSceneBuilder& b);
  void MakeReplayBar(TSceneBuilder& b);
  void MakePauseOverlay(TSceneBuilder& b);
  void MakeTimers();
};

// Loads a built-in picture at its logical size, rasterised for the screen's density (see
// SetArtScale). `shown` is how much larger than that size the scene draws it at most: a picture
// enlarged on screen needs the finer raster to stay sharp.
TBitmap LoadArt(const char* name, int width, int height, float shown = 1);
// Physical pixels per logical pixel of the screen the pictures are for. Above 1 (HiDPI, the
// default) pictures are loaded at twice their size to stay sharp; at 1 at their own size, which
// takes a quarter of the memory and paints the same. Set it before the scene is built.
void SetArtScale(float scale);
// Decodes every built-in picture ahead of the scene, off the main thread where it can.
void PreloadArt();
// Gives the canvas the game's built-in fonts; once is enough, later calls do nothing.
void UseBuiltInFonts();

}  // namespace qi
