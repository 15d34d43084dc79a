// Rasterises the built-in SVG pictures to PNG at build time, so the game starts without
// spending its first frame on vector rendering. Pictures are drawn at twice their size for
// HiDPI screens, except backdrops that are already larger than the window, and once more at their
// own size ("@1x") for screens that are not HiDPI.
// With --icon it draws one picture square at the given size instead (the desktop icons).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// The picture drawn at the given size, or nothing when the file cannot be read.
SurfacePtr Draw(const char* svg, int w, int h) {
  SDL_RWops* rw = SDL_RWFromFile(svg, "rb");
  SurfacePtr sized(rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr, SDL_FreeSurface);
  if (rw) SDL_RWclose(rw);
  return sized;
}

int DrawIcon(int size, const char* out, const char* svg) {
  const SurfacePtr sized = Draw(svg, size, size);
  const bool ok = sized && sized->w == size && sized->h == size && IMG_SavePNG(sized.get(), out) == 0;
  if (!ok) std::fprintf(stderr, "qi_artgen: cannot draw %s at %d px: %s\n", svg, size, IMG_GetError());
  return ok ? 0 : 1;
}

bool Write(const std::string& svg, int w, int h, const std::string& png) {
  const SurfacePtr sized = Draw(svg.c_str(), w, h);
  const bool ok = sized && IMG_SavePNG(sized.get(), png.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "qi_artgen: cannot write %s: %s\n", png.c_str(), IMG_GetError());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc == 5 && std::string(argv[1]) == "--icon";
  if (argc < 3 || (!icon && std::string(argv[1]) == "--icon")) {
    std::fprintf(stderr,
                 "usage: qi_artgen OUTDIR FILE.svg...\n       qi_artgen --icon SIZE OUT.png FILE.svg\n");
    return 2;
  }
  SDL_Init(0);
  IMG_Init(IMG_INIT_PNG);
  if (icon) {
    const int result = DrawIcon(std::atoi(argv[2]), argv[3], argv[4]);
    IMG_Quit();
    SDL_Quit();
    return result;
  }
  const std::string outDir = argv[1];
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    const SurfacePtr natural(IMG_Load(path.c_str()), SDL_FreeSurface);
    if (!natural) {
      std::fprintf(stderr, "qi_artgen: %s: %s\n", path.c_str(), IMG_GetError());
      ++failures;
      continue;
    }
    const int nw = natural->w, nh = natural->h;
    std::string stem = path.substr(path.find_last_of("/\\") + 1);
    stem = stem.substr(0, stem.rfind('.'));
    const int scale = nw >= 1000 ? 1 : 2;
    if (!Write(path, nw * scale, nh * scale, outDir + "/" + stem + ".png")) ++failures;
    if (!Write(path, nw, nh, outDir + "/" + stem + "@1x.png")) ++failures;
  }
  IMG_Quit();
  SDL_Quit();
  return failures == 0 ? 0 : 1;
}
