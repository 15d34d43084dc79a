// The floor the browser build is measured against (bench/web.sh): a bare SDL page of the game's
// size, built and linked like the game, cleared and presented on every frame the browser gives it.
#include <SDL.h>
#include <emscripten.h>

#include <cstdio>

namespace {

SDL_Renderer* gRenderer = nullptr;

void Frame() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gRenderer);
  SDL_RenderPresent(gRenderer);
}

}  // namespace

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare page: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Bare page", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 598, 335,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  gRenderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!gRenderer && window) gRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!gRenderer) {
    std::fprintf(stderr, "bare page: %s\n", SDL_GetError());
    return 1;
  }
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}
