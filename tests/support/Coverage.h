#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qi {

// How much of a pixel of a drawn text surface is covered (its alpha); 0 outside the surface.
inline int AlphaAt(SDL_Surface* s, int x, int y) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  const auto* row = reinterpret_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
  std::uint32_t p = 0;
  std::memcpy(&p, row + x * 4, 4);
  Uint8 r, g, b, a;
  SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
  return a;
}

// Pixels whose coverage differs noticeably, over the larger of the two pictures.
inline int Mismatches(SDL_Surface* a, SDL_Surface* b) {
  int count = 0;
  for (int y = 0; y < std::max(a->h, b->h); ++y)
    for (int x = 0; x < std::max(a->w, b->w); ++x)
      if (std::abs(AlphaAt(a, x, y) - AlphaAt(b, x, y)) > 64) ++count;
  return count;
}

}  // namespace qi
