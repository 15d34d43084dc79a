#include <algorithm>

#include "platform/Input.h"

namespace qi {

void TPointerDispatcher::SetRoot(TControl* root) {
  FRoot = root;
  FCaptured = FHover = nullptr;
  FDown = false;
  FFingers.clear();
  FSlidOff.clear();
  FMouseSlidOff = false;
  if (FFocused) {
    FFocused = nullptr;
    if (OnFocusChanged) OnFocusChanged(nullptr);
  }
}

bool TPointerDispatcher::IsWithin(const TControl* c, const TControl* ancestor) {
  for (; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

bool TPointerDispatcher::InTree(const TControl* c) const {
  if (!c || !FRoot) return false;
  // Compare pointers down from the root; `c` itself may already be destroyed. A destroyed
  // control has left its parent, so finding it here proves it is alive.
  std::vector<const TControl*> stack{FRoot};
  while (!stack.empty()) {
    const TControl* n = stack.back();
    stack.pop_back();
    if (n == c) return true;
    for (const TControl* child : n->Children()) stack.push_back(child);
  }
  return false;
}

bool TPointerDispatcher::Live(const TControl* c) const {
  return InTree(c) && c->IsEffectivelyVisible();
}

void TPointerDispatcher::Revalidate() {
  // Hidden controls are still alive and hear that they lost the pointer or the focus.
  if (FCaptured && !Live(FCaptured)) {
    TControl* c = FCaptured;
    FCaptured = nullptr;
    FDown = false;
    if (InTree(c)) c->MouseCaptureLost();
  }
  if (FHover && !Live(FHover)) {
    TControl* c = FHover;
    FHover = nullptr;
    if (InTree(c)) c->MouseMove({-1e9f, -1e9f});
  }
  // A finger keeps what it pressed while that stays in the scene, shown or not, so lifting it
  // still lets go.
  std::erase_if(FFingers, [this](const auto& f) { return !InTree(f.second); });
  if (FFocused && !Live(FFocused)) {
    TControl* c = FFocused;
    FFocused = nullptr;
    if (InTree(c)) c->FocusChanged(false);
    if (OnFocusChanged) OnFocusChanged(nullptr);
  }
}

TControl* TPointerDispatcher::Focused() {
  Revalidate();
  return FFocused;
}

TControl* TPointerDispatcher::Captured() {
  Revalidate();
  return FCaptured;
}

TControl* TPointerDispatcher::Hovered() {
  Revalidate();
  return FHover;
}

void TPointerDispatcher::SetFocus(TControl* control) {
  Revalidate();
  if (control && !Live(control)) control = nullptr;
  if (control == FFocused) return;
  TControl* old = FFocused;
  FFocused = control;
  if (old) old->FocusChanged(false);
  if (FFocused) FFocused->FocusChanged(true);
  if (OnFocusChanged) OnFocusChanged(FFocused);
}

TControl* TPointerDispatcher::ControlAt(TPointF p) const {
  if (!FRoot) return nullptr;
  TControl* hit = FRoot->ObjectAtPoint(p);
  return hit == FRoot ? nullptr : hit;
}

void TPointerDispatcher::SetHover(TControl* c, TPointF p) {
  if (c == FHover) return;
  TControl* old = FHover;
  FHover = c;
  // A last move outside lets the control drop its hover look.
  if (old) old->MouseMove(p);
}

TControl* TPointerDispatcher::SlidePress(TControl* held, TPointF p) {
  TControl* hit = ControlAt(p);
  TControl* next = hit && hit->PressSlides ? hit : nullptr;
  if (next == held) {
    if (held) held->MouseMove(p);
    return held;
  }
  if (held) held->MouseUp(p);
  // The release may have hidden or removed what lies under the pointer.
  if (!next || !Live(next)) return nullptr;
  next->MouseDown(p);
  return next;
}

void TPointerDispatcher::PointerDown(TPointF p, unsigned shift) {
  Revalidate();
  if (FDown) return;
  FDown = true;
  TControl* hit = ControlAt(p);
  SetHover(hit, p);
  if (hit && hit->CanFocus())
    SetFocus(hit);
  else if (!(hit && FFocused && IsWithin(hit, FFocused)))
    SetFocus(nullptr);
  if (!hit || !Live(hit)) return;  // a focus handler may have removed it
  FCaptured = hit;
  hit->MouseDown(p);
}

void TPointerDispatcher::PointerMove(TPointF p, unsigned shift) {
  Revalidate();
  if (FCaptured && FCaptured->PressSlides) {
    FCaptured = SlidePress(FCaptured, p);
    FMouseSlidOff = FCaptured == nullptr;
    if (FCaptured) return;
  } else if (FCaptured) {
    FCaptured->MouseMove(p);
    return;
  } else if (FDown && FMouseSlidOff) {
    FCaptured = SlidePress(nullptr, p);
    FMouseSlidOff = FCaptured == nullptr;
    if (FCaptured) return;
  }
  TControl* hit = ControlAt(p);
  SetHover(hit, p);
  if (hit) {
    if (Live(hit)) hit->MouseMove(p);
  } else if (OnFormMouseMove) {
    OnFormMouseMove(shift, p.X, p.Y);
  }
}

void TPointerDispatcher::PointerUp(TPointF p, unsigned shift) {
  Revalidate();
  FDown = false;
  FMouseSlidOff = false;
  TControl* c = FCaptured;
  FCaptured = nullptr;
  if (!c) return;
  if (c->PointInObject(p.X, p.Y)) {
    c->Click();
    // The click may have taken the control out of the scene, or destroyed it.
    if (Live(c)) c->MouseUp(p);
  } else {
    c->MouseCaptureLost();
  }
}

bool TPointerDispatcher::Wheel(TPointF p, float deltaY) {
  Revalidate();
  for (TControl* c = ControlAt(p); c && c != FRoot; c = c->Parent())
    if (c->MouseWheel(deltaY)) return true;
  return false;
}

void TPointerDispatcher::PointerLeave() {
  Revalidate();
  SetHover(nullptr, {-1e9f, -1e9f});
}

void TPointerDispatcher::CancelCapture() {
  Revalidate();
  FDown = false;
  FMouseSlidOff = false;
  TControl* c = FCaptured;
  FCaptured = nullptr;
  if (c) c->MouseCaptureLost();
}

void TPointerDispatcher::FingerDown(std::int64_t finger, TPointF p) {
  Revalidate();
  if (FFingers.count(finger) || FSlidOff.count(finger)) FingerUp(finger, p);  // its lift never arrived
  TControl* hit = ControlAt(p);
  if (hit && hit->CanFocus())
    SetFocus(hit);
  else if (!(hit && FFocused && IsWithin(hit, FFocused)))
    SetFocus(nullptr);
  if (!hit || !Live(hit)) return;
  FFingers[finger] = hit;
  hit->MouseDown(p);
}

void TPointerDispatcher::FingerMove(std::int64_t finger, TPointF p) {
  Revalidate();
  auto it = FFingers.find(finger);
  const bool slidOff = FSlidOff.count(finger) > 0;
  if (it == FFingers.end() && !slidOff) return;
  TControl* held = it == FFingers.end() ? nullptr : it->second;
  // A hidden control keeps the finger until it lifts, as any other does.
  if (held && (!held->PressSlides || !Live(held))) {
    if (Live(held)) held->MouseMove(p);
    return;
  }
  TControl* now = SlidePress(held, p);
  if (now) {
    FFingers[finger] = now;
    FSlidOff.erase(finger);
  } else {
    FFingers.erase(finger);
    FSlidOff.insert(finger);
  }
}

void TPointerDispatcher::FingerUp(std::int64_t finger, TPointF p) {
  Revalidate();
  FSlidOff.erase(finger);
  auto it = FFingers.find(finger);
  if (it == FFingers.end()) return;
  TControl* c = it->second;
  FFingers.erase(it);
  if (Live(c) && c->PointInObject(p.X, p.Y)) c->Click();
  // The click may have taken the control out of the scene, or destroyed it.
  if (InTree(c)) c->MouseUp(p);
}

bool TPointerDispatcher::KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) {
  Revalidate();
  return FFocused && FFocused->KeyDown(key, ch, shift);
}

bool TPointerDispatcher::TextInput(const std::string& utf8) {
  Revalidate();
  if (!FFocused) return false;
  FFocused->TextInput(utf8);
  return true;
}

}  // namespace qi
