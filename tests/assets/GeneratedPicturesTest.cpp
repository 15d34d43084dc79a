// The pictures the build generates for each default level pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Pictures.h"
#include "support/BuildPaths.h"

namespace qi::test {
namespace {

// Checks the generated pictures of packs 1 to 3: the alien sheets, the background and the "5000"
// bonus badge. Each test builds a path with packFile and decodes it through loadPicture, which
// reports failure as an empty picture of width 0, so size or emptiness assertions have to come
// before pixel access. The alien tests cut the sheet into six 50 by 50 cells and judge coverage,
// edges and motion between cells. The last test sets the same picture from different packs side by
// side and asks for a visible difference in mean colour.
const std::vector<int> kPacks = {1, 2, 3};
const std::vector<std::string> kAliens = {"AlienBug1", "AlienBug2", "AlienBug3"};

std::string packFile(int pack, const std::string& name) {
  return std::string(RuntimeDir()) + "/Levels/" + std::to_string(pack) + "/" + name + ".png";
}

struct Frame {
  // Borrowed, not owned: the picture has to outlive the frame.
  const Picture* sheet;
  int index;
  // Cells run left to right, then down, three to a row. Index 4 gives x0 = 50 * 1 = 50 and y0 = 50
  // * 1 = 50, the middle cell of the lower row.
  int x0() const { return 50 * (index % 3); }
  int y0() const { return 50 * (index / 3); }
  // Coordinates are local to the cell, 0..49. Nothing checks them, so x = 50 would read the next
  // cell.
  const Rgba& at(int x, int y) const { return sheet->at(x0() + x, y0() + y); }
};

// Share of the cell's 2500 pixels with alpha above 128; softer edge pixels count as empty.
double coverage(const Frame& f) {
  int visible = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) visible += f.at(x, y).a > 128 ? 1 : 0;
  return visible / 2500.0;
}

// Mean per-pixel change between two frames (colour and alpha, 0..1).
double difference(const Frame& a, const Frame& b) {
  double sum = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      const Rgba& p = a.at(x, y);
      const Rgba& q = b.at(x, y);
      // Colour is multiplied by alpha so that colours stored under transparent pixels do not count
      // as motion. Each product reaches at most 255 * 255 in three channels, so opaque white
      // against full transparency gives exactly 1.
      sum += (std::abs(p.r * p.a - q.r * q.a) + std::abs(p.g * p.a - q.g * q.a) +
              std::abs(p.b * p.a - q.b * q.a)) /
             (3.0 * 255.0 * 255.0);
    }
  }
  return sum / 2500.0;
}

struct MeanColour {
  double r = 0, g = 0, b = 0;
};

// Average colour weighted by alpha, so a transparent surround does not pull the result towards its
// hidden colour.
MeanColour meanColour(const Picture& pic) {
  MeanColour m;
  double weight = 0;
  for (const Rgba& p : pic.pixels) {
    double w = p.a / 255.0;
    m.r += p.r * w;
    m.g += p.g * w;
    m.b += p.b * w;
    weight += w;
  }
  // An empty or fully transparent picture has no weight; it stays black instead of dividing by
  // zero.
  if (weight > 0) {
    m.r /= weight;
    m.g /= weight;
    m.b /= weight;
  }
  return m;
}

// Straight-line distance in 0..255 channel units; black to white is about 442.
double distance(const MeanColour& a, const MeanColour& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

class AlienSheet : public testing::TestWithParam<std::tuple<int, std::string>> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can read frames 0..5 of
  // a 150 by 100 sheet without checking bounds again.
  void SetUp() override {
    sheet_ = loadPicture(packFile(std::get<0>(GetParam()), std::get<1>(GetParam())));
    ASSERT_EQ(sheet_.width, 150) << "missing or wrong size: "
                                 << packFile(std::get<0>(GetParam()), std::get<1>(GetParam()));
    ASSERT_EQ(sheet_.height, 100);
    ASSERT_TRUE(sheet_.hasAlphaChannel) << "sprites need a transparent surround";
  }
  Frame frame(int k) const { return Frame{&sheet_, k}; }
  Picture sheet_;
};

TEST_P(AlienSheet, EveryFrameShowsTheAlien) {
  for (int k = 0; k < 6; ++k) {
    double c = coverage(frame(k));
    // The limits mean more than 375 and fewer than 2125 visible pixels.
    EXPECT_GT(c, 0.15) << "frame " << k << " is nearly empty";
    EXPECT_LT(c, 0.85) << "frame " << k << " has no transparent surround";
  }
}

TEST_P(AlienSheet, StaysInsideItsCell) {
  // Anything on a cell's edge would bleed into the neighbouring frame when the game cuts the sheet.
  for (int k = 0; k < 6; ++k) {
    Frame f = frame(k);
    int maxAlpha = 0;
    // One pass walks all four borders: top, bottom, left and right. Corners are visited twice,
    // which does not matter for a maximum.
    for (int i = 0; i < 50; ++i) {
      maxAlpha = std::max({maxAlpha, static_cast<int>(f.at(i, 0).a), static_cast<int>(f.at(i, 49).a),
                           static_cast<int>(f.at(0, i).a), static_cast<int>(f.at(49, i).a)});
    }
    EXPECT_LT(maxAlpha, 64) << "frame " << k << " touches its cell edge";
  }
}

TEST_P(AlienSheet, LoopsSmoothly) {
  // Each step of the loop moves something, and the step from the last frame back to the first
  // is no bigger a jump than the others.
  std::vector<double> steps;
  // steps[k] is the change from frame k to the next one; the modulo makes steps[5] the jump from
  // frame 5 back to frame 0.
  for (int k = 0; k < 6; ++k) steps.push_back(difference(frame(k), frame((k + 1) % 6)));
  // Leaving out the last element keeps the wrap-around step out of the range it is measured
  // against.
  double largestInside = *std::max_element(steps.begin(), steps.end() - 1);
  double smallestInside = *std::min_element(steps.begin(), steps.end() - 1);
  for (int k = 0; k < 6; ++k)
    EXPECT_GT(steps[k], 0.002) << "frames " << k << " and " << (k + 1) % 6 << " are the same";
  // If the inner steps run from 0.01 to 0.02, the closing step has to lie between 0.005 and 0.04.
  EXPECT_LT(steps[5], 2.0 * largestInside) << "the loop jumps from frame 5 back to frame 0";
  EXPECT_GT(steps[5], 0.5 * smallestInside) << "frame 5 repeats frame 0, so the loop stutters";
}

INSTANTIATE_TEST_SUITE_P(Packs, AlienSheet,
                         testing::Combine(testing::ValuesIn(kPacks), testing::ValuesIn(kAliens)),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique: Level2_AlienBug3.
                           return "Level" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param);
                         });

class PackPictures : public testing::TestWithParam<int> {};

TEST_P(PackPictures, BackgroundIsOpaqueAndCalm) {
  Picture bg = loadPicture(packFile(GetParam(), "background"));
  ASSERT_EQ(bg.width, 1104);
  ASSERT_EQ(bg.height, 828);
  std::vector<double> lum;
  for (const Rgba& p : bg.pixels) {
    // ASSERT rather than EXPECT, so a translucent background fails once and not for each of its
    // 914112 pixels.
    ASSERT_EQ(p.a, 255) << "the background must be opaque";
    lum.push_back(p.luminance());
  }
  std::sort(lum.begin(), lum.end());
  // Sorting makes percentiles plain index lookups. The size assertions above guarantee that the
  // list is not empty.
  double median = lum[lum.size() / 2];
  double p95 = lum[lum.size() * 95 / 100];
  // Dark and even, so light sprites with dark outlines read anywhere on it; yet not one flat colour.
  EXPECT_LT(median, 0.2);
  EXPECT_LT(p95, 0.4);
  // The spread runs from the 1st to the 99th percentile, so a few stray bright or dark pixels
  // cannot pass for texture.
  EXPECT_GT(lum[lum.size() * 99 / 100] - lum[lum.size() / 100], 0.03) << "the background is a flat fill";
}

TEST_P(PackPictures, BonusShowsLightDigitsOnItsFace) {
  Picture bonus = loadPicture(packFile(GetParam(), "5000"));
  ASSERT_EQ(bonus.width, 64);
  ASSERT_EQ(bonus.height, 64);
  // The number runs across the middle band: white strokes with a dark outline around them.
  int light = 0, dark = 0, band = 0;
  // The band is 18 rows by 52 columns, 936 pixels, so more than 117 have to be light and more than
  // 93 dark.
  for (int y = 24; y < 42; ++y) {
    for (int x = 6; x < 58; ++x) {
      const Rgba& p = bonus.at(x, y);
      ++band;
      // Luminance ignores alpha, so the alpha test is needed to keep colours hidden in transparent
      // pixels out of both counts.
      if (p.a > 200 && p.luminance() > 0.85) ++light;
      if (p.a > 200 && p.luminance() < 0.12) ++dark;
    }
  }
  EXPECT_GT(light, band / 8) << "no light digits";
  EXPECT_GT(dark, band / 10) << "digits have no dark outline to stand out";
  EXPECT_EQ(bonus.at(0, 0).a, 0) << "the badge should have a transparent surround";
}

INSTANTIATE_TEST_SUITE_P(Packs, PackPictures, testing::ValuesIn(kPacks),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST(PackLooks, EachLevelHasItsOwnColours) {
  for (const std::string& name : {std::string("background"), std::string("AlienBug1"),
                                  std::string("AlienBug2"), std::string("AlienBug3"), std::string("5000")}) {
    std::vector<MeanColour> colours;
    for (int pack : kPacks) {
      Picture pic = loadPicture(packFile(pack, name));
      // An empty picture would average to black and could look like a distinct colour, so it has
      // to stop the test here.
      ASSERT_FALSE(pic.pixels.empty()) << packFile(pack, name);
      // Pushed in kPacks order, so colours[i] belongs to kPacks[i] in the failure message.
      colours.push_back(meanColour(pic));
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // Starting at i + 1 compares each pair once: packs 1-2, 1-3 and 2-3.
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        EXPECT_GT(distance(colours[i], colours[j]), 12.0)
            << name << " of level " << kPacks[i] << " and level " << kPacks[j] << " look alike";
      }
    }
  }
}

}  // namespace
}  // namespace qi::test
