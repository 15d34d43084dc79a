// Builds the default level packs and menu sounds from the sources in levels/.
//   qi_levelgen pack SRC OUT   pictures, effects and music of one level pack
//   qi_levelgen menu SRC OUT   the menu music and the fallback effects
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "Mix.h"
#include "Picture.h"
#include "Recipe.h"
#include "Score.h"

namespace {

using namespace qi::levelgen;

// Only pack mode walks this table. rasterise throws on a missing source or a wrong size, so a new
// row needs a matching SVG in each pack that is built. Only the background drops its alpha
// channel.
const PictureTarget kPictures[] = {
    {"AlienBug1", 150, 100, false}, {"AlienBug2", 150, 100, false},  {"AlienBug3", 150, 100, false},
    {"5000", 64, 64, false},        {"background", 1104, 828, true},
};

// The whole set is rendered before the first file is written, so a bad recipe throws while the old
// effect files are still untouched. The path goes along so that errors can name it.
void writeEffects(const std::string& src, const std::string& outDir) {
  std::string file = src + "/sounds.txt";
  EffectSet set = renderEffects(readText(file), file);
  for (const auto& [name, samples] : set.sounds)
    writeFile(outDir + "/" + name + ".wav", encodeWav(samples, 1, kSampleRate));
}

std::vector<float> renderTune(const std::string& src) {
  std::string file = src + "/music.txt";
  Score score = parseScore(readText(file), file);
  std::vector<float> music = renderScore(score);
  std::printf("  %s: %.1f s, RMS %.1f dBFS, peak %.1f dBFS\n", file.c_str(), score.seconds(), rmsDb(music),
              peakDb(music));
  return music;
}

// Returns 2 for an unknown mode, like the usage error in main; real failures arrive there as
// exceptions. Pictures are written first, so a later fault in the sounds leaves new pictures in
// place.
int run(const std::string& mode, const std::string& src, const std::string& out) {
  if (mode == "pack") {
    for (const PictureTarget& p : kPictures)
      rasterise(src + "/" + p.name + ".svg", out + "/" + p.name + ".png", p);
    writeEffects(src, out + "/Audio");
    writeFile(out + "/Audio/music.mp3", encodeMp3(renderTune(src), 2, kSampleRate, 160));
  } else if (mode == "menu") {
    writeEffects(src, out);
    writeFile(out + "/music.wav", encodeWav(renderTune(src), 2, kSampleRate));
  } else {
    std::fprintf(stderr, "qi_levelgen: unknown mode '%s'\n", mode.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qi_levelgen pack|menu SOURCE_DIR OUTPUT_DIR\n");
    return 2;
  }
  // No SDL subsystem is needed, hence the 0. IMG_Init returns a mask of the formats that are
  // ready, so the PNG bit is tested rather than the whole value.
  if (SDL_Init(0) != 0 || (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    std::fprintf(stderr, "qi_levelgen: SDL did not start: %s\n", SDL_GetError());
    return 1;
  }
  auto begin = std::chrono::steady_clock::now();
  // Stays 1 when run throws, so the process reports failure without setting it in the handler.
  int status = 1;
  try {
    status = run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qi_levelgen: %s\n", e.what());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (status == 0) std::printf("  %s done in %.2f s\n", argv[3], seconds);
  IMG_Quit();
  SDL_Quit();
  return status;
}
