/*
 * Splits UTF-8 text of mixed direction into runs in the order they appear from left to right on
 * screen, and rewrites a right-to-left run as already shaped characters in visual order. Text is
 * first decoded to code points, because FriBidi works on those, while a table of byte offsets
 * turns its answers back into byte ranges of the original string. Text with nothing right-to-left
 * takes short cuts past the FriBidi analysis. The paragraph's direction is settled separately and
 * handed in when a line is split, so a wrapped line need not guess it from its own letters. The
 * functions keep no state between calls.
 */
#include "platform/Bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

#include "platform/Utf8.h"

namespace qi::bidi {

namespace {

constexpr const char* kAnyScript = "Zzzz";

// Code point i covers the bytes from Offsets[i] up to Offsets[i + 1], so Offsets has one entry
// more than Chars.
struct TDecoded {
  std::vector<FriBidiChar> Chars;
  std::vector<std::size_t> Offsets;  // the first byte of each code point, then the text's end
};

// A malformed byte reads as U+FFFD on its own, as the font renderer reads it.
TDecoded Decode(std::string_view s) {
  TDecoded d;
  d.Chars.reserve(s.size());
  d.Offsets.reserve(s.size() + 1);
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    FriBidiChar c = lead;
    if (length > 1) {
      // A sequence cut off by the end of the text counts as malformed, so the loop below never
      // reads past it.
      if (i + length > s.size()) length = 0;
      // Keeps the payload bits of the lead byte: D7 90 gives 0x17, then 0x17 << 6 | 0x10 = 0x5D0.
      if (length) c = lead & (0x7Fu >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        c = (c << 6) | (next & 0x3Fu);
      }
    }
    if (length == 0) {
      // Only the lead byte is consumed; the bytes after it are tried afresh as leads.
      length = 1;
      c = 0xFFFD;
    }
    d.Offsets.push_back(i);
    d.Chars.push_back(c);
    i += length;
  }
  d.Offsets.push_back(s.size());
  return d;
}

// Explicit embeddings, overrides and isolates count as well as letters, since they turn the text
// after them even where it has no right-to-left letter.
bool ForcesRightToLeft(FriBidiCharType t) {
  return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL || t == FRIBIDI_TYPE_RLE || t == FRIBIDI_TYPE_RLO ||
         t == FRIBIDI_TYPE_RLI;
}

// The invisible characters that only steer the direction.
bool IsDirectionMark(FriBidiChar c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The right-to-left scripts whose letters a shaper must know to join or place their marks.
// Anything else (spaces, punctuation, digits) takes the script of the letters around it.
const char* RtlScriptOf(FriBidiChar c) {
  if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return "Hebr";
  if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF) ||
      (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x1EE00 && c <= 0x1EEFF))
    return "Arab";
  if ((c >= 0x0700 && c <= 0x074F) || (c >= 0x0860 && c <= 0x086F)) return "Syrc";
  if (c >= 0x0780 && c <= 0x07BF) return "Thaa";
  if (c >= 0x07C0 && c <= 0x07FF) return "Nkoo";
  if (c >= 0x0800 && c <= 0x083F) return "Samr";
  if (c >= 0x0840 && c <= 0x085F) return "Mand";
  return nullptr;
}

bool IsOdd(FriBidiLevel level) {
  return (level & 1) != 0;
}

}  // namespace

bool HasRightToLeft(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return false;
  const TDecoded d = Decode(text);
  return std::any_of(d.Chars.begin(), d.Chars.end(),
                     [](FriBidiChar c) { return ForcesRightToLeft(fribidi_get_bidi_type(c)); });
}

// The first strong character decides. Text with none, the empty string included, is left-to-right.
bool ParagraphIsRtl(std::string_view paragraph) {
  if (!HasRightToLeft(paragraph)) return false;
  const TDecoded d = Decode(paragraph);
  const auto n = static_cast<FriBidiStrIndex>(d.Chars.size());
  std::vector<FriBidiCharType> types(d.Chars.size());
  fribidi_get_bidi_types(d.Chars.data(), n, types.data());
  return fribidi_get_par_direction(types.data(), n) == FRIBIDI_PAR_RTL;
}

// Even plain Latin needs the full analysis in a right-to-left paragraph: "abc!" yields the run of
// "!" first, then "abc". If FriBidi fails, the whole line comes back as one run in the paragraph's
// direction.
std::vector<TRun> VisualRuns(std::string_view line, bool rtlParagraph) {
  if (line.empty()) return {};
  if (!rtlParagraph && !HasRightToLeft(line)) return {TRun{0, line.size(), false, kAnyScript}};

  const TDecoded d = Decode(line);
  const std::size_t count = d.Chars.size();
  const auto n = static_cast<FriBidiStrIndex>(count);
  std::vector<FriBidiCharType> types(count);
  fribidi_get_bidi_types(d.Chars.data(), n, types.data());
  std::vector<FriBidiBracketType> brackets(count);
  fribidi_get_bracket_types(d.Chars.data(), n, types.data(), brackets.data());
  std::vector<FriBidiLevel> levels(count);
  std::vector<FriBidiStrIndex> map(count);
  // FriBidi permutes this map along with the line, so it must start as the identity; afterwards
  // map[v] is the stored index of the character shown at position v.
  std::iota(map.begin(), map.end(), 0);
  FriBidiParType direction = rtlParagraph ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  // Marks stay after their letters in the stored order; the shaper places them.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0 ||
      fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr, map.data()) == 0)
    return {TRun{0, line.size(), rtlParagraph, kAnyScript}};

  // Scripts of the right-to-left letters; what has none takes its neighbours', earlier ones first.
  std::vector<const char*> scripts(count, nullptr);
  for (std::size_t i = 0; i < count; ++i)
    if (IsOdd(levels[i])) scripts[i] = RtlScriptOf(d.Chars[i]);
  // A left-to-right stretch resets the script, so it never carries over from one right-to-left
  // stretch to the next.
  const char* last = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsOdd(levels[i])) last = nullptr;
    else if (scripts[i]) last = scripts[i];
    else scripts[i] = last;
  }
  // The backward pass reaches what stands before the first letter of a stretch, such as an opening
  // bracket.
  last = nullptr;
  for (std::size_t i = count; i-- > 0;) {
    if (!IsOdd(levels[i])) last = nullptr;
    else if (scripts[i]) last = scripts[i];
    else scripts[i] = last;
  }
  // No null may remain: the scripts are compared as string views below.
  for (auto& s : scripts)
    if (!s) s = kAnyScript;

  // Walks the line in visual order and grows a run while level and script match and the stored
  // index moves by one, downwards in right-to-left text. With "ab" and two Hebrew letters the map
  // is 0, 1, 3, 2, giving bytes 0 to 2 and then 2 to 6.
  std::vector<TRun> runs;
  std::size_t low = 0, high = 0, previous = 0;
  auto flush = [&] {
    runs.push_back({d.Offsets[low], d.Offsets[high + 1], IsOdd(levels[previous]), scripts[previous]});
  };
  for (std::size_t v = 0; v < count; ++v) {
    const auto i = static_cast<std::size_t>(map[v]);
    if (v > 0) {
      const bool rtl = IsOdd(levels[previous]);
      const bool continues = levels[i] == levels[previous] &&
                             std::string_view(scripts[i]) == std::string_view(scripts[previous]) &&
                             (rtl ? i + 1 == previous : i == previous + 1);
      if (continues) {
        low = std::min(low, i);
        high = std::max(high, i);
        previous = i;
        continue;
      }
      flush();
    }
    low = high = previous = i;
  }
  flush();
  return runs;
}

std::string PresentationText(std::string_view run, bool rtl) {
  if (!rtl) return std::string(run);
  TDecoded d = Decode(run);
  const std::size_t count = d.Chars.size();
  const auto n = static_cast<FriBidiStrIndex>(count);
  std::vector<FriBidiCharType> types(count);
  fribidi_get_bidi_types(d.Chars.data(), n, types.data());
  // The run has a single direction, so every character gets level 1, which also makes brackets
  // mirror.
  std::vector<FriBidiLevel> levels(count, 1);
  std::vector<FriBidiArabicProp> joining(count);
  fribidi_get_joining_types(d.Chars.data(), n, joining.data());
  fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
  fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAGS_ARABIC, levels.data(), n, joining.data(),
                d.Chars.data());

  std::string out;
  out.reserve(run.size());
  // Reverses the run cluster by cluster: letter A, its mark, letter B come out as B, A, mark. The
  // types were taken before shaping, so they still tell marks from letters.
  std::size_t end = count;
  while (end > 0) {
    // A letter and the marks after it stay in that order.
    std::size_t start = end - 1;
    while (start > 0 && types[start] == FRIBIDI_TYPE_NSM) --start;
    // A ligature such as lam-alef leaves a filler in the place it frees, which must not be drawn.
    for (std::size_t i = start; i < end; ++i)
      if (d.Chars[i] != FRIBIDI_CHAR_FILL && !IsDirectionMark(d.Chars[i])) AppendUtf8(out, d.Chars[i]);
    end = start;
  }
  return out;
}

}  // namespace qi::bidi
