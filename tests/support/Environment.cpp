// Every test binary runs headless and draws text in the game's fonts, whether ctest, a script or a developer starts it: SDL's dummy
// video and audio drivers unless the caller chose others.

#include <cstdlib>

#include "scene/Scene.h"

namespace {

const bool kHeadless = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  qi::UseBuiltInFonts();  // text is measured and painted in the game's own fonts
  return true;
}();

}  // namespace
