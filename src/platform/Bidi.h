#pragma once

// Text in right-to-left scripts: the order in which a line's pieces appear on screen, and the
// script each piece is shaped in. Text is UTF-8; only the text engine uses this.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qi::bidi {

// A piece of a line with one direction and one script: bytes [Begin, End) of the line, in the
// order they are stored (a right-to-left piece is drawn from its end backwards).
struct TRun {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool Rtl = false;
  // ISO 15924 code of the script to shape it in; "Zzzz" leaves it to the shaper.
  const char* Script = "Zzzz";
  bool operator==(const TRun&) const = default;
};

// Whether the text holds anything that can be drawn right to left: letters of a right-to-left
// script or the marks that force that direction. Text without any is one left-to-right run.
bool HasRightToLeft(std::string_view text);

// A paragraph reads right to left when its first letter with a direction does.
bool ParagraphIsRtl(std::string_view paragraph);

// A line's runs in the order they appear on screen, left to right, for a paragraph of the given
// direction. Empty for an empty line.
std::vector<TRun> VisualRuns(std::string_view line, bool rtlParagraph);

// A right-to-left run as a renderer that cannot shape must draw it, left to right: reversed (each
// letter keeping its marks), brackets mirrored, Arabic letters in their joined forms and the
// invisible direction marks left out. A left-to-right run is returned as it is.
std::string PresentationText(std::string_view run, bool rtl);

}  // namespace qi::bidi
