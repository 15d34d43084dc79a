#include <algorithm>
#include <cmath>

#include "game/GameForm.h"
#include "game/SpriteTags.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"

namespace qi {

bool TGameForm::HandleAppEvent(TApplicationEvent AAppEvent) {
  if (AAppEvent == TApplicationEvent::BecameActive) {
    // A pause the player chose waits for the player, and an open message for its answer.
    if (CurrentStage == stPlaying && !GameLoop->Enabled() && !Paused() && !FHeldByMessage) {
      Recorder.Event(TReplayOp::Foreground);
      ResumeLoop();
      PauseAnimations(false);
    }
  } else if (AAppEvent == TApplicationEvent::EnteredBackground) {
    if (CurrentStage == stPlaying && GameLoop->Enabled()) {
      Recorder.Event(TReplayOp::Background);
      PauseAnimations(true);
      PauseLoop();
    }
    // A phone or a browser may end the program in the background without closing its window.
    SaveChangedSettings();
  }
  return true;
}

void TGameForm::PauseAnimations(bool pause) {
  for (TControl* cell : Enemies->ControlCollection())
    if (TBitmapListAnimation* a = SpriteAnimation(*cell)) a->SetPause(pause);
  if (!ExplosionList) return;
  for (int i = ExplosionList->Count() - 1; i >= 0; --i)
    if (TBitmapListAnimation* a = SpriteAnimation(*(*ExplosionList)[i])) a->SetPause(pause);
}

TScreenOrientation TGameForm::CurrentOrientation() const {
  return FEnv.Platform.CurrentOrientation();
}

void TGameForm::OrientationChanged() {
  if (CurrentStage != stPlaying || ReplayDriven) return;
  const TScreenOrientation now = CurrentOrientation();
  const bool turned =
      (now == TScreenOrientation::Portrait && ScreenOrientation == TScreenOrientation::Landscape) ||
      (now == TScreenOrientation::Landscape && ScreenOrientation == TScreenOrientation::Portrait);
  if (!turned) return;
  Recorder.Event(TReplayOp::Turn, static_cast<std::uint8_t>(now));
  ReorientSprites();
  ScreenOrientation = now;
}

void TGameForm::ReorientSprites(bool keepShip) {
  if (keepShip)
    KeepShipInField();
  else
    CenterShip();
  SwapAxes(ProjList.get());
  SwapAxes(EnemyProjList.get());
  SwapAxes(ExplosionList.get());
  SwapAxes(CollectList.get());
}

void TGameForm::SwapAxes(TSpriteList* list) {
  if (!list) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    TRectangle* s = (*list)[i];
    const float x = s->Position.X, y = s->Position.Y;
    s->Position = {y, x};
  }
}

void TGameForm::ExitDialog(TObject*) {
  AskToLeaveTheGame(false);
}

void TGameForm::AskToLeaveTheGame(bool thenQuit) {
  // Play goes on behind the question, so the keys that play go on playing: only a deliberate
  // answer (Enter, a click, Y or N, Escape, the pad's north or east button) ends the game.
  Recorder.Event(TReplayOp::ExitAsked);
  const int id = FDialogs->MessageDialog(
      "Exit the game?", {mrYes, mrNo}, mrYes,
      [this, thenQuit](TModalResult result) {
        Recorder.Event(TReplayOp::ExitAnswered, result == mrYes ? 1 : 0);
        if (result != mrYes) return;
        if (PlayerData) Recorder.Finish(TReplayEnding::Left, PlayerData->Score, Rng().State().Draws);
        EndGame();
        ClearLevel(false);
        // A name box left open by the game that just ended would offer its score again later.
        HighScores().CloseInputBox();
        ShowMainMenu();
        if (thenQuit) FEnv.Platform.Quit();
      },
      TDialogInput::AnswerKeysOnly);
  std::erase_if(FExitQuestions, [this](int open) { return !FDialogs->IsOpen(open); });
  FExitQuestions.push_back(id);
}

bool TGameForm::ExitQuestionOpen() const {
  return std::any_of(FExitQuestions.begin(), FExitQuestions.end(), [this](int id) { return FDialogs->IsOpen(id); });
}

void TGameForm::WithdrawExitQuestions() {
  for (int id : FExitQuestions) FDialogs->Withdraw(id);
  FExitQuestions.clear();
}

void TGameForm::ShowMsgBox(const std::string& S) {
  const int id = FDialogs->MessageDialog(S, {mrOk}, mrOk, [this](TModalResult) { MessageClosed(); });
  std::erase_if(FMessages, [this](int open) { return !FDialogs->IsOpen(open); });
  FMessages.push_back(id);
  HoldPlayForMessage();
}

bool TGameForm::MessageOpen() const {
  return std::any_of(FMessages.begin(), FMessages.end(), [this](int id) { return FDialogs->IsOpen(id); });
}

// A message shown over play holds it, as the background does, until the last message closes;
// nothing comes at the ship while the player reads.
void TGameForm::HoldPlayForMessage() {
  if (CurrentStage != stPlaying || !MessageOpen()) return;
  FHeldByMessage = true;
  if (!GameLoop->Enabled()) return;
  PauseAnimations(true);
  PauseLoop();
}

void TGameForm::MessageClosed() {
  if (MessageOpen() || !FHeldByMessage) return;
  FHeldByMessage = false;
  // A pause the player chose meanwhile waits for the player.
  if (CurrentStage == stPlaying && PlayerData && !FPaused && !GameLoop->Enabled()) {
    ResumeLoop();
    PauseAnimations(false);
  }
}

void TGameForm::QuitDialog() {
  // Nothing is in play on the menu, so the box takes the keyboard as any other.
  const int id = FDialogs->MessageDialog("Exit the game?", {mrYes, mrNo}, mrYes, [this](TModalResult result) {
    if (result == mrYes) FEnv.Platform.Quit();
  });
  std::erase_if(FExitQuestions, [this](int open) { return !FDialogs->IsOpen(open); });
  FExitQuestions.push_back(id);
}

void TGameForm::ToggleFullScreen() {
  // The switch's own handler switches the window, so both ways of switching are remembered alike.
  SettingsFrame->FullScreenSwitch->SetIsChecked(!FullScreenEnabled);
  SettingsFrameFullScreenSwitchSwitch(SettingsFrame->FullScreenSwitch);
}

bool TGameForm::GameInProgress() const {
  return PlayerData && !CleanedUp && (CurrentStage == stPlaying || CurrentStage == stLevelComplete);
}

// Every close of the window comes here: its close button, Alt+F4, the system's quit.
void TGameForm::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  // A web page that goes cannot wait for an answer; a recording being watched loses nothing.
  if (!FEnv.Platform.DesktopWindow() || Watching() || ReplayDriven) return;
  // Asked again while the question is up, the player means it.
  if (ExitQuestionOpen()) return;
  if (GameInProgress()) {
    // As Back does; Yes leaves the game and then the program.
    AskToLeaveTheGame(true);
    CanClose = false;
  }
}

void TGameForm::FormDestroy(TObject*) {
  // A finished game's score waiting for its name is kept, under the name typed so far.
  HighScores().KeepPendingScoreOnQuit();
  // Closing the window on the settings screen keeps what its switches show, as leaving it would.
  if (CurrentStage == stSettings) TakeSettingsSwitches();
  SaveSettings();
  OrientationChangedId = 0;
}

void TGameForm::FormResize(TObject*) {
  if (ReplayDriven) {
    // The replay keeps the playfield it recorded, drawn to fit the window: only the watch screen's
    // own controls follow the window's scale.
    LayOutWatchControls();
    return;
  }
  LayOutTouchButtons();
  const TSizeF field = RecordedFieldSize();
  Recorder.Resize(field.Width, field.Height);
  FollowFieldSize();
}

namespace {

constexpr float kDesignButtonPx = 50;  // the touch buttons' side at the design size
constexpr float kThumbPx = 44;         // the least side a thumb can use, in the window's own pixels
constexpr float kButtonEdgePx = 8;     // between a button and the window's edges
constexpr float kArrowGapPx = 6;       // between the two arrows
constexpr float kLaneGapPx = 4;        // between the ship's lane and the buttons below it

}  // namespace

float TGameForm::TouchButtonSide() const {
  const float scale = FEnv.Platform.ViewScale();
  return std::max(kDesignButtonPx, std::ceil(kThumbPx / (scale > 0 ? scale : 1)));
}

float TGameForm::TouchStripHeight() const {
  return TouchButtonSide() + kButtonEdgePx + kLaneGapPx;
}

TSizeF TGameForm::RecordedFieldSize() const {
  return {Root->Width(), Root->Height() - FTouchStrip};
}

void TGameForm::LayOutTouchButtons(bool roomForThem) {
  const float side = TouchButtonSide();
  const float strip = TouchStripHeight();
  // Never less than the design's field: a window without that room keeps the buttons over it.
  const float wanted = roomForThem && Root->Height() - strip >= kDesignHeight ? strip : 0;
  if (wanted != FTouchStrip) {
    ScreenLayout->Margins.Bottom += wanted - FTouchStrip;
    WallLayout->Margins.Bottom += wanted - FTouchStrip;
    FTouchStrip = wanted;
    Root->RealignTree();
  }
  const float top = Root->Height() - kButtonEdgePx - side;
  LeftBTN->SetBounds(kButtonEdgePx, top, side, side);
  RightBTN->SetBounds(kButtonEdgePx + side + kArrowGapPx, top, side, side);
  FireBTN->SetBounds(Root->Width() - kButtonEdgePx - side, top, side, side);
}

void TGameForm::FollowFieldSize(bool keepShip) {
  // A player steering along the bottom keeps the ship under the thumb when the window changes.
  if (keepShip && CurrentStage == stPlaying && !CleanedUp)
    KeepShipInField();
  else
    CenterShip();
  KeepFormationInField(FFieldHeight);
  FFieldHeight = ScreenLayout->Height();
}

void TGameForm::KeepShipInField() {
  Ship->Position.X = ShipLaneX(Ship->Position.X);
  Ship->Position.Y = ScreenLayout->Height() - Ship->Height() - kShipStandPx;
  Ship->SnapMotion();
}

}  // namespace qi
