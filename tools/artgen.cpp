// Rasterises the built-in SVG pictures to PNG at build time, so the game starts without
// spending its first frame on vector rendering. Pictures are drawn at twice their size for
// HiDPI screens, except backdrops that are already larger than the window.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qi_artgen OUTDIR FILE.svg...\n");
    return 2;
  }
  SDL_Init(0);
  IMG_Init(IMG_INIT_PNG);
  const std::string outDir = argv[1];
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    SDL_Surface* natural = IMG_Load(path.c_str());
    if (!natural) {
      std::fprintf(stderr, "qi_artgen: %s: %s\n", path.c_str(), IMG_GetError());
      ++failures;
      continue;
    }
    const int scale = natural->w >= 1000 ? 1 : 2;
    const int w = natural->w * scale, h = natural->h * scale;
    SDL_FreeSurface(natural);
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    SDL_Surface* sized = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    name = name.substr(0, name.rfind('.')) + ".png";
    if (!sized || IMG_SavePNG(sized, (outDir + "/" + name).c_str()) != 0) {
      std::fprintf(stderr, "qi_artgen: cannot write %s: %s\n", name.c_str(), IMG_GetError());
      ++failures;
    }
    if (sized) SDL_FreeSurface(sized);
  }
  IMG_Quit();
  SDL_Quit();
  return failures == 0 ? 0 : 1;
}
