/*
 * Draws the controls, each in its own coordinates with the origin at its top left corner and
 * Width() by Height() as its extent. The Paint methods are const: they read the control's state
 * and turn it into canvas calls, and since later calls land on top of earlier ones, the order of
 * the calls is the layering. Small helpers shared by the methods work out insets, visible strokes,
 * text settings and picture cropping. Where a method pushes a clip, it must pop it again before it
 * returns.
 */
#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/Control.h"
#include "platform/Style.h"
#include "platform/Widgets.h"

namespace qi {

namespace {

TRectF Inset(const TRectF& r, float dx, float dy) {
  return {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
}

bool HasArea(const TRectF& r) {
  // Also rejects the negative sizes Inset gives when the margins exceed the rectangle.
  return r.Width() > 0 && r.Height() > 0;
}

bool Stroked(const TStrokeBrush& s) {
  // The top byte of a colour is its alpha, so a fully transparent stroke counts as none.
  return s.Kind != TBrushKind::None && s.Thickness > 0 && (s.Color >> 24) != 0;
}

// Single-line text in a fixed colour, keeping the caller's face and size.
TTextSettings LineSettings(const TTextSettings& from, std::uint32_t color, TTextAlign horz) {
  TTextSettings s = from;
  s.Color = color;
  s.HorzAlign = horz;
  s.VertAlign = TTextAlign::Center;
  s.WordWrap = false;
  return s;
}

// The middle of source with the proportions of a width x height box: the picture drawn from it
// covers the box without being stretched out of shape (a round planet stays round in a tall
// window), and what does not fit is cut off evenly on both sides.
TRectF Cover(const TRectF& source, float width, float height) {
  const float sw = source.Width(), sh = source.Height();
  // Written as !(x > 0) so that NaN is turned away too, along with the zeros that would break the
  // divisions below.
  if (!(sw > 0) || !(sh > 0) || !(width > 0) || !(height > 0)) return source;
  // The larger ratio makes the picture fill both directions. A 200 x 100 source in a 100 x 100 box
  // gives k = 1, a 100 x 100 cut and x = 50, so 50 units go on either side.
  const float k = std::max(width / sw, height / sh);
  const float w = std::min(sw, width / k), h = std::min(sh, height / k);
  const float x = source.Left + (sw - w) / 2, y = source.Top + (sh - h) / 2;
  return {x, y, x + w, y + h};
}

}  // namespace

void TRectangle::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  if (!HasArea(local)) return;
  const bool stroked = Stroked(Stroke);
  // Without a visible outline t is 0, and the fill takes the whole bounds with its full corner
  // radii.
  const float t = stroked ? Stroke.Thickness : 0;
  // The outline stays inside the bounds and the fill reaches the middle of it.
  const TRectF fill = Inset(local, t / 2, t / 2);
  // The radii shrink with the inset so the fill's corners stay concentric with the outline's:
  // thickness 4 and radius 10 give an inset of 2 and a radius of 8. An outline too thick to leave
  // any fill is still drawn.
  if (HasArea(fill))
    canvas.FillRect(fill, Fill, std::max(0.0f, XRadius - t / 2), std::max(0.0f, YRadius - t / 2));
  if (stroked) canvas.StrokeRect(local, Stroke.Color, t, XRadius, YRadius);
}

void TLine::Paint(TCanvas& canvas) const {
  if (!Stroked(Stroke)) return;
  const float t = Stroke.Thickness;
  switch (LineType) {
    case TLineType::Diagonal:
      canvas.DrawLine({0, 0}, {Width(), Height()}, Stroke.Color, t);
      break;
    case TLineType::Top:
      canvas.DrawLine({0, t / 2}, {Width(), t / 2}, Stroke.Color, t);
      break;
    case TLineType::Left:
      canvas.DrawLine({t / 2, 0}, {t / 2, Height()}, Stroke.Color, t);
      break;
  }
}

void TLabel::Paint(TCanvas& canvas) const {
  canvas.FillText({0, 0, Width(), Height()}, Text, TextSettings);
}

void TText::Paint(TCanvas& canvas) const {
  canvas.FillText({0, 0, Width(), Height()}, Text, TextSettings);
}

void TImage::Paint(TCanvas& canvas) const {
  if (Bitmap.IsEmpty() || Width() <= 0 || Height() <= 0) return;
  // Pixels divided by the bitmap's scale give layout units: 200 pixels at scale 2 are 100 units
  // wide.
  const float bw = static_cast<float>(Bitmap.PixelWidth()) / Bitmap.Scale();
  const float bh = static_cast<float>(Bitmap.PixelHeight()) / Bitmap.Scale();
  // The smaller ratio keeps the whole picture visible, unlike Cover. A 100 x 50 picture in a 200 x
  // 200 control gets k = 2, becomes 200 x 100 and starts at y = 50.
  const float k = std::min(Width() / bw, Height() / bh);
  const float w = bw * k, h = bh * k;
  const float x = (Width() - w) / 2, y = (Height() - h) / 2;
  canvas.DrawBitmap(Bitmap, {x, y, x + w, y + h});
}

void TWindowRoot::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  // A bitmap brush with an empty bitmap falls through to the default window background, so the
  // window is still painted over.
  if (Fill.Kind == TBrushKind::Bitmap && !Fill.Bitmap.Bitmap.IsEmpty()) {
    const TBitmap& b = Fill.Bitmap.Bitmap;
    const TRectF whole{0, 0, static_cast<float>(b.PixelWidth()) / b.Scale(),
                       static_cast<float>(b.PixelHeight()) / b.Scale()};
    canvas.DrawBitmap(b, Cover(Fill.Bitmap.HasSource ? Fill.Bitmap.Source : whole, Width(), Height()), local);
  } else if (Fill.Kind == TBrushKind::Solid) {
    canvas.FillRect(local, Fill.Color);
  } else {
    canvas.FillRect(local, style::WindowBackground);
  }
}

void TButton::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  if (!HasArea(local)) return;
  TRectF pill = local;
  const bool ring = ShowsRing();
  // A default button gives up the room for the ring even while none is shown, so its pill keeps
  // its size when the ring appears.
  if (ring || IsDefault) {
    const float ring = style::ButtonDefaultRingWidth + style::ButtonDefaultRingGap;
    // A button too small for the inset keeps the full pill. Its Left is then 0, which is how the
    // code below knows to leave the ring out.
    if (HasArea(Inset(local, ring, ring))) pill = Inset(local, ring, ring);
  }
  // Half the height gives fully round ends; the style's maximum holds the rounding back on tall
  // buttons.
  const float radius = std::min(pill.Height() / 2, style::ButtonMaxRadius);
  std::uint32_t top = style::ButtonTop, bottom = style::ButtonBottom;
  // Pressed is tested before hot, so a button that is both gets the pressed colours.
  if (IsPressed()) {
    top = style::ButtonPressedTop;
    bottom = style::ButtonPressedBottom;
  } else if (IsHot()) {
    top = style::ButtonHotTop;
    bottom = style::ButtonHotBottom;
  }
  canvas.FillGradientRect(pill, top, bottom, radius, radius);
  canvas.StrokeRect(pill, style::ButtonEdge, 1, radius, radius);
  if (ring && pill.Left > 0) {
    // Adding the inset keeps the ring concentric with the pill: radius 12 with an inset of 4 gives
    // 16.
    const float outer = radius + (pill.Left - local.Left);
    canvas.StrokeRect(local, style::ButtonDefaultRing, style::ButtonDefaultRingWidth, outer, outer);
  }
  TTextSettings ts = LineSettings(TextSettings, style::ButtonText, TTextAlign::Center);
  if (!ts.Display) ts.Bold = true;
  // Pressed text sinks a pixel, so the press is felt even on a small button.
  const float sink = IsPressed() ? 1.0f : 0.0f;
  // Top and bottom move together, so the centred text shifts by the full sink.
  canvas.FillText({pill.Left + style::ButtonTextPadding, pill.Top + sink,
                   pill.Right - style::ButtonTextPadding, pill.Bottom + sink},
                  Text, ts);
}

void TSwitch::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  if (!HasArea(local)) return;
  const float radius = local.Height() / 2;
  const bool on = IsChecked();
  canvas.FillRect(local, on ? style::SwitchOnTrack : style::SwitchOffTrack, radius, radius);
  canvas.StrokeRect(local, style::SwitchTrackEdge, 1, radius, radius);
  // Capping the inset at a quarter of the height leaves a knob at least half as high as the
  // switch, unless the switch is narrower than it is high.
  const float inset = std::min(style::SwitchKnobInset, local.Height() / 4);
  const float d = std::min(local.Height(), local.Width()) - 2 * inset;
  if (d <= 0) return;
  // With a 50 x 28 switch and an inset of 2, the knob is 24 across and sits at x = 24 when on, x =
  // 2 when off.
  const float x = on ? local.Right - inset - d : inset;
  canvas.FillEllipse({x, inset + 1, x + d, inset + 1 + d}, style::SwitchKnobShadow);
  canvas.FillEllipse({x, inset, x + d, inset + d}, style::SwitchKnob);
  if (IsFocused()) {
    // This ring lies outside the control's bounds, so the track keeps its size when focus arrives.
    const float g = style::ButtonDefaultRingGap + style::ButtonDefaultRingWidth;
    canvas.StrokeRect({-g, -g, local.Right + g, local.Bottom + g}, style::ButtonDefaultRing,
                      style::ButtonDefaultRingWidth, radius + g, radius + g);
  }
}

void TEdit::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  if (!HasArea(local)) return;
  const float radius = std::min(style::EditRadius, local.Height() / 2);
  canvas.FillRect(local, style::EditBackground, radius, radius);
  if (IsFocused())
    canvas.StrokeRect(local, style::EditFocusBorder, style::EditFocusBorderWidth, radius, radius);
  else
    canvas.StrokeRect(local, style::EditBorder, style::EditBorderWidth, radius, radius);

  const std::string text = Text();
  const TRectF clear = ShowClearButton && !text.empty() ? ClearButtonRect() : TRectF{};
  const bool hasClear = HasArea(clear);
  const TRectF area{style::EditPadding, 0, hasClear ? clear.Left - 2 : local.Right - style::EditPadding,
                    local.Bottom};

  const TTextSettings ts = LineSettings(TextSettings, style::EditText, TTextAlign::Leading);
  // Measuring an empty string gives a line height that does not depend on the text, so the caret
  // has its height in an empty field too.
  const float lineHeight = canvas.MeasureText(std::string(), ts).Height;
  const float lineTop = (local.Height() - lineHeight) / 2, lineBottom = lineTop + lineHeight;
  const float caretX = canvas.TextOffset(text, CaretPosition(), ts);
  // Long text slides left so the caret stays in view.
  const float shift = IsFocused() && caretX > area.Width() - 1 ? caretX - area.Width() + 1 : 0;
  const float x0 = area.Left - shift;

  if (HasArea(area)) {
    // Keeps text that has slid left, or runs on to the right, off the padding and the clear
    // button.
    canvas.PushClip(area);
    if (SelectionLength() != 0) {
      // The length may be negative: start 5 with length -3 selects from 2 to 5.
      const int a = std::min(SelectionStart(), SelectionStart() + SelectionLength());
      const int b = std::max(SelectionStart(), SelectionStart() + SelectionLength());
      canvas.FillRect(
          {x0 + canvas.TextOffset(text, a, ts), lineTop, x0 + canvas.TextOffset(text, b, ts), lineBottom},
          style::EditSelection);
    }
    // Once the text has slid, a box reaching one unit past the caret ends exactly at the right
    // edge of the area.
    canvas.FillText({x0, 0, x0 + std::max(area.Width(), caretX + 1), local.Bottom}, text, ts);
    if (IsFocused()) {
      const float x = x0 + caretX;
      canvas.FillRect({x, lineTop, x + style::EditCaretWidth, lineBottom}, style::EditCaret);
    }
    canvas.PopClip();
  }

  if (hasClear) {
    const float d = std::min(clear.Width(), clear.Height()) * 0.7f;
    const TPointF c = CenterPoint(clear);
    canvas.FillEllipse({c.X - d / 2, c.Y - d / 2, c.X + d / 2, c.Y + d / 2}, style::EditClearCircle);
    const float arm = d * 0.2f;
    canvas.DrawLine({c.X - arm, c.Y - arm}, {c.X + arm, c.Y + arm}, style::EditClearCross, 1.5f);
    canvas.DrawLine({c.X - arm, c.Y + arm}, {c.X + arm, c.Y - arm}, style::EditClearCross, 1.5f);
  }
}

void TListView::Paint(TCanvas& canvas) const {
  const TRectF local{0, 0, Width(), Height()};
  if (!HasArea(local)) return;
  // ItemHeight divides below, so zero, negative or NaN must stop here; an empty list still shows
  // its focus.
  if (Items.empty() || !(ItemHeight > 0)) {
    if (IsFocused()) canvas.StrokeRect(local, style::ButtonDefaultRing, style::ButtonDefaultRingWidth);
    return;
  }
  canvas.PushClip(local);
  const float scroll = ScrollOffset();
  const int count = static_cast<int>(Items.size());
  // Only rows in view are drawn. With rows 40 high, scroll 100 and height 200, they are 2 to 7, or
  // fewer if the list ends sooner. Scrolled wholly past either end, first exceeds last and the
  // loop does not run.
  const int first = std::clamp(static_cast<int>(std::floor(scroll / ItemHeight)), 0, count);
  const int last =
      std::clamp(static_cast<int>(std::floor((scroll + local.Height()) / ItemHeight)), -1, count - 1);
  const TTextSettings textSettings = LineSettings(TextSettings, style::ListText, TTextAlign::Leading);
  const TTextSettings detailSettings = LineSettings(TextSettings, style::ListDetail, TTextAlign::Trailing);
  for (int i = first; i <= last; ++i) {
    const float y = i * ItemHeight - scroll;
    const TRectF row{0, y, local.Right, y + ItemHeight};
    // The colour follows the row's index, not its place on screen, so stripes move with the rows
    // while scrolling.
    if (AlternatingColors) canvas.FillRect(row, i % 2 == 0 ? style::ListRowEven : style::ListRowOdd);
    const TRectF cell = Inset(row, style::ListPadding, 0);
    const auto& item = Items[static_cast<std::size_t>(i)];
    const std::string detail = item.Mark.empty() ? item.Detail : item.Detail + " " + item.Mark;
    const float detailWidth = detail.empty() ? 0 : canvas.MeasureText(detail, detailSettings).Width;
    // The detail is measured first and keeps its full width; the main text is shortened to what is
    // left, less a gap when there is a detail.
    const float room = cell.Width() - detailWidth - (detailWidth > 0 ? style::ListPadding : 0);
    const std::string text = ElideText(
        item.Text, room, [&](const std::string& t) { return canvas.MeasureText(t, textSettings).Width; });
    canvas.FillText(cell, text, textSettings);
    canvas.FillText(cell, detail, detailSettings);
    if (OnRowChosen && IsFocused() && i == CurrentRow())
      canvas.StrokeRect(Inset(row, 2, 2), style::ButtonDefaultRing, style::ButtonDefaultRingWidth);
  }
  // Drawn after the rows so their backgrounds do not hide it.
  if (const TRectF thumb = ScrollThumb(); HasArea(thumb))
    canvas.FillRect(thumb, style::ListScrollThumb, thumb.Width() / 2, thumb.Width() / 2);
  canvas.PopClip();
  // Over the rows, so the focus shows on a full list too.
  if (IsFocused()) canvas.StrokeRect(local, style::ButtonDefaultRing, style::ButtonDefaultRingWidth);
}

}  // namespace qi
