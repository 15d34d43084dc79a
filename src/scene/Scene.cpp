/*
 * Builds the game window's whole tree of controls in one go and loads the built-in pictures and
 * fonts it draws with. The TGameScene constructor runs the Make methods one after another; each
 * creates controls through a TSceneBuilder and keeps plain pointers to them in the scene or in a
 * screen's frame. Their order matters, since later ones use what earlier ones made: MakeTemplates
 * fills the AssetLayout that MakeHud creates. Pictures come from LoadArt's shared cache, which
 * PreloadArt fills from two threads. A last realign places everything, and SetClientSize repeats
 * it for each new window size.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/Canvas.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "scene/Embedded.h"

namespace qi {

namespace {
// Colours are written alpha first, then red, green and blue, so the leading FF means opaque.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// A bottom button's design: margins at the sides and below it, and its text.
constexpr float kButtonSideMargin = 50;
constexpr float kButtonGap = 10;
constexpr float kButtonFontSize = 16;
// The main menu's pieces at the design size.
constexpr float kMenuTitleHeight = 169;
// MakeMainMenuScreen and TFrameMainMenu::DoRealign both use these sizes, the second multiplied by
// MenuScale, so at scale 1 the two agree.
constexpr float kMenuMascotWidth = 204, kMenuMascotHeight = 272;
constexpr float kMenuPlayHeight = 41;
constexpr float kMenuButtonHeight = 33;
}  // namespace

// Makes the scene's controls, named, owned by the root and placed in their parents.
class TSceneBuilder {
 public:
  explicit TSceneBuilder(TWindowRoot& root) : FRoot(root) {}

  // The pointer returned is borrowed: callers store it and never delete it.
  template <class T>
  T* Make(TControl* parent, const char* name, float x, float y, float w, float h) {
    T* c = FRoot.CreateComponent<T>();
    c->Name = name;
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
  }

  // shown: as LoadArt's; by default how much the rectangle enlarges the picture.
  TRectangle* Picture(TControl* parent, const char* name, float x, float y, float w, float h, const char* art,
                      int artW, int artH, float shown = 0) {
    auto* r = Make<TRectangle>(parent, name, x, y, w, h);
    r->Stroke.Kind = TBrushKind::None;
    r->Fill.Kind = TBrushKind::Bitmap;
    r->Fill.Bitmap.WrapMode = TWrapMode::TileStretch;
    // The larger of the two ratios counts. The ship, 26 by 50 from a 36 by 68 picture, gives
    // max(0.72, 0.74) = 0.74; the fire button, 50 from 183, gives 0.27.
    if (!(shown > 0)) shown = std::max(w / artW, h / artH);
    r->Fill.Bitmap.SetPicture(LoadArt(art, artW, artH, shown));
    return r;
  }

  // Black at half opacity over the whole parent. Screens make theirs before their other controls;
  // the high scores screen makes a second one after its list, for the name box.
  TRectangle* Dimmer(TControl* parent, const char* name) {
    auto* r = Make<TRectangle>(parent, name, 0, 0, parent->Width(), parent->Height());
    r->Align = TAlignLayout::Contents;
    r->Fill.Color = 0xFF000000;
    r->Opacity = 0.5f;
    r->Stroke.Kind = TBrushKind::None;
    return r;
  }

  TLabel* Header(TControl* parent, const char* name, const char* text) {
    auto* l = Make<TLabel>(parent, name, 0, 0, parent->Width(), 89);
    l->Align = TAlignLayout::Top;
    l->Text = text;
    l->TextSettings.FontSize = 25;
    l->TextSettings.Color = kWhite;
    l->TextSettings.Bold = true;
    l->TextSettings.Display = true;
    l->TextSettings.HorzAlign = TTextAlign::Center;
    return l;
  }

  // With a T other than TButton the text is ignored: the main menu makes a bare TLayout this way,
  // to hold its Settings button.
  template <class T = TButton>
  T* BottomButton(TControl* parent, const char* name, const char* text, float y, float h) {
    // The 50 and 100 are kButtonSideMargin once and twice, so the starting bounds agree with the
    // margins set below. A change to the constant has to be made here too.
    auto* b = Make<T>(parent, name, 50, y, parent->Width() - 100, h);
    b->Align = TAlignLayout::Bottom;
    b->Margins = {kButtonSideMargin, 0, kButtonSideMargin, kButtonGap};
    // Decided at compile time, so T needs no Text or TextSettings unless it is a TButton.
    if constexpr (std::is_same_v<T, TButton>) {
      b->Text = text;
      b->TextSettings.FontSize = kButtonFontSize;
      b->TextSettings.Bold = true;
      b->TextSettings.Color = kWhite;
      b->TextSettings.HorzAlign = TTextAlign::Center;
    }
    return b;
  }

  template <class T>
  T* Screen(const char* name) {
    T* f = Make<T>(&FRoot, name, 0, 0, kDesignWidth, kDesignHeight);
    f->Align = TAlignLayout::Contents;
    // Screens start hidden, so all of them can be built up front and lie over the playfield
    // unseen.
    f->SetVisible(false);
    return f;
  }

 private:
  // Only a reference: a builder must not outlive its root. Here builders are locals of the
  // constructor or of a single method.
  TWindowRoot& FRoot;
};

namespace {

// The width and height are those of the whole sheet, not of a frame: 150 by 100 with 6 frames in 2
// rows makes frames of 50 by 50.
TBitmapListAnimation* SheetAnimation(TScheduler& scheduler, TRectangle* owner, const char* name,
                                     const char* art, int w, int h, int count, int rows, double duration,
                                     bool loop) {
  // Created by the rectangle itself, not by the root as the builder's controls are, so the
  // animation belongs to what it animates.
  auto* a = owner->CreateComponent<TBitmapListAnimation>(scheduler);
  a->Name = name;
  a->SetParent(owner);
  a->AnimationBitmap = LoadArt(art, w, h);
  a->AnimationCount = count;
  a->AnimationRowCount = rows;
  // This property and the trigger below are named in strings, so the compiler will not notice if
  // either stops matching the control.
  a->PropertyName = "Fill.Bitmap.Bitmap";
  a->Duration = duration;
  a->Loop = loop;
  a->Trigger = "IsVisible=true";
  return a;
}

}  // namespace

namespace {

struct TArtFile {
  const char* Name;
  int Width;
  int Height;
  float Shown = 1;  // as LoadArt's
};

// The title is fitted to the width of the window; the walls are cells 30 high.
constexpr float kTitleShown = kDesignWidth / 509.0f;
// 30 / 19 is about 1.58. Being above 1, it makes LoadArt choose the denser picture even on a
// screen of ordinary density.
constexpr float kWallShown = 30.0f / 19.0f;

// Every built-in picture at the size the scene uses it.
constexpr TArtFile kArt[] = {
    {"background.svg", 1104, 828},
    {"title.svg", 509, 87, kTitleShown},
    {"hooded.svg", 204, 272},
    {"btn_music.svg", 50, 50},
    {"btn_sound.svg", 50, 50},
    {"btn_fire.svg", 183, 183},
    {"btn_left.svg", 183, 183},
    {"btn_right.svg", 183, 183},
    {"saucer.svg", 75, 75},
    {"projectile.svg", 25, 3, 2},
    {"collect.svg", 64, 64},
    {"healthbar.svg", 25, 6},
    {"wall.svg", 50, 19, kWallShown},
    {"enemy_projectile.svg", 93, 28},
    {"alien1.svg", 150, 100},
    {"alien2.svg", 150, 100},
    {"alien3.svg", 150, 100},
    {"explosion.svg", 225, 225},
    {"ship.svg", 36, 68},
    {"thruster.svg", 20, 35},
};

}  // namespace

// Atomic because LoadArt reads it on PreloadArt's threads as well. At the starting 2, pictures
// loaded before any call to SetArtScale are chosen as for a HiDPI screen.
std::atomic<int> gArtDensity{2};

// Any scale above 1, even 1.25, counts as dense. Pictures already handed out stay as they are, so
// call this before PreloadArt and before the scene is built.
void SetArtScale(float scale) {
  gArtDensity = scale > 1 ? 2 : 1;
}

void PreloadArt() {
  // Two workers share the list; the window opens meanwhile on the main thread.
  auto work = [](size_t first) {
    // One worker takes the even places and the other the odd ones, so the 20 pictures split ten
    // and ten with no locking of the list. The bitmaps returned are dropped here; the cache keeps
    // them.
    for (size_t i = first; i < std::size(kArt); i += 2)
      LoadArt(kArt[i].Name, kArt[i].Width, kArt[i].Height, kArt[i].Shown);
  };
  // The thread holds work by reference, so Wait has to come before this function returns and work
  // is gone.
  TParallelWork other([&work] { work(1); });
  work(0);
  other.Wait();
}

TBitmap LoadArt(const char* name, int width, int height, float shown) {
  // Rasterised pictures are immutable and shared copy-on-write, so each is made once per run.
  static std::mutex guard;
  // Keyed by name, size and density. The size belongs in the key because the scale, and the blank
  // drawn for a missing picture, are worked out from it.
  static std::map<std::string, TBitmap> cache;
  // Pixels needed for each of the picture's own units, rounded to one of the two stored sizes. At
  // a density of 2, a button shown at 0.27 needs 0.55 and takes the single size; at 1, a shot
  // shown at 2 takes the double one.
  const int density = gArtDensity * shown > 1 ? 2 : 1;
  const std::string key = std::string(name) + "@" + std::to_string(width) + "x" + std::to_string(height) +
                          "@" + std::to_string(density);
  {
    // The lock is held only for the lookup, not while decoding, so PreloadArt's two threads can
    // decode different pictures at the same time.
    std::lock_guard lock(guard);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // The build rasterised each picture to PNG twice: at its own size ("@1x") and, for HiDPI
  // screens, mostly at twice its size.
  std::string stem(name);
  // "wall.svg" becomes "wall". For a name without a dot rfind gives npos, and substr then keeps
  // the whole name.
  stem = stem.substr(0, stem.rfind('.'));
  // At density 2 data is left empty on purpose, which leads to the plain name below. A picture
  // that has no "@1x" file takes the same way.
  auto data = density == 1 ? FindEmbedded(stem + "@1x.png") : std::span<const unsigned char>();
  if (data.empty()) data = FindEmbedded(stem + ".png");
  TBitmap b;
  // The blank goes into the cache like a real picture, so later calls for the same key get it from
  // there without another warning.
  if (!b.LoadFromMemory(data) || b.PixelWidth() == 0) {
    SDL_LogWarn(LogVideo, "Built-in picture %s is missing or damaged; drawn blank", name);
    b.SetSize(width, height);
  } else if (b.PixelWidth() != width) {
    // The scale is measured, not taken to be 2, since not every dense picture is exactly twice its
    // size. A picture 36 wide stored 72 pixels wide gets 2.
    b.SetScale(static_cast<float>(b.PixelWidth()) / static_cast<float>(width));
  }
  std::lock_guard lock(guard);
  // If another thread stored the same key meanwhile, emplace leaves that entry alone, and this
  // call returns its own equal bitmap.
  cache.emplace(key, b);
  return b;
}

// Runs once in the whole process, however many scenes are made; a thread that arrives during the
// first call waits for it to finish.
void UseBuiltInFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& [face, file] :
         {std::pair{TFace::Regular, "DejaVuSans.ttf"}, std::pair{TFace::Bold, "DejaVuSans-Bold.ttf"},
          std::pair{TFace::Display, "LeagueSpartan-Bold.otf"}})
      SetFontData(face, FindEmbedded(file), file);
  });
}

TGameScene::TGameScene(TScheduler& scheduler) : Scheduler(scheduler), Root(std::make_unique<TWindowRoot>()) {
  // Fonts come before any control, so that no text is laid out without them.
  UseBuiltInFonts();
  TWindowRoot& root = *Root;
  root.Name = "GameForm";
  root.SetSize(kDesignWidth, kDesignHeight);
  root.Fill.Kind = TBrushKind::Bitmap;
  root.Fill.Bitmap.WrapMode = TWrapMode::TileStretch;
  root.Fill.Bitmap.SetPicture(LoadArt("background.svg", 1104, 828));
  TSceneBuilder b(root);

  MakePlayfield(b);
  MakeHud(b);
  MakeTemplates(b);
  MakeShip(b);
  MakeGameOverScreen(b);
  MakeHighScoresScreen(b);
  MakeInstructionsScreen(b);
  MakeLevelCompleteScreen(b);
  MakeMainMenuScreen(b);
  MakeSettingsScreen(b);
  MakeReplayBar(b);
  MakePauseOverlay(b);
  MakeTimers();

  // Until now controls have the bounds typed in by hand for the design size; this one pass applies
  // alignments and margins to the finished tree.
  root.RealignTree();
}

void TGameScene::MakePlayfield(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  // --- the formation: 7 by 3 cells, each alien centred in its cell ---
  Enemies = b.Make<TGridPanelLayout>(&root, "Enemies", kFormationStartXPx, kFormationStartYPx, 433, 193);
  Enemies->SetVisible(false);
  // Equal shares: 433 / 7 makes cells about 61.9 wide and 193 / 3 about 64.3 high, which leaves
  // room round an alien of 50 by 50.
  Enemies->ColumnPercents.assign(kFormationColumns, 100.0f / kFormationColumns);
  Enemies->RowPercents.assign(kFormationRows, 100.0f / kFormationRows);
  for (int i = 0; i < kFormationCells; ++i) {
    // Made without the builder because the grid takes the cell in through AddItem, so it needs
    // neither a parent nor a place of its own.
    auto* cell = root.CreateComponent<TRectangle>();
    cell->Name = "Rectangle" + std::to_string(i + 1);
    cell->SetSize(50, 50);
    cell->Stroke.Kind = TBrushKind::None;
    Enemies->AddItem(cell);
  }

  // --- the four walls ---
  WallLayout = b.Make<TGridPanelLayout>(&root, "WallLayout", 0, 245, kDesignWidth, 30);
  WallLayout->Align = TAlignLayout::Bottom;
  // The 60 below the walls is the room for the ship: its height of 50 and the kShipStandPx of 10
  // under it.
  WallLayout->Margins = {0, 0, 0, 60};
  WallLayout->ColumnPercents.assign(4, 25.0f);
  WallLayout->RowPercents.assign(1, 100.0f);
  for (int i = 0; i < 4; ++i) {
    auto* wall = root.CreateComponent<TRectangle>();
    // Numbering goes on from the formation's 21 cells, Rectangle1 to Rectangle21. The 22 is fixed,
    // so a change to kFormationCells must be followed here to keep the names distinct.
    wall->Name = "Rectangle" + std::to_string(22 + i);
    wall->SetSize(50, 30);
    wall->Stroke.Kind = TBrushKind::None;
    WallLayout->AddItem(wall);
  }

  // --- playfield bounds: 5 pixels beyond each edge ---
  ScreenLayout = b.Make<TLayout>(&root, "ScreenLayout", -5, -5, kDesignWidth + 10, kDesignHeight + 10);
  ScreenLayout->Align = TAlignLayout::Contents;
  // The negative margins keep the 5 pixels when the window is resized, since the alignment then
  // replaces the bounds given above.
  ScreenLayout->Margins = {-5, -5, -5, -5};
}

void TGameScene::MakeHud(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  // --- heads-up display ---
  HUDLayout = b.Make<TLayout>(&root, "HUDLayout", 0, 0, kDesignWidth, kDesignHeight);
  HUDLayout->Align = TAlignLayout::Contents;

  AssetLayout = b.Make<TLayout>(HUDLayout, "AssetLayout", 80, 8, 393, 105);
  // AddLifeIcon and AddHealthBar place their marks in HUDLayout, so it has to exist before these
  // loops.
  for (int i = 0; i < kStartLives; ++i) AddLifeIcon();
  // The strike drawn across a button whose sound is off, hidden at first. With HitTest off, a
  // click on the line still reaches the button under it.
  auto offLine = [&b](TControl* parent, const char* name) {
    auto* l = b.Make<TLine>(parent, name, 6, 6, 20, 20);
    l->LineType = TLineType::Diagonal;
    l->Stroke.Color = 0xFFDC143C;
    l->Stroke.Thickness = 3;
    l->HitTest = false;
    l->SetVisible(false);
    return l;
  };
  MusicBTN = b.Picture(HUDLayout, "MusicBTN", 557, 8, 33, 33, "btn_music.svg", 50, 50);
  // Anchored at the top right, the button keeps its distance from the right edge as the window
  // widens.
  MusicBTN->Anchors = akTop | akRight;
  MusicBTN->Opacity = 0.75f;
  MusicOffLine = offLine(MusicBTN, "MusicOffLine");
  ScoreLBL = b.Make<TLabel>(HUDLayout, "ScoreLBL", 8, 8, 145, 23);
  ScoreLBL->Text = "0";
  ScoreLBL->TextSettings.FontSize = 14;
  ScoreLBL->TextSettings.Bold = true;
  ScoreLBL->TextSettings.Color = kWhite;
  SoundBTN = b.Picture(HUDLayout, "SoundBTN", 518, 8, 33, 33, "btn_sound.svg", 50, 50);
  SoundBTN->Anchors = akTop | akRight;
  SoundBTN->Opacity = 0.75f;
  SoundOffLine = offLine(SoundBTN, "SoundOffLine");
  for (int i = 0; i < kFullHealth; ++i) AddHealthBar();
  FireBTN = b.Picture(HUDLayout, "FireBTN", 540, 277, 50, 50, "btn_fire.svg", 183, 183);
  FireBTN->Anchors = akRight | akBottom;
  FireBTN->Opacity = 0.75f;
  // Unlike the fire button, the arrows keep the default outline: a thin black square round each.
  LeftBTN = b.Picture(HUDLayout, "LeftBTN", 8, 277, 50, 50, "btn_left.svg", 183, 183);
  LeftBTN->Anchors = akLeft | akBottom;
  LeftBTN->Opacity = 0.75f;
  // Picture switched the outline off; assigning a default-made brush restores its kind, colour and
  // thickness together.
  LeftBTN->Stroke = TStrokeBrush{};
  RightBTN = b.Picture(HUDLayout, "RightBTN", 64, 277, 50, 50, "btn_right.svg", 183, 183);
  RightBTN->Anchors = akLeft | akBottom;
  RightBTN->Opacity = 0.75f;
  RightBTN->Stroke = TStrokeBrush{};
  // A thumb slides between the two arrows to turn, as on a d-pad.
  LeftBTN->PressSlides = RightBTN->PressSlides = true;
}

// The marks stand a step apart along the top left, as many as the rules give.
constexpr float kHudMarkStepPx = 24;

// The number of icons so far gives both the name and the place: Lives1 stands at x 6, Lives2 at
// 30, Lives3 at 54. It makes its own builder, so it also works after the scene is built.
TRectangle* TGameScene::AddLifeIcon() {
  TSceneBuilder b(*Root);
  const std::string name = "Lives" + std::to_string(LifeIcons.size() + 1);
  auto* r = b.Make<TRectangle>(HUDLayout, name.c_str(), 6 + kHudMarkStepPx * static_cast<float>(LifeIcons.size()),
                               40, 13, 25);
  r->Stroke.Kind = TBrushKind::None;
  r->HitTest = false;
  LifeIcons.push_back(r);
  return r;
}

// Placed as the life icons are, but from x 0. A bar is 25 wide and the step 24, so neighbours
// share one pixel column.
TRectangle* TGameScene::AddHealthBar() {
  TSceneBuilder b(*Root);
  const std::string name = "Health" + std::to_string(HealthBars.size() + 1);
  auto* r = b.Make<TRectangle>(HUDLayout, name.c_str(), kHudMarkStepPx * static_cast<float>(HealthBars.size()), 32,
                               25, 6);
  r->Opacity = 0.75f;
  r->Stroke.Kind = TBrushKind::None;
  r->HitTest = false;
  HealthBars.push_back(r);
  return r;
}

void TGameScene::MakeTemplates(TSceneBuilder& b) {
  // --- sprite templates ---
  auto plain = [&b, this](const char* name, float x, float w, float h) {
    auto* r = b.Make<TRectangle>(AssetLayout, name, x, 0, w, h);
    r->Stroke.Kind = TBrushKind::None;
    return r;
  };
  // A shown of 0 is passed on to Picture, which then works it out from the two sizes.
  auto picture = [&b, this](const char* name, float x, float w, float h, const char* art, int aw, int ah,
                            float shown = 0) {
    return b.Picture(AssetLayout, name, x, 0, w, h, art, aw, ah, shown);
  };
  Enemy1 = plain("Enemy1", 0, 50, 50);
  Enemy = picture("Enemy", 55, 50, 50, "saucer.svg", 75, 75);
  // 50 by 6 is twice the picture's 25 by 3, so shown comes out as 2 and the denser picture is used
  // on any screen.
  Projectile = picture("Projectile", 110, 50, 6, "projectile.svg", 25, 3);
  Explosion = plain("Explosion", 165, 50, 50);
  // Hidden before its animation is attached below, whose trigger is the rectangle becoming
  // visible.
  Explosion->SetVisible(false);
  Explosion->Fill.Kind = TBrushKind::Bitmap;
  Explosion->Fill.Bitmap.WrapMode = TWrapMode::Tile;
  CollectItem = picture("CollectItem", 220, 50, 50, "collect.svg", 64, 64);
  HealthBar = picture("HealthBar", 275, 25, 6, "healthbar.svg", 25, 6);
  Enemy2 = plain("Enemy2", 305, 50, 50);
  Enemy3 = plain("Enemy3", 0, 50, 50);
  // The templates stand in two rows, the second at 55: the 50 of the first and a gap of 5.
  Enemy3->Position.Y = 55;
  // The template is as large as its picture, which alone would give a shown of 1. kWallShown is
  // passed because the walls in play are stretched to cells 30 high.
  Wall = picture("Wall", 55, 50, 19, "wall.svg", 50, 19, kWallShown);
  Wall->Position.Y = 55;
  EnemyProjectile = picture("EnemyProjectile", 110, 27, 8, "enemy_projectile.svg", 93, 28);
  EnemyProjectile->Position.Y = 55;
  AnimateEnemy1 = SheetAnimation(Scheduler, Enemy1, "AnimateEnemy1", "alien1.svg", 150, 100, 6, 2, 2.0, true);
  AnimateEnemy2 = SheetAnimation(Scheduler, Enemy2, "AnimateEnemy2", "alien2.svg", 150, 100, 6, 2, 2.0, true);
  AnimateEnemy3 = SheetAnimation(Scheduler, Enemy3, "AnimateEnemy3", "alien3.svg", 150, 100, 6, 2, 2.0, true);
  // Nine frames in three rows of a 225 square sheet are 75 by 75 each, the same as kExplosionSize.
  // It plays once, unlike the aliens' loops.
  AnimateExplosion =
      SheetAnimation(Scheduler, Explosion, "AnimateExplosion", "explosion.svg", 225, 225, 9, 3, 0.2, false);
}

void TGameScene::MakeShip(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  // --- the ship and its thrusters ---
  Ship = b.Picture(&root, "Ship", 274, 278, 26, 50, "ship.svg", 36, 68);
  // Both thrusters are children of the ship and so move with it. The x of -12 puts this one left
  // of the hull; 28, past the ship's width of 26, puts the other on its right.
  Thruster = b.Picture(Ship, "Thruster", -12, -10, 10, 20, "thruster.svg", 20, 35);
  Thruster->RotationAngle = 120;
  Thruster2 = b.Picture(Ship, "Thruster2", 28, -11, 11, 20, "thruster.svg", 20, 35);
  Thruster2->RotationAngle = 230;
}

void TGameScene::MakeGameOverScreen(TSceneBuilder& b) {
  GameOverFrame = b.Screen<TFrameGameOver>("GameOverFrame");
  {
    auto* f = GameOverFrame;
    f->Rectangle1 = b.Dimmer(f, "Rectangle1");
    // The y values already allow for the stacking: Play Again at 241, 41 high, and the gap of 10
    // lead to 292 for this one.
    f->MainMenuBTN = b.BottomButton(f, "MainMenuBTN", "Main Menu", 292, 33);
    f->PlayAgainBTN = b.BottomButton(f, "PlayAgainBTN", "Play Again", 241, 41);
    f->Label1 = b.Header(f, "Label1", "Game Over");
  }
}

void TGameScene::MakeHighScoresScreen(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  HighScoresFrame = b.Screen<TFrameHighScoresView>("HighScoresFrame");
  {
    auto* f = HighScoresFrame;
    f->Rectangle1 = b.Dimmer(f, "Rectangle1");
    f->ContinueBTN = b.BottomButton(f, "ContinueBTN", "Continue", 293, 32);
    // Keeps the list off the button: the list ends at 89 + 194 = 283, and 10 more is the button's
    // 293.
    f->ContinueBTN->Margins.Top = 10;
    f->ContinueBTN->IsDefault = true;  // the keyboard starts here, not in the list
    f->ListView1 = b.Make<TListView>(f, "ListView1", 20, 89, 558, 194);
    f->ListView1->Align = TAlignLayout::Client;
    f->ListView1->Margins = {20, 0, 20, 0};
    f->ListView1->Opacity = 0.75f;
    f->ListView1->TextSettings.Color = kWhite;
    f->ListView1->TextSettings.FontSize = 16;
    f->Label1 = b.Header(f, "Label1", "High Scores");
    f->InputBGRect = b.Dimmer(f, "InputBGRect");
    // The dimmer and the name box are siblings, each hidden on its own, so opening the box means
    // showing both.
    f->InputBGRect->SetVisible(false);
    f->InputBGRect->Modal = true;
    f->InputBoxRect =
        b.Make<TRectangle>(f, "InputBoxRect", (kDesignWidth - 319) / 2, (kDesignHeight - 175) / 2, 319, 175);
    auto* box = f->InputBoxRect;
    box->Align = TAlignLayout::Center;
    box->Fill.Color = 0xFFE0E0E0;
    box->Stroke.Color = 0xFFA9A9A9;
    box->Stroke.Thickness = 1;
    box->XRadius = box->YRadius = 10;
    box->SetVisible(false);
    f->Label2 = b.Make<TLabel>(box, "Label2", 0, 10, 319, 25);
    f->Label2->Align = TAlignLayout::Top;
    f->Label2->Margins = {0, 10, 0, 0};
    f->Label2->Text = "Enter Your Name?";
    f->Label2->TextSettings.FontSize = 24;
    f->Label2->TextSettings.Bold = true;
    f->Label2->TextSettings.Color = 0xFF393939;
    f->Label2->TextSettings.HorzAlign = TTextAlign::Center;
    // The 2.0f matters: 319 - 246 = 73 are whole numbers, and a plain / 2 would drop the half of
    // 36.5.
    f->InputEdit = b.Make<TEdit>(box, "InputEdit", (319 - 246) / 2.0f, (175 - 37) / 2.0f, 246, 37);
    f->InputEdit->Align = TAlignLayout::Center;
    f->InputEdit->TextSettings.FontSize = 16;
    // 24 of the widest letters still fit a list row beside the widest score at the design size.
    f->InputEdit->MaxLength = 24;
    f->InputEdit->TextSettings.Color = 0xFF202020;
    // Between the name and the buttons.
    f->InputHintLBL = b.Make<TLabel>(box, "InputHintLBL", 10, 106, 299, 18);
    f->InputHintLBL->TextSettings.FontSize = 12;
    f->InputHintLBL->TextSettings.Color = 0xFF9A1B1B;
    f->InputHintLBL->TextSettings.HorzAlign = TTextAlign::Center;
    f->InputHintLBL->SetVisible(false);
    f->GridPanelLayout1 = b.Make<TGridPanelLayout>(box, "GridPanelLayout1", 0, 125, 319, 50);
    f->GridPanelLayout1->Align = TAlignLayout::Bottom;
    f->GridPanelLayout1->HitTest = false;
    f->GridPanelLayout1->ColumnPercents = {50, 50};
    f->GridPanelLayout1->RowPercents = {100};
    // Made straight from the root, without parent or position, because GridPanelLayout1 takes the
    // buttons in through AddItem below.
    auto button = [&root](const char* name, const char* text, float w) {
      auto* btn = root.CreateComponent<TButton>();
      btn->Name = name;
      btn->Text = text;
      btn->SetSize(w, 36);
      btn->TextSettings.FontSize = 16;
      btn->TextSettings.Bold = true;
      btn->TextSettings.Color = kWhite;
      btn->TextSettings.HorzAlign = TTextAlign::Center;
      return btn;
    };
    f->OkayBTN = button("OkayBTN", "Okay", 97);
    // The frame has two default buttons: Continue beside the list, and this one inside the name
    // box.
    f->OkayBTN->IsDefault = true;
    f->CancelBTN = button("CancelBTN", "Cancel", 98);
    f->GridPanelLayout1->AddItem(f->OkayBTN);
    f->GridPanelLayout1->AddItem(f->CancelBTN);
    // 45 is the label's bottom, 10 + 25, and the line's own top margin of 10.
    f->Line1 = b.Make<TLine>(box, "Line1", 10, 45, 299, 4);
    f->Line1->Align = TAlignLayout::Top;
    f->Line1->Margins = {10, 10, 10, 0};
    f->Line1->LineType = TLineType::Top;
    f->Line1->Stroke.Color = 0xFFA9A9A9;
  }
}

void TGameScene::MakeInstructionsScreen(TSceneBuilder& b) {
  InstructionsFrame = b.Screen<TFrameInstructions>("InstructionsFrame");
  {
    auto* f = InstructionsFrame;
    f->Rectangle1 = b.Dimmer(f, "Rectangle1");
    f->ContinueBTN = b.BottomButton(f, "ContinueBTN", "Continue", 293, 32);
    f->Text1 = b.Make<TText>(f, "Text1", 50, 89, 498, 204);
    f->Text1->Align = TAlignLayout::Client;
    f->Text1->Margins = {50, 0, 50, 0};
    f->Text1->TextSettings.Color = kWhite;
    f->Text1->TextSettings.FontSize = 15;
    // Three lives and the Z key are written out in words, so this text does not follow a change to
    // kStartLives.
    f->Text1->Text =
        "Zap the invading inspirations to add them to your quorpleverse and gain points.  Zap all of them "
        "and you will warp to the next zone. Press the left arrow button or key to move left. Press the "
        "right arrow button or key to move right. Press the fire button or Z key to fire. You have three "
        "lives. Watch out for alien ships!";
    f->Label1 = b.Header(f, "Label1", "Instructions");
  }
}

void TGameScene::MakeLevelCompleteScreen(TSceneBuilder& b) {
  LevelCompleteFrame = b.Screen<TFrameLevelComplete>("LevelCompleteFrame");
  {
    auto* f = LevelCompleteFrame;
    f->Rectangle1 = b.Dimmer(f, "Rectangle1");
    f->Label1 = b.Header(f, "Label1", "Level Complete");
    f->ContinueBTN = b.BottomButton(f, "ContinueBTN", "Continue", 293, 32);
    // No text is set here, only its look. The height of 194 and the bottom margin of 10 reach from
    // the header's 89 to the button at 293.
    f->InfoText = b.Make<TText>(f, "InfoText", 50, 89, 498, 194);
    f->InfoText->Align = TAlignLayout::Client;
    f->InfoText->Margins = {50, 0, 50, 10};
    f->InfoText->TextSettings.FontSize = 24;
    f->InfoText->TextSettings.Bold = true;
    f->InfoText->TextSettings.Color = kWhite;
  }
}

void TGameScene::MakeMainMenuScreen(TSceneBuilder& b) {
  MainMenuFrame = b.Screen<TFrameMainMenu>("MainMenuFrame");
  {
    auto* f = MainMenuFrame;
    f->Rectangle1 = b.Dimmer(f, "Rectangle1");
    f->Rectangle2 = b.Picture(f, "Rectangle2", (kDesignWidth - kMenuMascotWidth) / 2,
                              (kDesignHeight - kMenuMascotHeight) / 2, kMenuMascotWidth, kMenuMascotHeight,
                              "hooded.svg", 204, 272);
    f->Rectangle2->Align = TAlignLayout::Center;
    // The three rows follow from their heights and the gap of 10: 198 + 41 + 10 = 249, and 249 +
    // 33 + 10 = 292.
    f->PlayBTN = b.BottomButton(f, "PlayBTN", "Play", 198, kMenuPlayHeight);
    f->PlayBTN->IsDefault = true;
    f->HighScoresBTN = b.BottomButton(f, "HighScoresBTN", "High Scores", 249, kMenuButtonHeight);
    f->LogoImage = b.Make<TImage>(f, "LogoImage", 0, 0, kDesignWidth, kMenuTitleHeight);
    f->LogoImage->Align = TAlignLayout::Top;
    f->LogoImage->HitTest = false;
    // Passes the same kTitleShown as the kArt table, so that at the same density it finds the
    // bitmap PreloadArt made.
    f->LogoImage->Bitmap = LoadArt("title.svg", 509, 87, kTitleShown);
    f->Layout1 = b.BottomButton<TLayout>(f, "Layout1", "", 292, kMenuButtonHeight);
    f->SettingsBTN = b.Make<TButton>(f->Layout1, "SettingsBTN", 0, 0, f->Layout1->Width(), kMenuButtonHeight);
    f->SettingsBTN->Align = TAlignLayout::Client;
    f->SettingsBTN->Text = "Settings";
    // This button did not go through BottomButton's text set-up, so it copies the look of High
    // Scores, which must have been made by now.
    f->SettingsBTN->TextSettings = f->HighScoresBTN->TextSettings;
  }
}

// The smaller ratio wins so that the menu fits both ways: a window 2 times the design width and
// 1.5 times its height gives 1.5. Below the design size the scale stays 1, so the menu never
// shrinks.
float TFrameMainMenu::MenuScale() const {
  return std::max(1.0f, std::min(Width() / kDesignWidth, Height() / kDesignHeight));
}

// Resizes the menu's pieces first and then lets TFrame lay them out; after the base call the new
// margins would come too late for this pass.
void TFrameMainMenu::DoRealign() {
  // Covers a realign that comes while MakeMainMenuScreen is still filling in these fields.
  if (PlayBTN && HighScoresBTN && Layout1 && SettingsBTN && LogoImage && Rectangle2) {
    const float k = MenuScale();
    // What the design size leaves free around the menu, shared evenly on both sides.
    const float side = std::max(0.0f, (Width() - kDesignWidth * k) / 2);
    // In a window smaller than the design MenuScale stays at 1 and the difference is negative; the
    // max turns that into no free space.
    const float below = std::max(0.0f, (Height() - kDesignHeight * k) / 2);
    LogoImage->Margins = {side, below, side, 0};
    LogoImage->SetHeight(kMenuTitleHeight * k);
    Rectangle2->SetSize(kMenuMascotWidth * k, kMenuMascotHeight * k);
    const std::pair<TControl*, float> buttons[] = {
        {PlayBTN, kMenuPlayHeight}, {HighScoresBTN, kMenuButtonHeight}, {Layout1, kMenuButtonHeight}};
    for (const auto& [button, height] : buttons) {
      // The margins are assigned afresh in each pass, which is why the += for Layout1 below does
      // not pile up over repeated resizes.
      button->Margins = {side + kButtonSideMargin * k, 0, side + kButtonSideMargin * k, kButtonGap * k};
      button->SetHeight(height * k);
    }
    Layout1->Margins.Bottom += below;  // the lowest button, from the window's bottom edge
    // Layout1 stood in for Settings in the loop above, but the text belongs to the button inside
    // it, so fonts are set on the three buttons themselves.
    for (TButton* button : {PlayBTN, HighScoresBTN, SettingsBTN})
      button->TextSettings.FontSize = kButtonFontSize * k;
  }
  TFrame::DoRealign();
}

void TGameScene::MakeSettingsScreen(TSceneBuilder& b) {
  SettingsFrame = b.Screen<TFrameSettings>("SettingsFrame");
  {
    auto* f = SettingsFrame;
    f->BackgroundRect = b.Dimmer(f, "BackgroundRect");
    f->HeaderLBL = b.Header(f, "HeaderLBL", "Settings");
    f->MainMenuBTN = b.BottomButton(f, "MainMenuBTN", "Main Menu", 292, 33);
    // Makes one line of the settings and hands the switch and label back through the two
    // references, which are the frame's own fields.
    auto row = [&b, f](const char* layout, const char* sw, const char* label, const char* text, float y,
                       TSwitch*& outSwitch, TLabel*& outLabel) {
      auto* l = b.Make<TLayout>(f, layout, 50, y, 498, 24);
      l->Align = TAlignLayout::Top;
      l->Margins = {50, 0, 50, 10};
      // The switch takes 67 at the right and the label the other 431, together the row's 498.
      outSwitch = b.Make<TSwitch>(l, sw, 431, 0, 67, 24);
      outSwitch->Align = TAlignLayout::Right;
      outLabel = b.Make<TLabel>(l, label, 0, 0, 431, 24);
      outLabel->Align = TAlignLayout::Client;
      outLabel->Text = text;
      outLabel->TextSettings.Color = kWhite;
      outLabel->TextSettings.Bold = true;
      outLabel->TextSettings.FontSize = 16;
      return l;
    };
    // The rows are made from the lowest up: Music at 157, Sound at 123, Full Screen at 89, a step
    // of the row's 24 and its margin of 10.
    f->MusicLayout =
        row("MusicLayout", "MusicSwitch", "MusicLabel", "Music", 157, f->MusicSwitch, f->MusicLabel);
    f->SoundLayout =
        row("SoundLayout", "SoundSwitch", "SoundLabel", "Sound", 123, f->SoundSwitch, f->SoundLabel);
    f->FullScreenLayout = row("FullScreenLayout", "FullScreenSwitch", "FullScreenLabel", "Full Screen", 89,
                              f->FullScreenSwitch, f->FullScreenLabel);
  }
}

void TGameScene::MakeReplayBar(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  // Over the whole playfield without taking its clicks: Back and fast forward in the bottom
  // corners (where the touch controls are in play), the caption at the top between the score and
  // the sound buttons, clear of the ship.
  ReplayBar = b.Make<TRectangle>(&root, "ReplayBar", 0, 0, kDesignWidth, kDesignHeight);
  ReplayBar->Align = TAlignLayout::Contents;
  ReplayBar->Fill.Kind = TBrushKind::None;
  ReplayBar->Stroke.Kind = TBrushKind::None;
  // Applies to the bar alone; the two buttons on it are left to take clicks.
  ReplayBar->HitTest = false;
  ReplayBar->SetVisible(false);
  auto button = [&](const char* name, const char* text, float x, unsigned anchors) {
    // Starting 40 above the bottom and 32 high, a button leaves 8 under it, the same as the 8 at
    // its outer side.
    auto* btn = b.Make<TButton>(ReplayBar, name, x, kDesignHeight - 40, 64, 32);
    btn->Anchors = anchors;
    btn->Text = text;
    btn->TextSettings.FontSize = 14;
    btn->TextSettings.Bold = true;
    btn->TextSettings.Color = kWhite;
    btn->TextSettings.HorzAlign = TTextAlign::Center;
    return btn;
  };
  ReplayBackBTN = button("ReplayBackBTN", "Back", 8, akLeft | akBottom);
  // The escape is the multiplication sign. It takes exactly four hex digits, so the 4 after them
  // is text and the caption reads as times four.
  ReplayFastBTN = button("ReplayFastBTN", "\u00D74", kDesignWidth - 72, akRight | akBottom);
  // A dark plate under the caption: play goes on under it, the top row of the formation included.
  ReplayCaptionRect = b.Make<TRectangle>(ReplayBar, "ReplayCaptionRect", 150, 4, kDesignWidth - 300, 40);
  // Anchored on both sides, the plate widens with the window and stays 150 from either edge.
  ReplayCaptionRect->Anchors = akLeft | akRight | akTop;
  ReplayCaptionRect->Fill.Color = 0xB0000000;
  ReplayCaptionRect->Stroke.Kind = TBrushKind::None;
  ReplayCaptionRect->XRadius = ReplayCaptionRect->YRadius = 6;
  ReplayCaptionRect->HitTest = false;
  ReplayLBL = b.Make<TLabel>(ReplayCaptionRect, "ReplayLBL", 0, 0, kDesignWidth - 300, 40);
  ReplayLBL->Align = TAlignLayout::Client;
  ReplayLBL->TextSettings.FontSize = 13;
  ReplayLBL->TextSettings.Color = kWhite;
  ReplayLBL->TextSettings.HorzAlign = TTextAlign::Center;
  ReplayLBL->TextSettings.WordWrap = true;
}

void TGameScene::MakePauseOverlay(TSceneBuilder& b) {
  TWindowRoot& root = *Root;
  // --- the pause, over play ---
  PausedRect = b.Make<TRectangle>(&root, "PausedRect", 0, 0, kDesignWidth, kDesignHeight);
  PausedRect->Align = TAlignLayout::Contents;
  // The dimming is in the colour's alpha, 0x99 of 0xFF or 60%, not in Opacity as with Dimmer,
  // because the labels are children of this rectangle and are to stay fully white.
  PausedRect->Fill.Color = 0x99000000;
  PausedRect->Stroke.Kind = TBrushKind::None;
  PausedRect->Modal = true;
  PausedRect->SetVisible(false);
  PausedLBL = b.Header(PausedRect, "PausedLBL", "Paused");
  // Replaces the top alignment Header gave, so the word fills the space above the hint; the white,
  // bold, centred look stays.
  PausedLBL->Align = TAlignLayout::Client;
  PausedLBL->TextSettings.FontSize = 40;
  PausedHintLBL = b.Make<TLabel>(PausedRect, "PausedHintLBL", 0, kDesignHeight - 90, kDesignWidth, 40);
  PausedHintLBL->Align = TAlignLayout::Bottom;
  // The height of 40 and the bottom margin of 50 make up the 90 in the starting y above.
  PausedHintLBL->Margins = {20, 0, 20, 50};
  PausedHintLBL->Text = "Press P, Pause or the pad's Start button, or click, to resume";
  PausedHintLBL->TextSettings.FontSize = 16;
  PausedHintLBL->TextSettings.Color = kWhite;
  PausedHintLBL->TextSettings.HorzAlign = TTextAlign::Center;
  PausedHintLBL->TextSettings.WordWrap = true;  // two lines on a narrow window
}

void TGameScene::MakeTimers() {
  TWindowRoot& root = *Root;
  // --- timers ---
  auto timer = [&root, this](const char* name, int interval) {
    // The root owns the timers and the scene's scheduler drives them. Only the name and the
    // interval are set here.
    auto* t = root.CreateComponent<TTimer>(Scheduler);
    t->Name = name;
    t->Interval = interval;
    return t;
  };
  GameLoop = timer("GameLoop", kTickIntervalMs);
  // The same period as GameLoop, 36 ms or about 28 ticks a second, so the two stay in step if
  // kTickIntervalMs changes.
  ReplayTimer = timer("ReplayTimer", kTickIntervalMs);
  InvulnerableTimer = timer("InvulnerableTimer", kInvulnerabilityCountdownMs);
}

// Destroying Root frees the controls it owns. The scene's other pointers to them are plain and
// need no clean-up.
TGameScene::~TGameScene() = default;

void TGameScene::SetClientSize(float width, float height) {
  Root->SetSize(width, height);
  // Setting the size comes first, because the realign works from it; the main menu takes its new
  // scale in the same pass.
  Root->RealignTree();
}

}  // namespace qi
