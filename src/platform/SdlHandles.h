#pragma once

// One owning handle for every kind of SDL object the game holds: each frees itself with the
// library's own function, so no early return or exception can leak one, and teardown order is
// the order of declaration.

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>

namespace qi {

template <class T, void (*Free)(T*)>
struct TSdlFree {
  void operator()(T* handle) const noexcept {
    if (handle) Free(handle);
  }
};

template <class T, void (*Free)(T*)>
using TSdlHandle = std::unique_ptr<T, TSdlFree<T, Free>>;

using TWindowHandle = TSdlHandle<SDL_Window, SDL_DestroyWindow>;
using TRendererHandle = TSdlHandle<SDL_Renderer, SDL_DestroyRenderer>;
using TTextureHandle = TSdlHandle<SDL_Texture, SDL_DestroyTexture>;
using TSurfaceHandle = TSdlHandle<SDL_Surface, SDL_FreeSurface>;
using TFontHandle = TSdlHandle<TTF_Font, TTF_CloseFont>;
using TChunkHandle = TSdlHandle<Mix_Chunk, Mix_FreeChunk>;
using TMusicHandle = TSdlHandle<Mix_Music, Mix_FreeMusic>;

// Holds a surface's pixels locked for direct access while it lives.
class TSurfaceLock {
 public:
  explicit TSurfaceLock(SDL_Surface* surface)
      : FSurface(surface && SDL_LockSurface(surface) == 0 ? surface : nullptr) {}
  ~TSurfaceLock() {
    if (FSurface) SDL_UnlockSurface(FSurface);
  }
  TSurfaceLock(const TSurfaceLock&) = delete;
  TSurfaceLock& operator=(const TSurfaceLock&) = delete;

  // False when the surface could not be locked; its pixels must not be touched then.
  bool Locked() const { return FSurface != nullptr; }

 private:
  SDL_Surface* FSurface;
};

}  // namespace qi
