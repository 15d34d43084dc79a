/*
 * Message boxes are built here as control trees under the window root and taken down again once
 * answered. MessageDialog makes the dimmer, box, text and buttons, then puts the record at the end
 * of FOpen, whose last entry is the topmost box that keys and Answer act on. Button clicks,
 * Answer, HandleKey and Withdraw meet in Close, which detaches the overlay, moves the record to
 * FClosed and then runs the callback. CollectGarbage destroys what waits in FClosed, so it has to
 * be called between events.
 */
#include "platform/Dialogs.h"

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"

namespace qi {

namespace {

constexpr float kBoxMaxWidth = 380;
constexpr float kScreenMargin = 20;
constexpr float kPadding = 16;
constexpr float kFontSize = 15;
constexpr float kButtonBarHeight = 44;
constexpr float kButtonWidth = 96;
constexpr float kButtonHeight = 32;

const char* Caption(TModalResult r) {
  switch (r) {
    case mrYes:
      return "Yes";
    case mrNo:
      return "No";
    case mrCancel:
      return "Cancel";
    default:
      return "OK";
  }
}

}  // namespace

// Covers the root, takes every click, and keeps its box fitted and centred when the window resizes.
class TDialogDimmer : public TRectangle {
 public:
  TRectangle* Box = nullptr;
  const TText* Message = nullptr;

 protected:
  void DoRealign() override {
    if (Box && Message) {
      // A root 1000 wide gives 960, cut to 380; one 200 wide gives 160; below 160 the box stays at
      // 120.
      const float w = std::clamp(Width() - 2 * kScreenMargin, 120.0f, kBoxMaxWidth);
      const float textH = MeasureText(Message->Text, Message->TextSettings, w - 2 * kPadding).Height;
      // The sum mirrors the margins set in MessageDialog: 16 above the text, 8 below it, 44 for
      // the bar and 6 under it, so text 40 high gives 114. Change them together.
      const float h = std::min(kPadding + textH + 8 + kButtonBarHeight + 6,
                               std::max(100.0f, Height() - 2 * kScreenMargin));
      Box->SetSize(w, h);
    }
    TRectangle::DoRealign();
  }
};

// One box, open or waiting in FClosed. Overlay owns the controls; Message and Buttons only point
// at them and die with it.
struct TDialogService::TDialog {
  std::unique_ptr<TDialogDimmer> Overlay;
  TText* Message = nullptr;
  std::vector<TButton*> Buttons;
  TModalResult Default = mrOk;
  TModalResult Cancel = mrOk;
  TDialogInput Input = TDialogInput::Focus;
  std::function<void(TModalResult)> OnClose;
  int Id = 0;
};

TDialogService::TDialogService(TWindowRoot& root) : FRoot(root) {}

// Boxes still open go without an answer: no onClose runs here.
TDialogService::~TDialogService() {
  FOpen.clear();
  FClosed.clear();
}

int TDialogService::MessageDialog(const std::string& text, std::vector<TModalResult> buttons,
                                  TModalResult defaultButton, std::function<void(TModalResult)> onClose,
                                  TDialogInput input) {
  // Done before front() and the division by buttons.size() below, which both need at least one
  // button.
  if (buttons.empty()) buttons.push_back(mrOk);
  auto has = [&buttons](TModalResult r) {
    return std::find(buttons.begin(), buttons.end(), r) != buttons.end();
  };

  auto d = std::make_unique<TDialog>();
  d->Default = has(defaultButton) ? defaultButton : buttons.front();
  // Yes and No give No; a lone OK gives OK; Yes and OK give mrCancel, which no button carries, so
  // onClose must be ready for it.
  d->Cancel = has(mrCancel) ? mrCancel : has(mrNo) ? mrNo : buttons.size() == 1 ? buttons.front() : mrCancel;
  d->OnClose = std::move(onClose);
  d->Input = input;
  d->Id = FNextId++;
  const bool overAction = input == TDialogInput::AnswerKeysOnly;

  auto* dimmer = new TDialogDimmer;
  d->Overlay.reset(dimmer);
  dimmer->Name = "DialogOverlay";
  dimmer->TopMost = true;
  dimmer->Modal = true;
  dimmer->Align = TAlignLayout::Contents;
  dimmer->Fill.Kind = TBrushKind::Solid;
  // Over live action the player must still see what comes at the ship.
  dimmer->Fill.Color = overAction ? 0x55000000 : 0x99000000;
  dimmer->Stroke.Kind = TBrushKind::None;

  // The dimmer owns the box and its contents; the tree only shows them.
  auto* box = dimmer->CreateComponent<TRectangle>();
  box->Align = TAlignLayout::Center;
  box->XRadius = box->YRadius = 12;
  box->Fill.Color = 0xF2281446;
  box->Stroke.Color = 0xFF8B3DFF;
  box->Stroke.Thickness = 1.5f;
  box->SetParent(dimmer);
  dimmer->Box = box;

  auto* bar = dimmer->CreateComponent<TGridPanelLayout>();
  bar->Align = TAlignLayout::Bottom;
  bar->Margins = {kPadding, 0, kPadding, 6};
  bar->SetHeight(kButtonBarHeight);
  bar->ColumnPercents.assign(buttons.size(), 100.0f / static_cast<float>(buttons.size()));
  bar->SetParent(box);

  auto* message = dimmer->CreateComponent<TText>();
  message->Name = "DialogMessage";
  message->Align = TAlignLayout::Client;
  message->Margins = {kPadding, kPadding, kPadding, 8};
  message->Text = text;
  message->TextSettings.FontSize = kFontSize;
  message->TextSettings.Color = 0xFFFFFFFF;
  message->SetParent(box);
  dimmer->Message = message;
  d->Message = message;

  // Stays valid for the buttons' callbacks: the record keeps its heap address while its unique_ptr
  // moves to FOpen and on to FClosed.
  TDialog* raw = d.get();
  for (TModalResult r : buttons) {
    auto* b = dimmer->CreateComponent<TButton>();
    b->Text = Caption(r);
    b->TextSettings.FontSize = 14;
    b->TextSettings.HorzAlign = TTextAlign::Center;
    b->IsDefault = r == d->Default;
    b->TabStop = !overAction;
    b->Tag = r;
    b->SetSize(kButtonWidth, kButtonHeight);
    b->OnClick = [this, raw, r](TObject*) { Close(raw, r); };
    bar->AddItem(b);
    d->Buttons.push_back(b);
  }

  dimmer->SetParent(&FRoot);
  dimmer->BringToFront();
  dimmer->SetBounds(0, 0, FRoot.Width(), FRoot.Height());
  dimmer->RealignTree();
  const int id = d->Id;
  FOpen.push_back(std::move(d));
  return id;
}

// A dialog that is not in FOpen is ignored, so a second click on a closed box's button answers
// nothing.
void TDialogService::Close(TDialog* dialog, TModalResult result) {
  auto it = std::find_if(FOpen.begin(), FOpen.end(), [dialog](const auto& p) { return p.get() == dialog; });
  if (it == FOpen.end()) return;
  // Off the open list and out of the scene before the callback runs, so onClose may open or answer
  // other boxes and finds this one closed.
  std::unique_ptr<TDialog> d = std::move(*it);
  FOpen.erase(it);
  d->Overlay->SetParent(nullptr);
  auto onClose = std::move(d->OnClose);
  d->OnClose = nullptr;
  // The button whose click got us here is still running: its overlay waits in the graveyard.
  FClosed.push_back(std::move(d));
  // A count and not a flag, since onClose may close another box; while it is above 0,
  // CollectGarbage destroys nothing.
  ++FClosing;
  if (onClose) onClose(result);
  --FClosing;
}

bool TDialogService::IsOpen(int id) const {
  return std::any_of(FOpen.begin(), FOpen.end(), [id](const auto& p) { return p->Id == id; });
}

// Clearing OnClose first lets Close do its usual work with no callback, so mrNone reaches nobody.
bool TDialogService::Withdraw(int id) {
  auto it = std::find_if(FOpen.begin(), FOpen.end(), [id](const auto& p) { return p->Id == id; });
  if (it == FOpen.end()) return false;
  (*it)->OnClose = nullptr;
  Close(it->get(), mrNone);
  return true;
}

void TDialogService::Answer(TModalResult result) {
  if (!FOpen.empty()) Close(FOpen.back().get(), result);
}

bool TDialogService::HandleKey(std::uint16_t key, char16_t ch) {
  if (FOpen.empty()) return false;
  TDialog* top = FOpen.back().get();
  if (key == vk::Return) {
    Close(top, top->Default);
    return true;
  }
  if (key == vk::HardwareBack || key == vk::Escape) {
    Close(top, top->Cancel);
    return true;
  }
  // Typed letters arrive with key code 0; Ctrl+Y and the like do not answer.
  const TModalResult byLetter = key != 0          ? mrNone
                                : ch == u'y' || ch == u'Y' ? mrYes
                                : ch == u'n' || ch == u'N' ? mrNo
                                                           : mrNone;
  // A Y typed at a box with OK and Cancel finds no button and stays unused.
  if (byLetter != mrNone) {
    for (const TButton* b : top->Buttons)
      if (b->Tag == byLetter) {
        Close(top, byLetter);
        return true;
      }
  }
  return false;
}

TDialogInput TDialogService::TopInput() const {
  return FOpen.empty() ? TDialogInput::Focus : FOpen.back()->Input;
}

// The reference points into the topmost record, so do not hold it past CollectGarbage.
const std::vector<TButton*>& TDialogService::Buttons() const {
  static const std::vector<TButton*> none;
  return FOpen.empty() ? none : FOpen.back()->Buttons;
}

TControl* TDialogService::TopOverlay() const {
  return FOpen.empty() ? nullptr : FOpen.back()->Overlay.get();
}

std::string TDialogService::TopText() const {
  return FOpen.empty() ? std::string() : FOpen.back()->Message->Text;
}

TModalResult TDialogService::TopDefault() const {
  return FOpen.empty() ? mrNone : FOpen.back()->Default;
}

TModalResult TDialogService::TopCancel() const {
  return FOpen.empty() ? mrNone : FOpen.back()->Cancel;
}

void TDialogService::CollectGarbage() {
  if (FClosing == 0) FClosed.clear();
}

}  // namespace qi
