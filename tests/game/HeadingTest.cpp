#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "game/Heading.h"

namespace qi::test {
namespace {

std::int64_t Bits(double x) {
  std::int64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// How many doubles lie between a and b (both finite, same sign or zero).
std::int64_t UlpsApart(double a, double b) {
  const std::int64_t ia = Bits(a) < 0 ? std::numeric_limits<std::int64_t>::min() - Bits(a) : Bits(a);
  const std::int64_t ib = Bits(b) < 0 ? std::numeric_limits<std::int64_t>::min() - Bits(b) : Bits(b);
  return ia > ib ? ia - ib : ib - ia;
}

// The radians the rules have always turned a heading into.
[[maybe_unused]] double GameRadians(float degrees) {
  return static_cast<float>(degrees * std::numbers::pi / 180.0);
}

// Recordings so far were played with glibc's cos and sin: the tables must give their exact bits
// for every whole degree they hold, the headings for the radians that move a sprite and the
// turns for those that rotate a control.
TEST(HeadingTest, TablesGiveGlibcsBitsForEveryWholeDegreeTheyHold) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the tables hold glibc's results; this C library's may differ in the last bit";
#else
  for (int d = kFirstTabledDegrees; d <= kLastTabledDegrees; ++d) {
    const double heading = GameRadians(static_cast<float>(d));
    const THeading h = HeadingOf(static_cast<float>(d));
    EXPECT_EQ(Bits(h.Cos), Bits(std::cos(heading))) << "heading " << d;
    EXPECT_EQ(Bits(h.Sin), Bits(std::sin(heading))) << "heading " << d;
    const double turn = static_cast<float>(d) * std::numbers::pi / 180.0;
    const TCosSin t = CosSinOfTurn(static_cast<float>(d));
    EXPECT_EQ(Bits(t.Cos), Bits(std::cos(turn))) << "turn " << d;
    EXPECT_EQ(Bits(t.Sin), Bits(std::sin(turn))) << "turn " << d;
  }
#endif
}

// The polynomial against the correctly rounded cos and sin of each double (worked out to 100
// places): within one ulp.
TEST(HeadingTest, PolynomialMeetsKnownValues) {
  struct Case {
    double radians, cos, sin;
  } cases[] = {
      {0.0, 1.0, 0.0},
      {0.5, 0x1.c1528065b7d50p-1, 0x1.eaee8744b05f0p-2},
      {1.0, 0x1.14a280fb5068cp-1, 0x1.aed548f090ceep-1},
      {std::numbers::pi / 6, 0x1.bb67ae8584cabp-1, 0x1.fffffffffffffp-2},
      {std::numbers::pi / 4, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
      {std::numbers::pi / 2, 0x1.1a62633145c07p-54, 1.0},
      {2.0, -0x1.aa22657537205p-2, 0x1.d18f6ead1b446p-1},
      {-2.5, -0x1.9a2f7ef858b7dp-1, -0x1.326af0dcfcab1p-1},
      {std::numbers::pi, -1.0, 0x1.1a62633145c07p-53},
      {4.0, -0x1.4eaa606db24c1p-1, -0x1.837b9dddc1eaep-1},
      {10.0, -0x1.ad9ac890c6b1fp-1, -0x1.1689ef5f34f52p-1},
      {100.0, 0x1.b981dbf665fdfp-1, -0x1.03425b78c4db8p-1},
      {-1000.0, 0x1.1ff026793f1bbp-1, -0x1.a75cc150a206bp-1},
      {123456.0, -0x1.583708e3f768bp-1, -0x1.7b066ed06d1ddp-1},
  };
  for (const Case& c : cases) {
    const THeading h = CosSinOfRadians(c.radians);
    EXPECT_LE(UlpsApart(h.Cos, c.cos), 1) << "cos " << c.radians << " gave " << h.Cos;
    EXPECT_LE(UlpsApart(h.Sin, c.sin), 1) << "sin " << c.radians << " gave " << h.Sin;
  }
}

// A heading the table does not hold (not a whole degree, or past either end) takes the polynomial,
// which stays within an ulp of glibc's answer (other C libraries stray further near multiples of pi,
// mingw-w64's by hundreds of ulps); what is no number gives none.
TEST(HeadingTest, HeadingsOutsideTheTableComeFromThePolynomial) {
#if defined(__GLIBC__)
  for (const float d : {-91.0f, -180.0f, 360.0f, 725.0f, 45.5f, 0.25f, -0.75f, 359.5f, 123456.0f}) {
    const double r = GameRadians(d);
    const THeading h = HeadingOf(d);
    EXPECT_LE(UlpsApart(h.Cos, std::cos(r)), 1) << "heading " << d << ": " << h.Cos << " vs " << std::cos(r);
    EXPECT_LE(UlpsApart(h.Sin, std::sin(r)), 1) << "heading " << d << ": " << h.Sin << " vs " << std::sin(r);
    const double turn = d * std::numbers::pi / 180.0;
    const TCosSin t = CosSinOfTurn(d);
    EXPECT_LE(UlpsApart(t.Cos, std::cos(turn)), 1)
        << "turn " << d << ": " << t.Cos << " vs " << std::cos(turn);
    EXPECT_LE(UlpsApart(t.Sin, std::sin(turn)), 1)
        << "turn " << d << ": " << t.Sin << " vs " << std::sin(turn);
  }
#endif
  for (const float d : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const THeading h = HeadingOf(d);
    EXPECT_TRUE(std::isnan(h.Cos) && std::isnan(h.Sin)) << d;
    const TCosSin t = CosSinOfTurn(d);
    EXPECT_TRUE(std::isnan(t.Cos) && std::isnan(t.Sin)) << d;
  }
}

}  // namespace
}  // namespace qi::test
