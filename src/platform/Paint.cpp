// Temporary: the painter replaces these.
#include "platform/Control.h"
#include "platform/Widgets.h"
namespace qi {
void TRectangle::Paint(TCanvas&) const {}
void TLine::Paint(TCanvas&) const {}
void TLabel::Paint(TCanvas&) const {}
void TText::Paint(TCanvas&) const {}
void TImage::Paint(TCanvas&) const {}
void TWindowRoot::Paint(TCanvas&) const {}
void TButton::Paint(TCanvas&) const {}
void TSwitch::Paint(TCanvas&) const {}
void TEdit::Paint(TCanvas&) const {}
void TListView::Paint(TCanvas&) const {}
}  // namespace qi
