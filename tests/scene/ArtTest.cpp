#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "scene/Embedded.h"
#include "scene/Scene.h"
#include "support/Pixels.h"

namespace qi {
namespace {

// The pictures are made for one density per run; each test leaves the default (HiDPI) behind.
class ArtDensity : public ::testing::Test {
 protected:
  ~ArtDensity() override { SetArtScale(2); }
};

TEST_F(ArtDensity, PicturesKeepTheirLogicalSizeAtEitherDensity) {
  struct TCase {
    const char* Name;
    int Width, Height;
    float Shown;
    float Screen;
    int ExpectedPixelWidth;
  };
  const TCase cases[] = {
      {"hooded.svg", 204, 272, 1, 1, 204},        // own size on a plain screen
      {"hooded.svg", 204, 272, 1, 2, 408},        // twice on HiDPI
      {"hooded.svg", 204, 272, 1, 1.5f, 408},     // fractional scales round up
      {"title.svg", 509, 87, 1.2f, 1, 1018},      // enlarged on screen: the finer raster
      {"background.svg", 1104, 828, 1, 2, 1104},  // backdrops are large enough as they are
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " on a screen of scale " + std::to_string(c.Screen));
    SetArtScale(c.Screen);
    const TBitmap b = LoadArt(c.Name, c.Width, c.Height, c.Shown);
    EXPECT_EQ(b.PixelWidth(), c.ExpectedPixelWidth);
    EXPECT_EQ(b.Width(), c.Width);
    EXPECT_EQ(b.Height(), c.Height);
  }
}

// What a player sees on a plain screen does not depend on which raster the pictures come from.
TEST_F(ArtDensity, TheMainMenuLooksTheSameWithPicturesMadeForItsDensity) {
  auto paint = [](float density) {
    SetArtScale(density);
    TManualClock clock;
    TScheduler scheduler(clock);
    TGameScene scene(scheduler);
    scene.MainMenuFrame->SetVisible(true);
    return RenderToBitmap(*scene.Root, 598, 335, 1);
  };
  const TBitmap hiDpi = paint(2), plain = paint(1);
  long total = 0;
  int far = 0;
  for (int y = 0; y < 335; ++y)
    for (int x = 0; x < 598; ++x) {
      const std::uint32_t a = hiDpi.PixelAt(x, y), b = plain.PixelAt(x, y);
      const int d = std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
      total += d;
      if (d > 96) ++far;
    }
  EXPECT_LT(static_cast<double>(total) / (598 * 335), 6.0) << "on average";
  EXPECT_LT(far, 598 * 335 / 200) << "only along a few edges";
}

// Pictures are built in at both densities; one that comes out the same at both (the background,
// drawn at one size) is stored once, so the program (and the browser's download) is no larger.
TEST(EmbeddedFiles, AFileWithTheSameBytesAsAnotherIsStoredOnce) {
  const auto one = FindEmbedded("background.png"), other = FindEmbedded("background@1x.png");
  ASSERT_FALSE(one.empty());
  ASSERT_EQ(one.size(), other.size());
  EXPECT_EQ(one.data(), other.data());
  const auto different = FindEmbedded("title@1x.png");
  ASSERT_FALSE(different.empty());
  EXPECT_NE(different.data(), FindEmbedded("title.png").data()) << "different pictures keep their own bytes";
  EXPECT_TRUE(FindEmbedded("no-such-file.png").empty());
}

}  // namespace
}  // namespace qi
