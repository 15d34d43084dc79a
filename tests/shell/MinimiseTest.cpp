#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Application.h"
#include "shell/FormEvents.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// The game behind a real (dummy-driver) window, so window events take the path they take in play.
class MinimiseTest : public GameFixture {
 public:
  TApplication App;
  std::unique_ptr<TFormEvents> Events;

  void SetUp() override {
    GameFixture::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(App.Open("Quorple Invader", 598, 335, error)) << error;
    Events = std::make_unique<TFormEvents>(*Form);
    App.SetHandler(Events.get());
  }
  void TearDown() override { App.SetHandler(nullptr); }

  // Only what a window manager sends: some send no focus change around a minimise.
  void WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.windowID = SDL_GetWindowID(App.Window());
    App.HandleEvent(e);
  }
};

TEST_F(MinimiseTest, RestoringShowsThePausedScreenAndWaitsForThePlayer) {
  StartGame();
  RunFor(500);
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  RunFor(2000);
  WindowEvent(SDL_WINDOWEVENT_RESTORED);
  const float formation = Form->Enemies->Position.X;
  RunFor(3000);
  EXPECT_TRUE(Form->Paused());
  EXPECT_TRUE(Form->PausedRect->IsEffectivelyVisible());
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_EQ(Form->Enemies->Position.X, formation) << "the aliens wait for the player";

  // The player's click on the Paused screen lets play go on, as after a lost focus.
  Form->PausedRectClick(nullptr);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  RunFor(1000);
  EXPECT_NE(Form->Enemies->Position.X, formation);
}

TEST_F(MinimiseTest, MinimisingOutsidePlayPausesNothing) {
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  WindowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_FALSE(Form->Paused());
  StartGame();
  EXPECT_TRUE(Form->GameLoop->Enabled()) << "the next game starts running";
  EXPECT_FALSE(Form->PausedRect->IsEffectivelyVisible());
}

}  // namespace
}  // namespace qi::test
