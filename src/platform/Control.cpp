/*
 * Implements the retained scene tree: linking controls, stacking order, sizing and layout,
 * coordinate mapping, and hit testing. Each control holds plain pointers to its parent and
 * children, and the order of the child list decides both what is painted on top and what is hit
 * first. A size change runs SetSize, then Resized, which moves anchored children and calls
 * Realign; any child resized on the way repeats this one level down. Mapping to window coordinates
 * composes local matrices from the control up to the root, with a second route that blends
 * positions for painting between ticks.
 */
#include "platform/Control.h"

#include <algorithm>

#include "platform/Animation.h"
#include "platform/Turn.h"

namespace qi {

TControl::TControl() = default;

TControl::~TControl() {
  // Leaving the parent's list first keeps it from holding a dangling pointer. Children are
  // unlinked, not deleted: the tree doesn't own them.
  SetParent(nullptr);
  for (TControl* child : FChildren) child->FParent = nullptr;
  FChildren.clear();
}

void TControl::SetParent(TControl* parent) {
  if (parent == FParent) return;
  // Taken from a pool or put back: it arrives at its new place rather than gliding from its old one.
  FMotion.Snap = true;
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  if (!FParent) return;
  auto& s = FParent->FChildren;
  // With siblings A, B and a top-most M, an ordinary C gives A, B, C, M.
  s.insert(TopMost ? s.end() : FParent->FrontSlot(), this);
}

std::vector<TControl*>::iterator TControl::FrontSlot() {
  return std::find_if(FChildren.begin(), FChildren.end(), [](const TControl* c) { return c->TopMost; });
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& s = FParent->FChildren;
  auto it = std::find(s.begin(), s.end(), this);
  if (it == s.end()) return;
  if (TopMost) {
    std::rotate(it, it + 1, s.end());
    return;
  }
  // Ordinary controls come up only as far as the top-most ones.
  auto slot = FParent->FrontSlot();
  // The rotated range must not run backwards, so a control already at or past the slot stays put.
  if (slot > it) std::rotate(it, it + 1, slot);
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& s = FParent->FChildren;
  auto it = std::find(s.begin(), s.end(), this);
  // Moves this control to the front of the list and shifts those before it up one: A, B, C becomes
  // C, A, B.
  if (it != s.end()) std::rotate(s.begin(), it, it + 1);
}

// The new size is stored before Resized runs, so overrides read the new size from the members and
// the old one from the arguments. An unchanged size triggers no layout.
void TControl::SetSize(float w, float h) {
  if (w == FWidth && h == FHeight) return;
  const float oldW = FWidth, oldH = FHeight;
  FWidth = w;
  FHeight = h;
  Resized(oldW, oldH);
}

void TControl::SetBounds(float x, float y, float w, float h) {
  Position = {x, y};
  SetSize(w, h);
}

// Growing from 100 to 130 wide gives dw = 30. A child at x 10, 20 wide, becomes 50 wide when
// anchored left and right, moves to x 40 when anchored right only, and otherwise stays. Aligned
// children are skipped because Realign places them afterwards.
void TControl::Resized(float oldWidth, float oldHeight) {
  const float dw = FWidth - oldWidth, dh = FHeight - oldHeight;
  for (TControl* c : FChildren) {
    if (c->Align != TAlignLayout::None) continue;
    const bool l = c->Anchors & akLeft, r = c->Anchors & akRight;
    const bool t = c->Anchors & akTop, b = c->Anchors & akBottom;
    float x = c->Position.X, y = c->Position.Y, cw = c->FWidth, ch = c->FHeight;
    if (r && l)
      cw += dw;
    else if (r)
      x += dw;
    if (b && t)
      ch += dh;
    else if (b)
      y += dh;
    c->Position = {x, y};
    c->SetSize(cw, ch);
  }
  Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  FMotion.Snap = true;
  VisibleChanged();
}

void TControl::VisibleChanged() {
  if (!FVisible) return;
  // Animations triggered by becoming visible restart from their first frame.
  for (const auto& c : Components())
    if (auto* a = dynamic_cast<TBitmapListAnimation*>(c.get()); a && a->Trigger == "IsVisible=true")
      a->Start();
}

bool TControl::IsEffectivelyVisible() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

float TControl::AbsoluteOpacity() const {
  float o = 1;
  // Each level is clamped before multiplying, so half-opaque inside half-opaque gives 0.25 and an
  // out-of-range value can't brighten the result.
  for (const TControl* c = this; c; c = c->FParent) o *= std::clamp(c->Opacity, 0.0f, 1.0f);
  return o;
}

// Moves the centre to the origin, turns, then moves it into place, so rotation leaves the centre
// fixed. For a 40 by 20 control at (100, 50), the centre (20, 10) lands on (120, 60) at any angle.
TMatrix TControl::LocalMatrixAt(TPointF position) const {
  const double cx = FWidth / 2.0, cy = FHeight / 2.0;
  TMatrix m = TMatrix::Translation(-cx, -cy);
  if (RotationAngle != 0) {
    // Not TMatrix::Rotation: the rules test rotated shots for overlaps, so the turn must come
    // out the same on every build.
    const TCosSin turn = CosSinOfTurn(RotationAngle);
    m = m.Then(TMatrix{turn.Cos, turn.Sin, -turn.Sin, turn.Cos, 0, 0});
  }
  return m.Then(TMatrix::Translation(cx + position.X, cy + position.Y));
}

TPointF TControl::PaintPosition(float blend) const {
  const TMotionState& m = FMotion;
  // A position differing from To means the control moved after the tick ended, so the stored glide
  // no longer applies. The negated test also sends a NaN blend here.
  if (!(blend < 1) || m.Snap || Position.X != m.To.X || Position.Y != m.To.Y) return Position;
  const float t = std::max(0.0f, blend);
  return {m.From.X + (m.To.X - m.From.X) * t, m.From.Y + (m.To.Y - m.From.Y) * t};
}

TMatrix TControl::PaintMatrix(float blend) const {
  TMatrix m = LocalMatrixAt(PaintPosition(blend));
  // Every ancestor is blended too, so a child travels smoothly with a gliding parent.
  for (const TControl* p = FParent; p; p = p->FParent) m = m.Then(p->LocalMatrixAt(p->PaintPosition(blend)));
  return m;
}

TMatrix TControl::AbsoluteMatrix() const {
  TMatrix m = LocalMatrix();
  for (const TControl* p = FParent; p; p = p->FParent) m = m.Then(p->LocalMatrix());
  return m;
}

TPointF TControl::LocalToAbsolute(TPointF p) const {
  return AbsoluteMatrix().Map(p);
}

TPointF TControl::AbsoluteToLocal(TPointF p) const {
  TMatrix inv;
  // Without an inverse the answer is a point far outside the frame, which PointInObject rejects.
  if (!AbsoluteMatrix().Invert(inv)) return {-1e9f, -1e9f};
  return inv.Map(p);
}

TRectF TControl::AbsoluteRect() const {
  const TMatrix m = AbsoluteMatrix();
  const TPointF a = m.Map({0, 0}), b = m.Map({FWidth, FHeight});
  return {a.X, a.Y, b.X, b.Y};
}

bool TControl::PointInObject(float X, float Y) const {
  const TPointF p = AbsoluteToLocal({X, Y});
  // A small tolerance keeps points on an edge inside despite rounding in the inverse transform.
  constexpr float eps = 1e-4f;
  return p.X >= -eps && p.X <= FWidth + eps && p.Y >= -eps && p.Y <= FHeight + eps;
}

void TControl::Realign() {
  DoRealign();
}

// Parents go first because a child's layout depends on the size its parent gives it. Descending
// explicitly also reaches children whose size didn't change, which SetSize would skip.
void TControl::RealignTree() {
  DoRealign();
  for (TControl* c : FChildren) c->RealignTree();
}

// Top, Bottom and Right children each cut a strip from the remaining area, in that order, and
// Client gets what is left. In a 200 by 100 control with a 20-high top, a 10-high bottom and a
// 30-wide right, the client is 170 by 70 at (0, 20).
void TControl::DoRealign() {
  TRectF area{0, 0, FWidth, FHeight};
  auto place = [](TControl* c, float x, float y, float w, float h) {
    c->SetBounds(x, y, std::max(0.0f, w), std::max(0.0f, h));
  };

  std::vector<TControl*> tops, bottoms;
  for (TControl* c : FChildren) {
    if (c->Align == TAlignLayout::Top) tops.push_back(c);
    if (c->Align == TAlignLayout::Bottom) bottoms.push_back(c);
  }
  // Controls on the same edge stack in the order of their current positions.
  std::stable_sort(tops.begin(), tops.end(), [](auto* a, auto* b) { return a->Position.Y < b->Position.Y; });
  // The lowest control takes the bottom edge first; ties keep child order.
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](auto* a, auto* b) { return a->Position.Y > b->Position.Y; });
  for (TControl* c : tops) {
    const auto& m = c->Margins;
    place(c, area.Left + m.Left, area.Top + m.Top, area.Width() - m.Left - m.Right, c->FHeight);
    area.Top = c->Position.Y + c->FHeight + m.Bottom;
  }
  for (TControl* c : bottoms) {
    const auto& m = c->Margins;
    place(c, area.Left + m.Left, area.Bottom - m.Bottom - c->FHeight, area.Width() - m.Left - m.Right,
          c->FHeight);
    area.Bottom = c->Position.Y - m.Top;
  }
  // Right-aligned children aren't sorted: the first in the child list is outermost.
  for (TControl* c : FChildren) {
    if (c->Align != TAlignLayout::Right) continue;
    const auto& m = c->Margins;
    place(c, area.Right - m.Right - c->FWidth, area.Top + m.Top, c->FWidth, area.Height() - m.Top - m.Bottom);
    area.Right = c->Position.X - m.Left;
  }
  for (TControl* c : FChildren) {
    const auto& m = c->Margins;
    switch (c->Align) {
      // Client doesn't shrink the area, so several client children overlap. Contents and Center
      // below use the full frame instead.
      case TAlignLayout::Client:
        place(c, area.Left + m.Left, area.Top + m.Top, area.Width() - m.Left - m.Right,
              area.Height() - m.Top - m.Bottom);
        break;
      case TAlignLayout::Contents:
        place(c, m.Left, m.Top, FWidth - m.Left - m.Right, FHeight - m.Top - m.Bottom);
        break;
      case TAlignLayout::Center:
        place(c, (FWidth - c->FWidth) / 2, (FHeight - c->FHeight) / 2, c->FWidth, c->FHeight);
        break;
      default:
        break;
    }
  }
}

TControl* TControl::ObjectAtPoint(TPointF absolute) {
  if (!FVisible) return nullptr;
  // Walking backwards meets the topmost child first. Children are tried before this control's own
  // bounds and HitTest, so one sticking out of its parent, or inside a parent that takes no hits,
  // can still be found.
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
    if (TControl* hit = (*it)->ObjectAtPoint(absolute)) return hit;
  if (HitTest && PointInObject(absolute.X, absolute.Y)) return this;
  return nullptr;
}

void TControl::MouseDown(TPointF) {
  // Calling an empty std::function throws, hence the check.
  if (OnMouseDown) OnMouseDown(this);
}

void TControl::MouseUp(TPointF) {
  if (OnMouseUp) OnMouseUp(this);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TGridPanelLayout::AddItem(TControl* control) {
  control->SetParent(this);
  // Cells follow this list, not the child order, so restacking an item doesn't change its cell.
  FItems.push_back(control);
}

void TGridPanelLayout::DoRealign() {
  TControl::DoRealign();
  const size_t cols = std::max<size_t>(1, ColumnPercents.size());
  const size_t rows = std::max<size_t>(1, RowPercents.size());
  // An empty list counts as a single track of 100 percent.
  auto pct = [](const std::vector<float>& v, size_t i) { return v.empty() ? 100.0f : v[i]; };
  // Items beyond the last cell keep their position. With columns of 25 and 75 percent in a width
  // of 400, the second item's cell starts at 100 and is 300 wide, so a 100-wide item sits at x
  // 200.
  for (size_t i = 0; i < FItems.size() && i < cols * rows; ++i) {
    const size_t col = i % cols, row = i / cols;
    float x = 0, y = 0;
    for (size_t c = 0; c < col; ++c) x += Width() * pct(ColumnPercents, c) / 100.0f;
    for (size_t r = 0; r < row; ++r) y += Height() * pct(RowPercents, r) / 100.0f;
    const float cw = Width() * pct(ColumnPercents, col) / 100.0f;
    const float ch = Height() * pct(RowPercents, row) / 100.0f;
    TControl* item = FItems[i];
    item->Position = {x + (cw - item->Width()) / 2, y + (ch - item->Height()) / 2};
  }
}

}  // namespace qi
