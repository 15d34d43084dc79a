#include "platform/Widgets.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/Style.h"
#include "platform/Utf8.h"

namespace qi {

// --- TButton ---

void TButton::MouseDown(TPointF absolute) {
  FDown = true;
  FPressed = true;
  FHot = true;
  TControl::MouseDown(absolute);
}

void TButton::MouseMove(TPointF absolute) {
  const bool inside = PointInObject(absolute.X, absolute.Y);
  FHot = inside;
  FPressed = FDown && inside;
}

void TButton::MouseUp(TPointF absolute) {
  FDown = false;
  FPressed = false;
  TControl::MouseUp(absolute);
}

void TButton::MouseCaptureLost() {
  FDown = false;
  FPressed = false;
}

bool TButton::KeyDown(std::uint16_t& key, char16_t& ch, unsigned) {
  // Space arrives as a typed character, Enter as a key code.
  if (key == vk::Return || key == vk::Space || (key == 0 && ch == u' ')) {
    Click();
    return true;
  }
  return false;
}

namespace {

bool HasFocusedButton(const TControl* c, const TButton* except) {
  if (!c->Visible()) return false;
  if (auto* b = dynamic_cast<const TButton*>(c); b && b != except && b->IsFocused()) return true;
  for (const TControl* child : c->Children())
    if (HasFocusedButton(child, except)) return true;
  return false;
}

// In painting order: a shown modal control after `self` lies over it.
bool CoveredAfter(const TControl* c, const TControl* self, bool& seen) {
  if (!c->Visible()) return false;
  if (c == self) {
    seen = true;
    return false;
  }
  if (seen && c->Modal) return true;
  for (const TControl* child : c->Children())
    if (CoveredAfter(child, self, seen)) return true;
  return false;
}

}  // namespace

bool TButton::ShowsRing() const {
  if (FFocused) return true;
  if (!IsDefault) return false;
  // The default yields its glow to a focused button, and to a box shown over it.
  const TControl* root = this;
  while (root->Parent()) root = root->Parent();
  bool seen = false;
  return !HasFocusedButton(root, this) && !CoveredAfter(root, this, seen);
}

// --- TSwitch ---

void TSwitch::Click() {
  FChecked = !FChecked;
  if (OnSwitch) OnSwitch(this);
  TControl::Click();
}

bool TSwitch::KeyDown(std::uint16_t& key, char16_t& ch, unsigned) {
  // Space arrives as a typed character, Enter as a key code.
  if (key == vk::Return || key == vk::Space || (key == 0 && ch == u' ')) {
    Click();
    return true;
  }
  return false;
}

// --- TEdit ---

void TEdit::SetText(const std::string& text) {
  if (text == FText) return;
  FText = text;
  FCaret = CodePointCount(FText);
  FSelStart = FCaret;
  FSelLength = 0;
  if (OnChange) OnChange(this);
}

void TEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = CodePointCount(FText);
  FCaret = FSelLength;
}

TRectF TEdit::ClearButtonRect() const {
  if (!ShowClearButton || FText.empty()) return {};
  constexpr float pad = 3;
  const float side = std::max(0.0f, Height() - 2 * pad);
  return {Width() - pad - side, pad, Width() - pad, pad + side};
}

void TEdit::MouseDown(TPointF absolute) {
  TControl::MouseDown(absolute);
  const TRectF clear = ClearButtonRect();
  if (clear.Width() > 0 && clear.Contains(AbsoluteToLocal(absolute))) {
    FText.clear();
    FCaret = FSelStart = FSelLength = 0;
    if (OnChange) OnChange(this);
    return;
  }
  const TPointF local = AbsoluteToLocal(absolute);
  FCaret =
      std::clamp(TextHitTest(FText, local.X - style::EditPadding, TextSettings), 0, CodePointCount(FText));
  FSelStart = FCaret;
  FSelLength = 0;
}

bool TEdit::TakesKeyRepeat(std::uint16_t key) const {
  return key == vk::Back || key == vk::Delete || key == vk::Left || key == vk::Right;
}

bool TEdit::KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) {
  const int length = CodePointCount(FText);
  const bool extend = shift & ssShift;
  // The fixed end of a selection: the end the caret is not at.
  const int anchor = FSelLength == 0 ? FCaret : (FCaret == FSelStart ? FSelStart + FSelLength : FSelStart);

  auto moveTo = [&](int pos) {
    pos = std::clamp(pos, 0, length);
    FCaret = pos;
    if (extend) {
      FSelStart = std::min(anchor, pos);
      FSelLength = std::abs(anchor - pos);
    } else {
      FSelStart = pos;
      FSelLength = 0;
    }
  };
  auto eraseRange = [&](int from, int to) {  // code points [from, to)
    const size_t a = ByteOfCodePoint(FText, from), b = ByteOfCodePoint(FText, to);
    FText.erase(a, b - a);
    FCaret = FSelStart = from;
    FSelLength = 0;
    if (OnChange) OnChange(this);
  };

  switch (key) {
    case vk::Left:
      if (FSelLength > 0 && !extend)
        moveTo(FSelStart);
      else
        moveTo(FCaret - 1);
      return true;
    case vk::Right:
      if (FSelLength > 0 && !extend)
        moveTo(FSelStart + FSelLength);
      else
        moveTo(FCaret + 1);
      return true;
    case vk::Home:
      moveTo(0);
      return true;
    case vk::End:
      moveTo(length);
      return true;
    case vk::Back:
      if (FSelLength > 0)
        eraseRange(FSelStart, FSelStart + FSelLength);
      else if (FCaret > 0)
        eraseRange(FCaret - 1, FCaret);
      return true;
    case vk::Delete:
      if (FSelLength > 0)
        eraseRange(FSelStart, FSelStart + FSelLength);
      else if (FCaret < length)
        eraseRange(FCaret, FCaret + 1);
      return true;
    case vk::Return:
      if (OnReturn) OnReturn(this);
      return true;
    case 'A':
      if ((shift & ssCtrl) && !(shift & ssAlt)) {
        SelectAll();
        return true;
      }
      return false;
    case 'V':
      if ((shift & ssCtrl) && !(shift & (ssAlt | ssShift))) {
        Paste();
        return true;
      }
      return false;
    case vk::Insert:
      if ((shift & ssShift) && !(shift & (ssAlt | ssCtrl))) {
        Paste();
        return true;
      }
      return false;
    default:
      // Typed characters come again through TextInput; claim them so the form does not act on them.
      return key == 0 && ch >= 0x20;
  }
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0: no overlong forms, no surrogates,
// nothing past U+10FFFF. Text input is meant to be UTF-8, but a broken input method must not
// leave half a character in the name that is stored.
std::size_t WellFormedLength(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F))
    return 0;
  return n;
}

}  // namespace

void TEdit::TextInput(const std::string& utf8) {
  std::string clean;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = WellFormedLength(utf8, i);
    if (n == 0) {
      ++i;  // a stray byte is dropped
      continue;
    }
    const auto c = static_cast<unsigned char>(utf8[i]);
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;  // U+0080..U+009F
    if ((n > 1 && !c1) || (n == 1 && c >= 0x20 && c != 0x7F)) clean.append(utf8, i, n);
    i += n;
  }
  bool cut = false;
  if (MaxLength > 0) {
    // What is selected gets replaced, so it does not count against the room left.
    const int room = std::max(0, MaxLength - (CodePointCount(FText) - FSelLength));
    const std::size_t fits = ByteOfCodePoint(clean, room);
    cut = fits < clean.size();
    clean.resize(fits);
  }
  if (!clean.empty()) {
    const size_t from = ByteOfCodePoint(FText, FSelLength > 0 ? FSelStart : FCaret);
    const size_t to = FSelLength > 0 ? ByteOfCodePoint(FText, FSelStart + FSelLength) : from;
    FText.replace(from, to - from, clean);
    FCaret = CodePointCount(FText.substr(0, from)) + CodePointCount(clean);
    FSelStart = FCaret;
    FSelLength = 0;
    if (OnChange) OnChange(this);
  }
  if (cut && OnFull) OnFull(this);
}

void TEdit::Paste() {
  // Without a window (or with nothing on it) the clipboard reads as empty.
  char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
  const std::string pasted = text ? text : "";
  SDL_free(text);
  TextInput(pasted);
}

// --- TListView ---

std::string ElideText(const std::string& text, float maxWidth,
                      const std::function<float(const std::string&)>& width) {
  // No row is wider than a few thousand pixels; a longer text only costs time to measure.
  constexpr int kMaxMeasured = 512;
  const bool cut = CodePointCount(text) > kMaxMeasured;
  if (!cut && width(text) <= maxWidth) return text;
  static const std::string kEllipsis = "\xE2\x80\xA6";
  const int length = std::min(CodePointCount(text), kMaxMeasured);
  // Binary search for the most code points that fit with the ellipsis.
  int lo = 0, hi = length;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (width(text.substr(0, ByteOfCodePoint(text, mid)) + kEllipsis) <= maxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  std::string out = text.substr(0, ByteOfCodePoint(text, lo));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + kEllipsis;
}

float TListView::MaxScroll() const {
  return std::max(0.0f, static_cast<float>(Items.size()) * ItemHeight - Height());
}

void TListView::ScrollTo(float offset) {
  FScroll = std::clamp(offset, 0.0f, MaxScroll());
}

void TListView::ScrollIntoView(std::size_t index) {
  const float top = static_cast<float>(index) * ItemHeight;
  if (top + ItemHeight > FScroll + Height()) ScrollTo(top + ItemHeight - Height());
  if (top < FScroll) ScrollTo(top);
}

void TListView::KeepCurrentRowInView() {
  if (Items.empty() || !(ItemHeight > 0)) return;
  const int last = static_cast<int>(Items.size()) - 1;
  int first = static_cast<int>(std::ceil(FScroll / ItemHeight));
  int end = static_cast<int>(std::floor((FScroll + Height()) / ItemHeight)) - 1;
  // A list lower than a row shows part of one: that one.
  if (end < first) first = end = static_cast<int>(std::floor(FScroll / ItemHeight));
  FCurrentRow = std::clamp(FCurrentRow, std::clamp(first, 0, last), std::clamp(end, 0, last));
}

void TListView::MouseDown(TPointF absolute) {
  TControl::MouseDown(absolute);
  FDragging = true;
  FDragStartY = absolute.Y;
  FDragStartScroll = FScroll;
}

void TListView::MouseMove(TPointF absolute) {
  if (!FDragging) return;
  ScrollTo(FDragStartScroll - (absolute.Y - FDragStartY));
  KeepCurrentRowInView();
}

void TListView::SetCurrentRow(int row) {
  if (Items.empty()) {
    FCurrentRow = 0;
    return;
  }
  FCurrentRow = std::clamp(row, 0, static_cast<int>(Items.size()) - 1);
  // Scrolled into view.
  const float top = static_cast<float>(FCurrentRow) * ItemHeight;
  if (top < FScroll) ScrollTo(top);
  if (top + ItemHeight > FScroll + Height()) ScrollTo(top + ItemHeight - Height());
}

void TListView::MouseUp(TPointF absolute) {
  // A press that hardly moved is a click on a row, not a drag of the list.
  const bool click = FDragging && std::abs(absolute.Y - FDragStartY) < ItemHeight / 3;
  FDragging = false;
  TControl::MouseUp(absolute);
  if (!click || !OnRowChosen || !(ItemHeight > 0)) return;
  const float y = AbsoluteToLocal(absolute).Y + FScroll;
  const int row = static_cast<int>(std::floor(y / ItemHeight));
  if (y < 0 || row >= static_cast<int>(Items.size())) return;
  FCurrentRow = row;
  OnRowChosen(row);
}

void TListView::MouseCaptureLost() {
  FDragging = false;
}

bool TListView::MouseWheel(float deltaY) {
  const float before = FScroll;
  // A positive delta turns the wheel away from the user: show earlier rows.
  ScrollTo(FScroll - deltaY * WheelRows * ItemHeight);
  KeepCurrentRowInView();
  return FScroll != before;
}

TRectF TListView::ScrollThumb() const {
  const float content = static_cast<float>(Items.size()) * ItemHeight;
  if (!(MaxScroll() > 0) || !(content > 0)) return {};
  constexpr float kWidth = 4, kGap = 2, kShortest = 12;
  const float track = Height() - 2 * kGap;
  const float length = std::clamp(track * Height() / content, std::min(kShortest, track), track);
  const float top = kGap + (track - length) * (FScroll / MaxScroll());
  return {Width() - kGap - kWidth, top, Width() - kGap, top + length};
}

bool TListView::TakesKeyRepeat(std::uint16_t key) const {
  return key == vk::Up || key == vk::Down || key == vk::Prior || key == vk::Next;
}

bool TListView::KeyDownChoosable(std::uint16_t key, char16_t ch) {
  const int last = static_cast<int>(Items.size()) - 1;
  if (key == vk::Return || ch == u' ') {
    const int row = std::clamp(FCurrentRow, 0, last);
    OnRowChosen(row);
    return true;
  }
  // A page keeps the current row where it is in the view, as far as the list goes.
  const int page = std::max(1, static_cast<int>((Height() - ItemHeight) / ItemHeight));
  switch (key) {
    // Past either end the focus moves on, as it does from the other controls.
    case vk::Up:
      if (FCurrentRow <= 0) return false;
      SetCurrentRow(FCurrentRow - 1);
      return true;
    case vk::Down:
      if (FCurrentRow >= last) return false;
      SetCurrentRow(FCurrentRow + 1);
      return true;
    case vk::Prior:
    case vk::Next: {
      const int step = key == vk::Prior ? -page : page;
      ScrollTo(FScroll + static_cast<float>(step) * ItemHeight);
      SetCurrentRow(FCurrentRow + step);
      KeepCurrentRowInView();
      return true;
    }
    case vk::Home:
      SetCurrentRow(0);
      return true;
    case vk::End:
      SetCurrentRow(last);
      return true;
    default:
      return false;
  }
}

bool TListView::KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) {
  if (OnRowChosen && !Items.empty()) return KeyDownChoosable(key, ch);
  const float page = std::max(ItemHeight, Height() - ItemHeight);
  switch (key) {
    case vk::Up:
    case vk::Down: {
      const float before = FScroll;
      ScrollTo(FScroll + (key == vk::Up ? -ItemHeight : ItemHeight));
      return FScroll != before;
    }
    case vk::Prior:
      ScrollTo(FScroll - page);
      return true;
    case vk::Next:
      ScrollTo(FScroll + page);
      return true;
    case vk::Home:
      ScrollTo(0);
      return true;
    case vk::End:
      ScrollTo(MaxScroll());
      return true;
    default:
      return false;
  }
}

}  // namespace qi
