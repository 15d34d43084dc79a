#pragma once

// The text engine behind the canvas: fonts by face and pixel size, line layout with word
// wrapping, and caches keyed by text. Only the platform layer's painting uses it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/SdlHandles.h"
#include "platform/Style.h"
#include "platform/SystemFonts.h"

namespace qi::text {

TFace FaceOf(const TTextSettings& s);
// FontSize is the em in logical pixels; SDL_ttf's point size at its 72 dpi is the em in pixels.
int PixelSize(float fontSize, float scale);
// The face at this pixel size, opened once and cached; null when SDL_ttf or the font is unavailable.
TTF_Font* Font(TFace face, int px);

// A face at a pixel size as text is laid out and drawn in it: the letters its font lacks come
// from the system's fallback fonts at the same size, bold where the face is.
struct TTextFont {
  TTF_Font* Font = nullptr;
  int Px = 0;
  bool Bold = false;
};
// Font is null when the face cannot be opened.
TTextFont FontAt(TFace face, int px);

// Where the fallback fonts come from: the system's (SystemFallbackFonts) unless replaced here.
// Called once, with the first letter met that the game's fonts lack. Setting it (null restores
// the system's) forgets the fonts found so far.
using TFallbackLookup = std::function<std::vector<TFallbackFont>(char32_t missing)>;
void SetFallbackLookup(TFallbackLookup lookup);

struct TTextLayout {
  std::vector<std::string> Lines;
  std::vector<int> Widths;
  std::vector<bool> Rtl;  // each line's paragraph reads right to left
  int Width = 0;
  int Height = 0;
  int LineSkip = 0;
};

TTextLayout LayoutText(const TTextFont& font, std::string_view text, int wrapPx);
TSurfaceHandle RenderLayout(const TTextFont& font, const TTextLayout& l, TTextAlign align);

// Draws right-to-left text as where SDL_ttf cannot shape it: reordered and joined here, drawn
// left to right. For tests of that path; clears the measures (canvases keep their textures).
void SetPlainShaping(bool on);

// Text size and caret offset in logical pixels at this output scale.
TSizeF MeasureAt(const std::string& text, const TTextSettings& s, float maxWidth, float scale);
float TextOffsetAt(const std::string& text, int codePoint, const TTextSettings& s, float scale);

// ---------------------------------------------------------------- text-keyed caches

struct TTextKeyView {
  std::string_view Text;
  int Px = 0;
  int WrapPx = 0;
  std::uint8_t Face = 0;
  std::uint8_t Align = 0;
};

struct TTextKey {
  std::string Text;
  int Px = 0;
  int WrapPx = 0;
  std::uint8_t Face = 0;
  std::uint8_t Align = 0;
  explicit TTextKey(const TTextKeyView& v)
      : Text(v.Text), Px(v.Px), WrapPx(v.WrapPx), Face(v.Face), Align(v.Align) {}
  operator TTextKeyView() const { return {Text, Px, WrapPx, Face, Align}; }
};

struct TTextKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TTextKeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.Text);
    const std::size_t extra = (static_cast<std::size_t>(k.Px) << 20) ^
                              (static_cast<std::size_t>(k.WrapPx) << 4) ^
                              (static_cast<std::size_t>(k.Face) << 2) ^ k.Align;
    return h ^ (extra + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
};

struct TTextKeyEq {
  using is_transparent = void;
  bool operator()(const TTextKeyView& a, const TTextKeyView& b) const {
    return a.Px == b.Px && a.WrapPx == b.WrapPx && a.Face == b.Face && a.Align == b.Align && a.Text == b.Text;
  }
};

// Looked up by a view of the text so that a hit allocates nothing.
template <class V>
class TTextCache {
 public:
  V* Find(const TTextKeyView& k, std::uint64_t stamp) {
    auto it = FMap.find(k);
    if (it == FMap.end()) return nullptr;
    it->second.Used = stamp;
    return &it->second.Value;
  }

  template <class Drop>
  V& Insert(const TTextKeyView& k, V value, std::uint64_t stamp, std::size_t limit, Drop drop) {
    while (!FMap.empty() && FMap.size() >= limit) {
      auto oldest = FMap.begin();
      for (auto it = FMap.begin(); it != FMap.end(); ++it)
        if (it->second.Used < oldest->second.Used) oldest = it;
      drop(oldest->second.Value);
      FMap.erase(oldest);
    }
    return FMap.emplace(TTextKey(k), TSlot{std::move(value), stamp}).first->second.Value;
  }

  template <class Drop>
  void DropUnusedSince(std::uint64_t stamp, Drop drop) {
    for (auto it = FMap.begin(); it != FMap.end();) {
      if (it->second.Used < stamp) {
        drop(it->second.Value);
        it = FMap.erase(it);
      } else {
        ++it;
      }
    }
  }

  template <class Drop>
  void Clear(Drop drop) {
    for (auto& [k, slot] : FMap) drop(slot.Value);
    FMap.clear();
  }

  std::size_t Size() const { return FMap.size(); }

 private:
  struct TSlot {
    V Value;
    std::uint64_t Used;
  };
  std::unordered_map<TTextKey, TSlot, TTextKeyHash, TTextKeyEq> FMap;
};

}  // namespace qi::text
