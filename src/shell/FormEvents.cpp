/*
 * Hands the window's events to the game form, one call each, and adapts them only where the two
 * sides differ. Handlers that take a sender get the form's root control, the close question turns
 * a by-reference flag into a return value, and pad actions become calls to the form's own
 * handlers. No state is kept here: whether a game is running or a score is waiting is asked of the
 * form at every call.
 */
#include "shell/FormEvents.h"

#include "highscores/FrameHighScores.h"

namespace qi {

void TFormEvents::FormKeyDown(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) {
  F.FormKeyDown(F.Root.get(), Key, KeyChar, Shift);
}

void TFormEvents::FormKeyUp(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) {
  F.FormKeyUp(F.Root.get(), Key, KeyChar, Shift);
}

void TFormEvents::FormMouseMove(unsigned Shift, float X, float Y) {
  F.FormMouseMove(F.Root.get(), Shift, X, Y);
}

void TFormEvents::FormResize() {
  F.FormResize(F.Root.get());
}

bool TFormEvents::CloseQuery() {
  // False means the form has put its exit question over a running game. A Yes there quits the
  // program itself, and a second close while the question is open comes back true.
  bool canClose = true;
  F.FormCloseQuery(F.Root.get(), canClose);
  return canClose;
}

bool TFormEvents::HandleAppEvent(TApplicationEvent e) {
  return F.HandleAppEvent(e);
}

void TFormEvents::OrientationChanged() {
  F.OrientationChanged();
}

void TFormEvents::FormDeactivate() {
  F.FormDeactivate();
}

void TFormEvents::DataArrived() {
  F.DataArrived();
}

bool TFormEvents::GameInProgress() const {
  // PlayerData comes first, so without it the answer is false whatever the stage; a watched
  // recording gives false even in stPlaying.
  return F.PlayerData && !F.Watching() && (F.CurrentStage == stPlaying || F.CurrentStage == stLevelComplete);
}

bool TFormEvents::ScorePending() const {
  return F.HighScores().InputBoxOpen();
}

void TFormEvents::SystemMessage(const std::string& text) {
  F.ShowMsgBox(text);
}

void TFormEvents::FullScreenChanged(bool on) {
  F.FullScreenFollowed(on);
}

void TFormEvents::PadAction(TPadAction a) {
  TObject* s = F.Root.get();
  switch (a) {
    case TPadAction::LeftDown:
      F.LeftActionDownExecute(s);
      break;
    case TPadAction::LeftUp:
      F.LeftActionUpExecute(s);
      break;
    case TPadAction::RightDown:
      F.RightActionDownExecute(s);
      break;
    case TPadAction::RightUp:
      F.RightActionUpExecute(s);
      break;
    case TPadAction::UpDown:
      F.UpActionDownExecute(s);
      break;
    case TPadAction::UpUp:
      F.UpActionUpExecute(s);
      break;
    case TPadAction::SouthDown:
      F.FireActionDownExecute(s);
      break;
    case TPadAction::SouthUp:
      F.FireActionUpExecute(s);
      break;
    case TPadAction::Start:
      F.TogglePause();
      break;
    case TPadAction::East: {
      // The window turns the east button into the Back key before it gets here.
      std::uint16_t key = vk::HardwareBack;
      // FormKeyDown takes both by reference, so they must be variables; whatever it writes back is
      // dropped.
      char16_t ch = 0;
      F.FormKeyDown(s, key, ch, 0);
      break;
    }
    case TPadAction::DownDown:
    case TPadAction::DownUp:
      break;  // down means nothing in play
    case TPadAction::RightShoulderDown:
    case TPadAction::RightShoulderUp:
      // Fast forward while watching a recorded game; nothing in play.
      F.SetReplayFast(a == TPadAction::RightShoulderDown);
      break;
    case TPadAction::North:
      break;  // it only answers boxes
  }
}

}  // namespace qi
