#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/Widgets.h"

namespace qi {

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// How a box takes the keyboard and the pad.
enum class TDialogInput {
  // Its buttons take the focus: the arrows and Tab move it, Enter and Space press.
  Focus,
  // A question over live action: no button takes the focus, so every key and pad button that
  // does not answer the box goes on to the window as if the box were not there. It is answered
  // only on purpose: Enter or the pad's north button (its default), Escape or Back (its cancel
  // answer), Y or N for Yes or No, or a click on a button.
  AnswerKeysOnly,
};

// Message boxes drawn inside the window: a dimmer over the whole root that swallows every click,
// with a rounded box of text and buttons in its centre. MessageDialog returns at once; the answer
// comes through onClose, exactly once, after the overlay has left the scene. Boxes stack above
// everything else in the window, and keys, clicks and Answer go to the topmost.
class TDialogService {
 public:
  explicit TDialogService(TWindowRoot& root);
  ~TDialogService();
  TDialogService(const TDialogService&) = delete;
  TDialogService& operator=(const TDialogService&) = delete;

  // Empty buttons means a single OK. A default that is not among the buttons becomes the first.
  // Returns the box's id, for Withdraw.
  int MessageDialog(const std::string& text, std::vector<TModalResult> buttons, TModalResult defaultButton,
                    std::function<void(TModalResult)> onClose, TDialogInput input = TDialogInput::Focus);

  bool IsOpen() const { return !FOpen.empty(); }
  int OpenCount() const { return static_cast<int>(FOpen.size()); }
  bool IsOpen(int id) const;

  // Closes the topmost box with this answer.
  void Answer(TModalResult result);
  // Takes a box away unanswered: its onClose never runs. False when it is no longer open.
  bool Withdraw(int id);
  // Return answers with the default button, Escape or Back with the cancel answer (Cancel, else
  // No, else the only button), a typed Y or N with Yes or No where the box has it. True when the
  // key was used.
  bool HandleKey(std::uint16_t key, char16_t ch = 0);
  // The topmost box's way with the keyboard; Focus when none is open.
  TDialogInput TopInput() const;

  // The topmost box, for tests and for routing keys; empty or null when none is open.
  const std::vector<TButton*>& Buttons() const;
  TControl* TopOverlay() const;
  std::string TopText() const;
  TModalResult TopDefault() const;
  TModalResult TopCancel() const;

  // Destroys the overlays of closed boxes. Call between events, never from inside a handler.
  void CollectGarbage();

 private:
  struct TDialog;
  void Close(TDialog* dialog, TModalResult result);

  TWindowRoot& FRoot;
  std::vector<std::unique_ptr<TDialog>> FOpen;
  std::vector<std::unique_ptr<TDialog>> FClosed;
  int FClosing = 0;
  int FNextId = 1;
};

}  // namespace qi
