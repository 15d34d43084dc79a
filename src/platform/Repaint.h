#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qi {

class TCanvas;
class TControl;

// Every triangle pair is an upright rectangle whose picture is copied texel for pixel: the
// software renderer blits such a quad without sampling, so a clip cuts it exactly.
bool OneToOneQuads(SDL_Texture* texture, const SDL_Vertex* vertices, int count, const int* indices, int indexCount);

// What a canvas drew in one frame, in order: each draw with its texture, the texture's blend and
// scale modes, its clip, vertices and indices, all in physical pixels of the renderer's viewport.
// Replayed in order it paints the same pixels the canvas would have painted directly.
class TDisplayList {
 public:
  struct TCommand {
    SDL_Texture* Texture = nullptr;
    std::uint64_t TextureId = 0;  // unique for the texture's lifetime: its address may be reused
    SDL_BlendMode Blend = SDL_BLENDMODE_BLEND;
    SDL_ScaleMode ScaleMode = SDL_ScaleModeLinear;
    bool Clipped = false;
    SDL_Rect Clip{};
    int FirstVertex = 0, VertexCount = 0;
    int FirstIndex = 0, IndexCount = 0;
    SDL_Rect Bounds{};  // every pixel the draw may touch
    // Cut by a smaller clip it still paints the same pixels inside the clip. Scaled pictures are
    // not: the renderer samples them afresh for the part it draws.
    bool ExactWhenClipped = true;
    // Pixels it surely sets whatever was there before: an opaque picture copied texel for pixel.
    SDL_Rect Covers{};
    std::uint64_t Hash = 0;
  };

  void Clear();
  // One draw as the canvas issues it; clip null when nothing is clipped.
  void Add(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices, int indexCount,
           const SDL_Rect* clip);
  std::size_t Size() const { return FCommands.size(); }
  const TCommand& operator[](std::size_t i) const { return FCommands[i]; }
  // The same draw, pixel for pixel, in both lists.
  static bool Same(const TDisplayList& a, std::size_t i, const TDisplayList& b, std::size_t k);
  // The first draw sets every pixel of r by itself: clearing r first would change nothing.
  bool FirstCovers(const SDL_Rect& r) const;
  // Issues the draws that reach `area` (viewport pixels), each clipped to it too; every draw,
  // clipped only by its own clip, when area is null.
  void Replay(SDL_Renderer* renderer, const SDL_Rect* area) const;

  // A texture's id for the lists: set when the canvas makes it.
  static void Identify(SDL_Texture* texture);

 private:
  std::vector<TCommand> FCommands;
  std::vector<SDL_Vertex> FVertices;
  std::vector<int> FIndices;
};

// The rectangles (viewport pixels, inside `bounds`) where the frame `after` may differ from the
// frame `before`: the bounds of every draw one list has and the other lacks, in order. Draws that
// a clip would change are kept whole inside one rectangle. Empty when the frames are the same.
std::vector<SDL_Rect> Damage(const TDisplayList& before, const TDisplayList& after, const SDL_Rect& bounds);

// Paints frames on a renderer whose picture survives a present: each frame is recorded, compared
// with the one before, and only what differs is cleared and painted again, clipped to it, and
// presented. Everything is painted whenever the picture may not hold the last frame: the first
// frame, a new size or viewport, a renderer that does not keep its picture (accelerated ones
// leave the back buffer undefined after a present), or after InvalidateAll.
class TRepainter {
 public:
  // SDL's software renderer drawing into its window's surface keeps it between presents.
  static bool KeepsPicture(SDL_Renderer* renderer);

  // Off: every frame is painted whole, directly.
  void SetEnabled(bool on);
  bool Enabled() const { return FEnabled; }
  // The next frame paints everything.
  void InvalidateAll() { FValid = false; }

  // Paints one frame of root into the renderer: over black, at `viewport` (output pixels; null for
  // all of it) with black around it. Presents nothing: see Full and Damage.
  void Paint(SDL_Renderer* renderer, TCanvas& canvas, const TControl& root, float blend, const SDL_Rect* viewport);
  // The last frame was painted whole: present all of it.
  bool Full() const { return FFull; }
  // Otherwise what it painted, in output pixels: present these (none when nothing changed).
  const std::vector<SDL_Rect>& Damage() const { return FDamage; }
  // Shows the last frame: all of the picture, or only what changed on the window's surface.
  void Present(SDL_Renderer* renderer, SDL_Window* window) const;

  std::uint64_t FullFrames() const { return FFullFrames; }
  std::uint64_t PartialFrames() const { return FPartialFrames; }

 private:
  bool FEnabled = true;
  bool FValid = false;
  bool FFull = true;
  TDisplayList FLists[2];
  int FLast = 0;  // FLists[FLast] is the frame on screen
  int FOutputW = 0, FOutputH = 0;
  SDL_Rect FViewport{};
  std::vector<SDL_Rect> FDamage;
  std::uint64_t FFullFrames = 0, FPartialFrames = 0;
};

}  // namespace qi
