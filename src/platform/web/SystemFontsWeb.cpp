// A web page reaches none of the system's fonts (the browser draws its own text, not ours), so
// letters the game's fonts lack show as boxes there.

#include "platform/SystemFonts.h"

namespace qi {

std::vector<TFallbackFont> SystemFallbackFonts(char32_t) {
  return {};
}

}  // namespace qi
