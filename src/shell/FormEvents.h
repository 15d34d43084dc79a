/*
 * Puts a game form behind the window's IWindowHandler interface, so that the window can report
 * input, resizing, closing and program events through that interface alone.
 */
#pragma once

#include "game/GameForm.h"
#include "platform/Navigation.h"

namespace qi {

// Passes the window's events on to the form's handlers.
class TFormEvents final : public IWindowHandler {
 public:
  explicit TFormEvents(TGameForm& form) : F(form) {}

  void FormKeyDown(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) override;
  void FormKeyUp(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) override;
  void FormMouseMove(unsigned Shift, float X, float Y) override;
  void FormResize() override;
  bool CloseQuery() override;
  bool HandleAppEvent(TApplicationEvent e) override;
  void OrientationChanged() override;
  void PadAction(TPadAction a) override;
  void FormDeactivate() override;
  void DataArrived() override;
  bool GameInProgress() const override;
  bool ScorePending() const override;
  void SystemMessage(const std::string& text) override;
  void FullScreenChanged(bool on) override;

 private:
  // Not owned: the form must outlive this object, and a reference cannot be pointed at another
  // form later.
  TGameForm& F;
};

}  // namespace qi
