#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "game/GameForm.h"
#include "game/Replay.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "shell/FormEvents.h"
#include "support/FakeAudio.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

// The game in a real (headless) window, sized by the window's own events, as the player's
// window manager would size it.
class WindowedGame : public ::testing::Test {
 public:
  TManualClock Clock;
  TScheduler Scheduler{Clock};
  TRandom Random{99};
  FakeMediaPlayer Music;
  FakeWaveSoundPlayer Waves;
  TempDir Data;
  TempDir Docs;
  TApplication App;
  std::unique_ptr<TGameForm> Form;
  std::unique_ptr<TFormEvents> Events;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(App.Open("Quorple Invader", static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight), error))
        << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    App.SetMinimumClientSize(static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight));
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, App, Music, Waves, Docs.Folder(), Data.Folder()});
    Events = std::make_unique<TFormEvents>(*Form);
    App.SetScheduler(&Scheduler);
    App.SetRoot(Form->Root.get());
    App.SetDialogs(&Form->Dialogs());
    App.SetHandler(Events.get());
    Form->FormCreate();
  }

  void TearDown() override {
    App.SetHandler(nullptr);
    App.SetDialogs(nullptr);
    App.SetRoot(nullptr);
    Form.reset();
  }

  // The window takes this size whatever its minimum says (some window managers ignore it),
  // and the game hears of it as it would from the window.
  void ForceWindowSize(int w, int h) {
    SDL_SetWindowMinimumSize(App.Window(), 1, 1);
    SDL_SetWindowSize(App.Window(), w, h);
    SendSizeChanged();
  }
  void SendSizeChanged() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(App.Window());
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    App.HandleEvent(e);
  }

  void StartGame() {
    Form->MainMenuFramePlayBTNClick(nullptr);
    Form->InstructionsFrameContinueBTNClick(nullptr);
    ASSERT_EQ(Form->CurrentStage, stPlaying);
    // Nothing the aliens fire may cost a life while the field is watched.
    Form->PlayerData->Invulnerable = 1000000;
  }
  void Tick(int n) {
    for (int i = 0; i < n; ++i) Form->GameLoopTimer(Form->GameLoop);
  }
  void ExpectTheGameGoesOnUntouched(int ticks) {
    Tick(ticks);
    EXPECT_EQ(Form->CurrentStage, stPlaying) << "the game goes on";
    ASSERT_NE(Form->PlayerData, nullptr);
    EXPECT_EQ(Form->PlayerData->Lives, 3);
    EXPECT_EQ(Form->PlayerData->Score, 0) << "no alien died against a wall";
    EXPECT_EQ(Form->EnemyDestroyedCount, 0);
    EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  }
};

TEST_F(WindowedGame, TheWindowIsKeptAtLeastAsLargeAsTheDesign) {
  int w = 0, h = 0;
  SDL_GetWindowMinimumSize(App.Window(), &w, &h);
  EXPECT_EQ(w, 598);
  EXPECT_EQ(h, 335);
  SDL_SetWindowSize(App.Window(), 598, 150);
  SendSizeChanged();
  SDL_GetWindowSize(App.Window(), &w, &h);
  EXPECT_EQ(h, 335);
  EXPECT_EQ(Form->Root->Height(), 335);
  EXPECT_EQ(App.ViewScale(), 1);
}

// The window's own close (its button, Alt+F4) during play keeps the window and asks; Yes quits.
TEST_F(WindowedGame, ClosingTheWindowDuringPlayAsksAndYesQuits) {
  StartGame();
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = SDL_GetWindowID(App.Window());
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  App.HandleEvent(close);
  EXPECT_FALSE(App.Terminated());
  ASSERT_EQ(Form->Dialogs().TopText(), "Exit the game?");
  Form->Dialogs().Answer(mrYes);
  EXPECT_TRUE(App.Terminated());
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
}

struct SmallWindow {
  int W, H;
  bool PausedFirst;
};
void PrintTo(const SmallWindow& c, std::ostream* os) {
  *os << c.W << "x" << c.H << (c.PausedFirst ? " paused first" : "");
}

class SmallerThanTheMinimum : public WindowedGame, public ::testing::WithParamInterface<SmallWindow> {};

// A window under the minimum shows the whole field scaled down: the field itself keeps at least
// the design size, so the formation, the walls and the ship keep their room.
TEST_P(SmallerThanTheMinimum, NeitherEndsTheGameNorScores) {
  const SmallWindow& c = GetParam();
  StartGame();
  if (c.PausedFirst) Form->TogglePause();
  ForceWindowSize(c.W, c.H);
  EXPECT_GE(Form->Root->Width(), kDesignWidth);
  EXPECT_GE(Form->Root->Height(), kDesignHeight);
  EXPECT_TRUE(Form->Root->Width() == kDesignWidth || Form->Root->Height() == kDesignHeight)
      << "scaled just enough";
  EXPECT_NEAR(Form->Root->Width() * App.ViewScale(), c.W, 0.01) << "the field fills the window";
  EXPECT_NEAR(Form->Root->Height() * App.ViewScale(), c.H, 0.01);
  EXPECT_LT(Form->Enemies->Position.Y + Form->Enemies->Height(), Form->WallLayout->Position.Y)
      << "the formation stays above the walls";
  if (c.PausedFirst) Form->TogglePause();
  ExpectTheGameGoesOnUntouched(150);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallerThanTheMinimum,
                         ::testing::Values(SmallWindow{598, 150, false}, SmallWindow{598, 150, true},
                                           SmallWindow{598, 230, false}, SmallWindow{598, 270, false},
                                           SmallWindow{598, 300, true}, SmallWindow{400, 335, false},
                                           SmallWindow{300, 600, false}, SmallWindow{1, 1, false}));

TEST_F(WindowedGame, AClickOnAScaledDownWindowLandsWhereItIsDrawn) {
  ForceWindowSize(598, 150);
  const float v = App.ViewScale();
  ASSERT_NEAR(v, 150.0f / 335, 1e-4);
  EXPECT_NEAR(App.Scale(), v, 1e-4) << "painted at the same scale";
  TButton* play = Form->MainMenuFrame->PlayBTN;
  const TPointF centre = CenterPoint(play->AbsoluteRect());
  int clicks = 0;
  play->OnClick = [&](TObject*) { ++clicks; };
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(centre.X * v);
    e.button.y = static_cast<int>(centre.Y * v);
    App.HandleEvent(e);
  }
  EXPECT_EQ(clicks, 1);
  for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = centre.X / Form->Root->Width();
    e.tfinger.y = centre.Y / Form->Root->Height();
    App.HandleEvent(e);
  }
  EXPECT_EQ(clicks, 2) << "a tap too";
}

// A web page cannot be held at a minimum size: there the game's own floor applies, asked on
// every resize.
class PageSizedGame : public WindowedGame {
 public:
  void SetUp() override {
    WindowedGame::SetUp();
    App.SetMinimumClientSize([this] { return Form->SmallestField(); });
  }
  bool RightColumnsShown() const {
    const auto& cells = Form->Enemies->ControlCollection();
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (static_cast<int>(i % kFormationColumns) >= kNarrowFormationColumns && cells[i]->Visible()) return true;
    return false;
  }
};

TEST_F(PageSizedGame, APhoneHeldUprightIsTheNarrowScreen) {
  ForceWindowSize(390, 844);
  EXPECT_EQ(Form->Root->Width(), 390) << "the page's own width, not scaled";
  EXPECT_EQ(App.ViewScale(), 1);
  StartGame();
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells - 9);
  EXPECT_EQ(Form->EnemyDestroyedCount, 9);
  EXPECT_FALSE(RightColumnsShown());
  Tick(150);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->PlayerData->Score, 0);
  EXPECT_EQ(Form->EnemyDestroyedCount, 9) << "no alien died against a side or a wall";
  // Turned sideways and back, the narrow formation fits either way.
  ForceWindowSize(844, 390);
  ForceWindowSize(390, 844);
  EXPECT_EQ(Form->Root->Width(), 390);
}

TEST_F(PageSizedGame, AFullFormationInPlayKeepsItsRoomWhenThePageTurnsUpright) {
  ForceWindowSize(844, 390);
  StartGame();
  ASSERT_TRUE(RightColumnsShown());
  ForceWindowSize(390, 844);
  EXPECT_EQ(Form->Root->Width(), kDesignWidth) << "drawn scaled down instead";
  EXPECT_NEAR(App.ViewScale(), 390 / kDesignWidth, 1e-4);
  ExpectTheGameGoesOnUntouched(150);

  // Once the right-hand columns are gone, the next resize gives the page's width again.
  for (int i = Form->EnemyList->Count() - 1; i >= 0; --i) {
    const auto& cells = Form->Enemies->ControlCollection();
    const auto at = std::find(cells.begin(), cells.end(), (*Form->EnemyList)[i]);
    if (at != cells.end() && (at - cells.begin()) % kFormationColumns >= kNarrowFormationColumns)
      Form->EnemyList->Delete(i);
  }
  ForceWindowSize(391, 844);
  EXPECT_EQ(Form->Root->Width(), 391);
  EXPECT_EQ(App.ViewScale(), 1);
}

// A phone turned upright mid-level with seven columns: the field is drawn scaled down, yet the
// touch buttons keep a thumb's size on the screen, sit below the ship's lane, and the ship stays
// where the player steered it.
TEST_F(PageSizedGame, TouchButtonsKeepAThumbsSizeBelowTheShipsLaneAsThePageTurns) {
  ForceWindowSize(844, 390);
  StartGame();
  ASSERT_TRUE(RightColumnsShown());
  const std::pair<int, int> sizes[] = {{390, 844}, {844, 390}, {390, 844}, {1280, 720}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Form->Ship->Position.X = 100;
    ForceWindowSize(w, h);
    const float scale = App.ViewScale();
    const TRectF ship = Form->Ship->AbsoluteRect();
    for (TRectangle* button : {Form->LeftBTN, Form->RightBTN, Form->FireBTN}) {
      SCOPED_TRACE(button->Name);
      const TRectF r = button->AbsoluteRect();
      EXPECT_GE(r.Width() * scale, 44.0f) << "a thumb's width on the screen";
      EXPECT_GE(r.Height() * scale, 44.0f);
      EXPECT_GE(r.Top, ship.Bottom) << "never over the ship's lane";
      EXPECT_LE(r.Bottom, Form->Root->Height());
      EXPECT_LE(r.Right, Form->Root->Width());
    }
    EXPECT_LT(Form->LeftBTN->AbsoluteRect().Right, Form->RightBTN->AbsoluteRect().Left);
    EXPECT_EQ(Form->Ship->Position.X, 100) << "the ship stays where it was";
    ExpectTheGameGoesOnUntouched(20);
  }
}

// A field that shrinks from a large window keeps the formation where it was relative to the
// walls and inside the sides, and growing back puts it where it stood.
TEST_F(WindowedGame, ShrinkingFromALargeWindowKeepsTheFormationsPlace) {
  ForceWindowSize(1600, 900);
  StartGame();
  Form->Enemies->Position = {1000, 300};  // halfway down and far right, as after a long march
  Form->BottomMostEnemyY = 300 + Form->Enemies->Height();
  const float share = (300 - kFormationStartYPx) / (Form->WallLayout->Position.Y - Form->Enemies->Height() - kFormationStartYPx);
  ForceWindowSize(598, 335);
  EXPECT_EQ(Form->Root->Height(), 335);
  const float y = Form->Enemies->Position.Y;
  EXPECT_NEAR((y - kFormationStartYPx) / (Form->WallLayout->Position.Y - Form->Enemies->Height() - kFormationStartYPx), share,
              1e-4)
      << "the same share of the way down to the walls";
  const TControl* rightColumn = Form->Enemies->ControlCollection()[kFormationColumns - 1];
  EXPECT_LE(rightColumn->AbsoluteRect().Right, Form->ScreenLayout->Width() - 5) << "moved in from the right";
  EXPECT_GT(rightColumn->AbsoluteRect().Right, Form->ScreenLayout->Width() - 6) << "and no further";
  EXPECT_FLOAT_EQ(Form->BottomMostEnemyY, y + Form->Enemies->Height());
  ExpectTheGameGoesOnUntouched(100);

  const float afterTicks = Form->Enemies->Position.Y;
  ForceWindowSize(1600, 900);
  ForceWindowSize(598, 335);
  EXPECT_NEAR(Form->Enemies->Position.Y, afterTicks, 1e-3) << "resizing there and back leaves it where it was";
}

// A recording of a few idle ticks on a playfield of the given size.
std::string RecordingAt(float width, float height) {
  TReplayRecorder recorder;
  recorder.Begin({5, 0}, width, height, false);
  for (int i = 0; i < 50; ++i) recorder.Tick({});
  recorder.Finish(TReplayEnding::Lost, 0, 0);
  return recorder.Take();
}

struct WatchScaleCase {
  float RecordedW, RecordedH;  // the playfield the game was recorded on
  int WindowW, WindowH;        // the window it is watched in
  int ResizedW, ResizedH;      // and the window's size after a resize while watching
};
void PrintTo(const WatchScaleCase& c, std::ostream* os) {
  *os << c.RecordedW << "x" << c.RecordedH << " in " << c.WindowW << "x" << c.WindowH << " then " << c.ResizedW
      << "x" << c.ResizedH;
}

class WatchScale : public WindowedGame, public ::testing::WithParamInterface<WatchScaleCase> {
 protected:
  // The caption's and the buttons' text and boxes as the window shows them, in its logical pixels,
  // and all of them on the playfield.
  void ExpectTheWindowsScale(const char* when) {
    SCOPED_TRACE(when);
    const float fit = App.ContentScale();
    EXPECT_NEAR(Form->ReplayLBL->TextSettings.FontSize * fit, 13, 0.01);
    EXPECT_NEAR(Form->ReplayLBL->Height() * fit, 40, 0.01);
    for (const TButton* b : {Form->ReplayBackBTN, Form->ReplayFastBTN}) {
      EXPECT_NEAR(b->TextSettings.FontSize * fit, 14, 0.01) << b->Name;
      EXPECT_NEAR(b->Width() * fit, 64, 0.01) << b->Name;
      EXPECT_NEAR(b->Height() * fit, 32, 0.01) << b->Name;
      EXPECT_GE(b->Position.X, 0) << b->Name;
      EXPECT_LE(b->Position.X + b->Width(), Form->Root->Width()) << b->Name;
      EXPECT_LE(b->Position.Y + b->Height(), Form->Root->Height()) << b->Name;
    }
    EXPECT_LT(Form->ReplayBackBTN->Position.X + Form->ReplayBackBTN->Width(), Form->ReplayFastBTN->Position.X);
    EXPECT_GE(Form->ReplayCaptionRect->Position.X, 0);
    EXPECT_LE(Form->ReplayCaptionRect->Position.X + Form->ReplayCaptionRect->Width(), Form->Root->Width());
    EXPECT_EQ(Form->ReplayLBL->Width(), Form->ReplayCaptionRect->Width()) << "the caption fills its plate";
  }
};

// The watch screen's own caption and buttons keep the window's scale whatever the size the game
// was recorded at (5-pixel captions for a large recording in a small window, giant ones the other
// way round), and follow the window when it is resized while watching.
TEST_P(WatchScale, TheCaptionAndButtonsKeepTheWindowsScale) {
  const WatchScaleCase c = GetParam();
  ForceWindowSize(c.WindowW, c.WindowH);
  ASSERT_TRUE(Form->WatchReplay(RecordingAt(c.RecordedW, c.RecordedH), "Ann, 200", std::nullopt));
  ASSERT_EQ(Form->Root->Width(), c.RecordedW) << "the recorded playfield is kept";
  ASSERT_NE(App.ContentScale(), 1.0f) << "the fixture must draw the playfield scaled";
  ExpectTheWindowsScale("at the start");
  ForceWindowSize(c.ResizedW, c.ResizedH);
  ExpectTheWindowsScale("after a resize");
  Form->StopWatching();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WatchScale,
                         ::testing::Values(WatchScaleCase{1280, 800, 598, 335, 1280, 800},
                                           WatchScaleCase{598, 335, 1280, 800, 700, 500},
                                           WatchScaleCase{320, 560, 1600, 900, 598, 335}));

}  // namespace
}  // namespace qi::test
