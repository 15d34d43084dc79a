/*
 * Paints levels 1 to 3 in play and checks that they do not look alike. The fixture builds the form
 * on the runtime folder, so the level packs there are used, and skips when none are found. The one
 * test goes from level to level by completing each, gathering a mean backdrop colour and a sheet
 * address on the way, and compares every pair once the walk is over.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "platform/Canvas.h"
#include "support/BuildPaths.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// The default level packs beside the executable, each painted in play.
class LevelPacks : public GameFixture {
 protected:
  void SetUp() override {
    const std::string runtime = std::string(RuntimeDir()) + "/";
    if (!std::filesystem::is_directory(runtime + "Levels/1"))
      GTEST_SKIP() << "the level packs were not generated";
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), runtime});
    Form->FormCreate();
  }

  // Averages each channel over the rectangle, with its edges cut to whole pixels and its right and
  // bottom edges left out. The rectangle must cover at least one pixel, as the count is the
  // divisor.
  static std::array<double, 3> MeanColour(const TBitmap& b, TRectF r) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y)
      for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x, ++n) {
        const std::uint32_t p = b.PixelAt(x, y);
        sum[0] += (p >> 16) & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += p & 0xFF;
      }
    for (double& v : sum) v /= n;
    return sum;
  }
};

TEST_F(LevelPacks, EachLevelHasItsOwnLook) {
  ASSERT_EQ(Form->LevelPaths, 3);
  StartGame();
  std::vector<std::array<double, 3>> backdrops;
  std::vector<const TPixelData*> sheets;
  for (int level = 1; level <= 3; ++level) {
    ASSERT_EQ(Form->CurrentStage, stPlaying);
    EXPECT_EQ(Form->AnimateEnemy1->AnimationBitmap.Width(), 150);
    EXPECT_EQ(Form->AnimateEnemy1->AnimationBitmap.Height(), 100);
    EXPECT_EQ(Form->MusicPlayer().FileName(),
              std::string(RuntimeDir()) + "/Levels/" + std::to_string(level) + "/Audio/music.mp3");
    // Only the address is kept. It is compared with the others later and never read through.
    sheets.push_back(Form->AnimateEnemy1->AnimationBitmap.Data());
    const TBitmap shot = RenderToBitmap(*Form->Root, 598, 335);
    const auto dir = std::filesystem::path(RuntimeDir()) / "screenshots";
    std::filesystem::create_directories(dir);
    SavePng(shot, (dir / ("level-" + std::to_string(level) + ".png")).string());
    // The empty band between the formation and the walls shows the level's backdrop.
    backdrops.push_back(MeanColour(shot, {120, 205, 480, 240}));
    Form->CompleteLevel();
    Form->LevelCompleteFrameContinueBTNClick(nullptr);
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      // This is the straight-line distance between two mean colours: channels apart by 6, 6 and 0
      // give about 8.5 and pass, while 5, 5 and 3 give about 7.7 and fail.
      const double d = std::hypot(backdrops[a][0] - backdrops[b][0], backdrops[a][1] - backdrops[b][1],
                                  backdrops[a][2] - backdrops[b][2]);
      EXPECT_GT(d, 8.0) << "levels " << a + 1 << " and " << b + 1 << " look alike";
      EXPECT_NE(sheets[a], sheets[b]);
    }
}

}  // namespace
}  // namespace qi::test
