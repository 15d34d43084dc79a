#include "platform/Navigation.h"

#include <algorithm>

#include "platform/Widgets.h"

namespace qi {

namespace {

constexpr std::size_t kCoveredFocus = 8;

void CollectStops(TControl* c, std::vector<TControl*>& out) {
  if (!c->Visible()) return;
  if (c->Modal) out.clear();
  if (c->CanFocus()) out.push_back(c);
  for (TControl* child : c->Children()) CollectStops(child, out);
}

// Where the keyboard starts among stops that nothing was focused on: the first focus that a
// frame holding it names, else the default button, else the first.
TControl* StartingStop(const std::vector<TControl*>& stops) {
  for (TControl* s : stops)
    for (const TControl* p = s->Parent(); p; p = p->Parent())
      if (auto* frame = dynamic_cast<const TFrame*>(p); frame && frame->FirstFocus == s) return s;
  for (TControl* s : stops)
    if (auto* b = dynamic_cast<TButton*>(s); b && b->IsDefault) return s;
  return stops.front();
}

TPointF Centre(const TControl* c) {
  const TRectF r = c->AbsoluteRect();
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// The stops under root, as the tree holds them.
std::vector<TControl*> StopsUnder(TControl* root) {
  std::vector<TControl*> stops;
  if (root) CollectStops(root, stops);
  return stops;
}

// The stops in reading order: top to bottom, then left to right.
void SortStops(std::vector<TControl*>& stops) {
  std::stable_sort(stops.begin(), stops.end(), [](const TControl* a, const TControl* b) {
    const TPointF pa = Centre(a), pb = Centre(b);
    return pa.Y != pb.Y ? pa.Y < pb.Y : pa.X < pb.X;
  });
}

}  // namespace

std::vector<TControl*> TInputRouter::Stops() const {
  std::vector<TControl*> stops = StopsUnder(FPointer.Root());
  SortStops(stops);
  return stops;
}

TControl* TInputRouter::FocusedStop(const std::vector<TControl*>& stops) const {
  TControl* focused = FPointer.Focused();
  if (!focused) return nullptr;
  return std::find(stops.begin(), stops.end(), focused) != stops.end() ? focused : nullptr;
}

bool TInputRouter::FocusReachable() const {
  return FocusedStop(Stops()) != nullptr;
}

void TInputRouter::EnsureFocus() {
  // Every frame asks, and mostly whether the focus is still among the stops: their order is
  // needed only to pick where the keyboard starts.
  std::vector<TControl*> stops = StopsUnder(FPointer.Root());
  TControl* focused = FPointer.Focused();  // null once hidden or gone
  if (stops.empty()) {
    // A box that takes no focus came over the control that had it: the control gives up the
    // focus (and its glow) until the box goes.
    if (focused) {
      FCovered.push_back(focused);
      if (FCovered.size() > kCoveredFocus) FCovered.erase(FCovered.begin());
      FPointer.SetFocus(nullptr);
    }
    return;
  }
  if (focused && std::find(stops.begin(), stops.end(), focused) != stops.end()) return;
  TControl* next = nullptr;
  if (focused) {
    // Still shown, but a box came over it: remember it for when the box goes.
    FCovered.push_back(focused);
    if (FCovered.size() > kCoveredFocus) FCovered.erase(FCovered.begin());
  } else {
    for (std::size_t i = FCovered.size(); i-- > 0;) {
      auto found = std::find(stops.begin(), stops.end(), FCovered[i]);
      if (found == stops.end()) continue;
      next = *found;
      FCovered.resize(i);
      break;
    }
    // A new screen: nothing of the old one comes back.
    if (!next) FCovered.clear();
  }
  if (!next) {
    SortStops(stops);
    next = StartingStop(stops);
  }
  FPointer.SetFocus(next);
}

bool TInputRouter::MoveFocus(int delta) {
  const std::vector<TControl*> stops = Stops();
  if (stops.empty()) return false;
  TControl* focused = FocusedStop(stops);
  if (!focused) {
    EnsureFocus();
    return true;
  }
  const int n = static_cast<int>(stops.size());
  const int at = static_cast<int>(std::find(stops.begin(), stops.end(), focused) - stops.begin());
  FPointer.SetFocus(stops[static_cast<std::size_t>(((at + delta) % n + n) % n)]);
  EnsureFocus();
  return true;
}

bool TInputRouter::PressFocused() {
  EnsureFocus();
  TControl* focused = FocusedStop(Stops());
  if (!focused) return false;
  std::uint16_t key = vk::Return;
  char16_t ch = 0;
  return focused->KeyDown(key, ch, 0);
}

bool TInputRouter::KeyDown(std::uint16_t key, char16_t ch, unsigned shift) {
  if (IsFullScreenKey(key, shift)) {
    if (FHandler) FHandler->FormKeyDown(key, ch, shift);
    return true;
  }
  EnsureFocus();
  std::vector<TControl*> stops = Stops();
  if (FocusedStop(stops) && FPointer.KeyDown(key, ch, shift)) return true;
  if (FDialogs && FDialogs->IsOpen() && FDialogs->HandleKey(key, ch)) return true;
  if (!stops.empty()) {
    switch (key) {
      case vk::Tab:
        return MoveFocus((shift & ssShift) ? -1 : 1);
      case vk::Up:
      case vk::Left:
        return MoveFocus(-1);
      case vk::Down:
      case vk::Right:
        return MoveFocus(1);
      default:
        break;
    }
  }
  if (FHandler) FHandler->FormKeyDown(key, ch, shift);
  return false;
}

void TInputRouter::Pad(TPadAction action) {
  if (action == TPadAction::East) {
    KeyDown(vk::HardwareBack, 0, 0);
    return;
  }
  EnsureFocus();
  // North confirms a box: the focused button where the box has the focus, else its default.
  if (action == TPadAction::North && FDialogs && FDialogs->IsOpen()) {
    if (!FocusReachable() || !PressFocused()) FDialogs->HandleKey(vk::Return);
    return;
  }
  if (!Stops().empty()) {
    switch (action) {
      case TPadAction::LeftDown:
      case TPadAction::UpDown:
        MoveFocus(-1);
        return;
      case TPadAction::RightDown:
      case TPadAction::DownDown:
        MoveFocus(1);
        return;
      case TPadAction::SouthDown:
        PressFocused();
        return;
      default:
        break;  // releases and Start go on: they only let go of what play holds
    }
  }
  if (FHandler) FHandler->PadAction(action);
}

}  // namespace qi
