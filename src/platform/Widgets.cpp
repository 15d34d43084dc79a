// Temporary: the widget behaviour replaces these.
#include "platform/Widgets.h"
namespace qi {
void TButton::MouseDown(TPointF a) { TControl::MouseDown(a); }
void TButton::MouseMove(TPointF) {}
void TButton::MouseUp(TPointF a) { TControl::MouseUp(a); }
void TSwitch::Click() { FChecked = !FChecked; if (OnSwitch) OnSwitch(this); TControl::Click(); }
bool TSwitch::KeyDown(std::uint16_t&, char16_t&, unsigned) { return false; }
void TEdit::SetText(const std::string& t) { FText = t; }
void TEdit::SelectAll() {}
void TEdit::MouseDown(TPointF) {}
bool TEdit::KeyDown(std::uint16_t&, char16_t&, unsigned) { return false; }
void TEdit::TextInput(const std::string& s) { FText += s; }
TRectF TEdit::ClearButtonRect() const { return {}; }
float TListView::MaxScroll() const { return 0; }
void TListView::ScrollTo(float) {}
void TListView::MouseDown(TPointF) {}
void TListView::MouseMove(TPointF) {}
void TListView::MouseUp(TPointF) {}
bool TListView::MouseWheel(float) { return false; }
bool TListView::KeyDown(std::uint16_t&, char16_t&, unsigned) { return false; }
}  // namespace qi
