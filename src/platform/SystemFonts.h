#pragma once

// The system's own fonts, for letters the game's embedded fonts do not have (Chinese, Japanese and
// Korean names, say). Each system finds them its own way, in its folder under src/platform; the
// text engine asks once, when it first meets a letter its font lacks.

#include <cstdint>
#include <string>
#include <vector>

namespace qi {

// A font file on disk (UTF-8 path) and the face in it: a collection (.ttc) holds several.
// BoldPath names the same family's bold face where the system has one; empty, the text engine
// makes the regular face bold itself.
struct TFallbackFont {
  std::string Path;
  int Index = 0;
  std::string BoldPath;
  int BoldIndex = 0;
  bool operator==(const TFallbackFont&) const = default;
};

// Fonts to try, best first, for `missing` and for the Chinese, Japanese and Korean scripts;
// empty where the system has none to give (a web page reaches no system fonts).
std::vector<TFallbackFont> SystemFallbackFonts(char32_t missing);

#ifdef _WIN32
// Windows' choice from the fonts in `folder` (the system's Fonts folder in SystemFallbackFonts)
// for a user whose interface is in `language` (a LANGID): the fonts of that language first.
std::vector<TFallbackFont> FallbackFontsIn(const std::string& folder, std::uint16_t language);
#endif

}  // namespace qi
