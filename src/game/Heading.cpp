/*
 * Looks up a heading's cosine and sine in a table, or computes them from radians when the degrees
 * have no entry.
 */
#include "game/Heading.h"

#include <iterator>
#include <numbers>

#include "scene/Rules.h"

namespace qi {

namespace {

static_assert(kFirstTabledDegrees <= -90 && kLastTabledDegrees >= kBonusHeadingRangeDeg - 1,
              "the table must hold every heading the rules give");

constexpr THeading kTable[] = {
#include "game/HeadingTable.inc"
};
// Both ends count, hence the + 1: -90 to 0 alone takes 91 entries.
static_assert(std::size(kTable) == kLastTabledDegrees - kFirstTabledDegrees + 1);

}  // namespace

// The radians are worked out in double and rounded to float once.
THeading HeadingOf(float degrees) {
  int index;
  if (TabledDegrees(degrees, index)) return kTable[index];
  return CosSinOfRadians(static_cast<float>(degrees * std::numbers::pi / 180.0));
}

}  // namespace qi
