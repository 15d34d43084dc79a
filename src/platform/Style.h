#pragma once

#include <cstdint>

// The look of the built-in widgets: bright and readable over the dark playfield.
// Colours are ARGB, straight alpha; sizes are logical pixels.
namespace qi::style {

// Behind everything when the window has no background picture.
constexpr std::uint32_t WindowBackground = 0xFF1B0B33;

// Buttons: a two-tone pill, light at the top and deeper at the bottom.
constexpr std::uint32_t ButtonTop = 0xFFFF4FD8;
constexpr std::uint32_t ButtonBottom = 0xFF7B35F0;
constexpr std::uint32_t ButtonHotTop = 0xFFFF85E6;
constexpr std::uint32_t ButtonHotBottom = 0xFF9C63FF;
constexpr std::uint32_t ButtonPressedTop = 0xFFC22FA4;
constexpr std::uint32_t ButtonPressedBottom = 0xFF5520B8;
constexpr std::uint32_t ButtonEdge = 0x59FFFFFF;  // thin inner rim that lifts the pill off dark art
constexpr std::uint32_t ButtonDefaultRing = 0xFF4DF3FF;
constexpr float ButtonDefaultRingWidth = 2;
constexpr float ButtonDefaultRingGap = 1;  // between the ring and the pill
constexpr std::uint32_t ButtonText = 0xFFFFFFFF;
constexpr float ButtonMaxRadius = 18;
constexpr float ButtonTextPadding = 8;

// Switches: a rounded track with a white knob; the knob sits right when on.
constexpr std::uint32_t SwitchOnTrack = 0xFF19E68C;
constexpr std::uint32_t SwitchOffTrack = 0xFF6E6E84;
constexpr std::uint32_t SwitchTrackEdge = 0x40FFFFFF;
constexpr std::uint32_t SwitchKnob = 0xFFFFFFFF;
constexpr std::uint32_t SwitchKnobShadow = 0x50000000;
constexpr float SwitchKnobInset = 3;

// One-line edit box.
constexpr std::uint32_t EditBackground = 0xFFFFFFFF;
constexpr std::uint32_t EditBorder = 0xFFB4B4C6;
constexpr std::uint32_t EditFocusBorder = 0xFF8B3DFF;
constexpr float EditBorderWidth = 1;
constexpr float EditFocusBorderWidth = 2;
constexpr float EditRadius = 4;
constexpr float EditPadding = 6;
constexpr std::uint32_t EditText = 0xFF1E1B2E;
constexpr std::uint32_t EditSelection = 0xFFB9D6FF;
constexpr std::uint32_t EditCaret = 0xFF1E1B2E;
constexpr float EditCaretWidth = 1.5f;
constexpr std::uint32_t EditClearCircle = 0xFFB0B0C0;
constexpr std::uint32_t EditClearCross = 0xFFFFFFFF;

// List rows over whatever is behind the list.
constexpr std::uint32_t ListRowEven = 0x1EFFFFFF;
constexpr std::uint32_t ListRowOdd = 0x0CFFFFFF;
constexpr std::uint32_t ListText = 0xFFFFFFFF;
constexpr std::uint32_t ListDetail = 0xFFFFFFFF;
constexpr float ListPadding = 10;
// The thin bar at a long list's right edge that shows where the view is.
constexpr std::uint32_t ListScrollThumb = 0xA0FFFFFF;

}  // namespace qi::style
