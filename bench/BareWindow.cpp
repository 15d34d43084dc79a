// The floor the game is measured against: a bare SDL window of the game's size with the default
// renderer, cleared and presented 60 times a second (or as often as the first argument says)
// until it is closed. With a second argument it also plays that music file over and over through
// SDL_mixer, opened as the game opens it, so that it carries a sound thread as the game does.
// bench/compare_bare.sh and bench/frames.sh run it beside the game.
//   bench_BareWindow [RATE] [MUSIC]
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The sound device as the game opens it (rate, format, channels, buffer), and the music looped.
Mix_Music* PlayMusic(const char* path) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "bare window: no sound device: %s\n", SDL_GetError());
    return nullptr;
  }
  Mix_Music* music = Mix_LoadMUS(path);
  if (!music || Mix_PlayMusic(music, -1) != 0) {
    std::fprintf(stderr, "bare window: cannot play %s: %s\n", path, Mix_GetError());
    if (music) Mix_FreeMusic(music);
    Mix_CloseAudio();
    return nullptr;
  }
  return music;
}

}  // namespace

int main(int argc, char** argv) {
  const double hz = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (!(hz > 0 && hz <= 1000)) {
    std::fprintf(stderr, "bare window: the rate must be between 0 and 1000 frames a second\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  Mix_Music* music = nullptr;
  if (argc > 2 && !(music = PlayMusic(argv[2]))) {
    // Measured without its sound thread, the window would be no fair floor: better no figure.
    SDL_Quit();
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 598, 335, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
    if (music) {
      Mix_FreeMusic(music);
      Mix_CloseAudio();
    }
    SDL_Quit();
    return 1;
  }
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const auto period = static_cast<Uint64>(static_cast<double>(frequency) / hz);
  Uint64 next = SDL_GetPerformanceCounter();
  for (bool running = true; running;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    next += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (next > now)
      SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    else
      next = now;  // late: do not try to catch up
  }
  if (music) {
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    Mix_CloseAudio();
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
