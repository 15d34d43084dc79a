#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "game/PlayfieldHelpers.h"
#include "platform/Canvas.h"
#include "platform/Motion.h"
#include "platform/Repaint.h"
#include "platform/SdlHandles.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

// A software renderer drawing into a surface of the window's pixel format, with a canvas.
struct Screen {
  TSurfaceHandle Surface;
  TRendererHandle Renderer;
  std::unique_ptr<TCanvas> Canvas;

  Screen(int w, int h)
      : Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)),
        Renderer(Surface ? SDL_CreateSoftwareRenderer(Surface.get()) : nullptr),
        Canvas(Renderer ? std::make_unique<TCanvas>(Renderer.get(), 1.0f) : nullptr) {
    // As the window's software renderer: opaque pictures also kept in the surface's format, and
    // turned pictures drawn from turned copies.
    if (Canvas) {
      Canvas->SetTargetFormat(SDL_PIXELFORMAT_RGB888);
      Canvas->SetTurnedCopies(true);
    }
  }

  bool RowEquals(const Screen& other, int y) const {
    const auto* a = static_cast<const std::uint32_t*>(Surface->pixels) + y * Surface->pitch / 4;
    const auto* b = static_cast<const std::uint32_t*>(other.Surface->pixels) + y * other.Surface->pitch / 4;
    for (int x = 0; x < Surface->w; ++x)
      if (((a[x] ^ b[x]) & 0xFFFFFF) != 0) return false;
    return true;
  }
  std::uint32_t At(int x, int y) const {
    return static_cast<const std::uint32_t*>(Surface->pixels)[y * Surface->pitch / 4 + x] & 0xFFFFFF;
  }
};

// The real game on its timer, painted twice every frame: once repainting only what changed on a
// surface that keeps the last frame, once whole on a surface cleared first. They must agree.
class PartialRepaint : public GameFixture {
 public:
  TMotion Motion;
  Screen Partial{800, 480};
  Screen Whole{800, 480};
  TRepainter Repainter;
  int Frames = 0;
  std::int64_t DamagedPixels = 0;

  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(Partial.Canvas && Whole.Canvas);
    Motion.SetRoot(Form->Root.get());
    Scheduler.SetTickTimer(Form->GameLoop, &Motion);
  }

  void TimerTick() {
    ASSERT_TRUE(Form->GameLoop->Enabled());
    Clock.Set(Form->GameLoop->DueAt());
    Scheduler.RunTimers();
    Scheduler.StepAnimations();
  }

  // One frame at blend: the first pixel where the two pictures differ fails the test.
  void Frame(float blend, const std::string& when) {
    Repainter.Paint(Partial.Renderer.get(), *Partial.Canvas, *Form->Root, blend, nullptr);
    SDL_RenderFlush(Partial.Renderer.get());
    SDL_SetRenderDrawColor(Whole.Renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(Whole.Renderer.get());
    PaintTree(*Whole.Canvas, *Form->Root, blend);
    SDL_RenderFlush(Whole.Renderer.get());
    ++Frames;
    if (!Repainter.Full())
      for (const SDL_Rect& r : Repainter.Damage()) DamagedPixels += static_cast<std::int64_t>(r.w) * r.h;
    for (int y = 0; y < Partial.Surface->h; ++y) {
      if (Partial.RowEquals(Whole, y)) continue;
      for (int x = 0; x < Partial.Surface->w; ++x)
        if (Partial.At(x, y) != Whole.At(x, y)) {
          std::ostringstream s;
          s << std::hex << Partial.At(x, y) << " where a whole repaint has " << Whole.At(x, y);
          FAIL() << when << " (frame " << Frames << ", blend " << blend << "): pixel " << std::dec << x << "," << y
                 << " is " << s.str() << (Repainter.Full() ? " (painted whole)" : " (painted in part)");
        }
    }
  }

  // Ticks, each followed by frames part way to the next one.
  void Play(int ticks, const std::string& when) {
    for (int i = 0; i < ticks && !HasFatalFailure(); ++i) {
      TimerTick();
      for (float blend : {0.2f, 0.55f, 0.9f}) {
        Frame(blend, when);
        if (HasFatalFailure()) return;
      }
    }
  }
};

TEST_F(PartialRepaint, EveryFrameOfPlayMatchesAWholeRepaint) {
  Frame(1, "main menu");
  StartGame();
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  Frame(1, "play starts");

  Form->RightPressed();
  Play(6, "ship steering right");
  Form->RightReleased();
  Form->LeftPressed();
  Form->FirePressed();
  Play(4, "steering left, shots from the pool");
  Form->FireReleased();
  Play(30, "shots flying out and back to the pool");
  ASSERT_FALSE(HasFatalFailure());

  // The bonus turns as it drifts: a picture the renderer samples, repainted whole.
  TRectangle* bonus = Form->SpawnCollectible(120, 40);
  Form->CollectList->Add(bonus);
  Play(4, "a turning bonus");

  // March until the formation drops a row.
  const float y = Form->Enemies->Position.Y;
  for (int i = 0; i < 400 && Form->Enemies->Position.Y == y && !HasFatalFailure(); ++i) Play(1, "formation march");
  ASSERT_NE(Form->Enemies->Position.Y, y) << "the formation dropped";
  Play(2, "after the drop");

  TRectangle* blast = Form->SpawnExplosion(300, 200, 0);
  ASSERT_NE(blast, nullptr);
  Play(3, "an explosion");
  ASSERT_FALSE(HasFatalFailure());

  Form->Root->SetSize(760, 440);
  Form->FormResize(nullptr);
  Frame(1, "resized larger");
  Play(3, "after the resize");
  Form->Root->SetSize(598, 335);
  Form->FormResize(nullptr);
  Frame(1, "resized back");
  Play(2, "after resizing back");
  ASSERT_FALSE(HasFatalFailure());

  Form->TogglePause();
  Frame(1, "paused");
  Frame(1, "paused, still");
  Form->TogglePause();
  Play(2, "play again");
  Form->ShowMsgBox("A message over play");
  Frame(1, "a message box");
  Frame(1, "the message box stays");

  // Painting in part actually happened, and painted less than the whole.
  EXPECT_GT(Repainter.PartialFrames(), Repainter.FullFrames() * 4);
  EXPECT_LT(DamagedPixels, static_cast<std::int64_t>(Repainter.PartialFrames()) * 598 * 335 / 2);
}

}  // namespace
}  // namespace qi::test
