#include <algorithm>
#include <cmath>

#include "game/GameForm.h"
#include "game/ReplayDriver.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
#include "platform/Log.h"

namespace qi {

namespace {

constexpr int kFastSteps = 4;  // ticks a timer step while fast forward is held

// The watch screen's controls, in the window's logical pixels.
constexpr float kWatchButtonWidth = 64, kWatchButtonHeight = 32, kWatchButtonFont = 14, kWatchMargin = 8;
constexpr float kWatchCaptionFont = 13, kWatchCaptionHeight = 40, kWatchCaptionTop = 4, kWatchCaptionRadius = 6;
// The caption keeps clear of the score at the left and the sound buttons at the right; both are
// drawn with the playfield, at its scale.
constexpr float kWatchCaptionSide = 150;

bool IsPauseKeyOf(std::uint16_t key, char16_t c) {
  return key == vk::Pause || c == u'P' || c == u'p';
}
bool IsFastKey(char16_t c) {
  return c == u'F' || c == u'f';
}

}  // namespace

bool TGameForm::WatchReplay(const std::string& recording, const std::string& title,
                            std::optional<std::int64_t> stored) {
  // Never over a game in play, nor over another replay.
  if (FWatch || CurrentStage == stPlaying) return false;
  TReplay replay;
  try {
    replay = ReadReplay(recording);
  } catch (const TReplayError& e) {
    SDL_LogWarn(LogApp, "Replay of %s not played: %s", title.c_str(), e.what());
    ShowMsgBox(e.what());
    return false;
  }
  FWatchReturnStage = CurrentStage;
  FWatchReturnLast = LastStage;
  FWatchStored = stored;
  FWatchTitle = title;
  FWatchFast = false;
  MainMenuFrame->SetVisible(false);
  HighScoresFrame->SetVisible(false);
  GameOverFrame->SetVisible(false);
  FWatch = std::make_unique<TReplayDriver>(*this, std::move(replay));
  FWatch->Start();
  // The on-screen controls would steer nothing; the bar says what is shown and how to leave.
  LeftBTN->SetVisible(false);
  RightBTN->SetVisible(false);
  FireBTN->SetVisible(false);
  ReplayLBL->Text = "Replay: " + title + "\nP pause \u00B7 hold F fast \u00B7 Esc back";
  ReplayBar->SetVisible(true);
  ReplayBar->BringToFront();
  LayOutWatchControls();
  ReplayTimer->SetEnabled(true);
  FEnv.Platform.Invalidate();
  return true;
}

void TGameForm::LayOutWatchControls() {
  if (!FWatch) return;
  // The root is the recorded playfield, drawn `fit` times its size; a size divided by it is drawn
  // at the window's own.
  const float fit = FEnv.Platform.ContentScale();
  const float k = fit > 0 && std::isfinite(fit) ? 1 / fit : 1;
  const float w = Root->Width(), h = Root->Height();
  const float bw = kWatchButtonWidth * k, bh = kWatchButtonHeight * k, margin = kWatchMargin * k;
  for (TButton* b : {ReplayBackBTN, ReplayFastBTN}) {
    b->SetSize(bw, bh);
    b->TextSettings.FontSize = kWatchButtonFont * k;
    b->Position.Y = h - margin - bh;
  }
  ReplayBackBTN->Position.X = margin;
  ReplayFastBTN->Position.X = w - margin - bw;
  // Between the score and the sound buttons when there is room for it there, else across the top.
  const float side = w - 2 * kWatchCaptionSide >= 200 * k ? kWatchCaptionSide : margin;
  ReplayLBL->TextSettings.FontSize = kWatchCaptionFont * k;
  ReplayCaptionRect->Position = {side, kWatchCaptionTop * k};
  ReplayCaptionRect->SetSize(std::max(w - 2 * side, 1.0f), kWatchCaptionHeight * k);
  ReplayCaptionRect->XRadius = ReplayCaptionRect->YRadius = kWatchCaptionRadius * k;
  FEnv.Platform.Invalidate();
}

void TGameForm::ReplayTimerTimer(TObject*) {
  if (!FWatch || Paused() || FWatch->Finished()) return;
  const int steps = FWatchFast ? kFastSteps : 1;
  for (int i = 0; i < steps; ++i) {
    if (!FWatch->Step()) {
      WatchEnded();
      break;
    }
  }
  FEnv.Platform.Invalidate();
}

void TGameForm::WatchEnded() {
  ReplayTimer->SetEnabled(false);
  const TReplayOutcome& outcome = FWatch->Outcome();
  std::string text = "Replay over: " + std::to_string(outcome.Score) + " points.\n";
  if (!outcome.Matched) {
    text += "It does not match its recording: " + outcome.Problem + ".";
  } else if (FWatchStored && *FWatchStored != outcome.Score) {
    text += "It does not match the stored score of " + std::to_string(*FWatchStored) + ".";
  } else {
    text += FWatchStored ? "It matches the stored score." : "It matches its recording.";
  }
  SDL_LogInfo(LogApp, "Replay of %s: %s", FWatchTitle.c_str(), text.c_str());
  FDialogs->MessageDialog(text, {mrOk}, mrOk, [this](TModalResult) { StopWatching(); });
}

void TGameForm::StopWatching() {
  if (!FWatch) return;
  ReplayTimer->SetEnabled(false);
  FWatchFast = false;
  PauseLoop();
  ReplayBar->SetVisible(false);
  LeftBTN->SetVisible(true);
  RightBTN->SetVisible(true);
  FireBTN->SetVisible(true);
  ClearLevel(false);
  // The driver puts back the random source, the playfield's size and what else the replay moved.
  FWatch.reset();
  if (FWatchReturnStage == stHighScores) {
    HighScores().InitFrame();
    SetStage(stHighScores);
    LastStage = FWatchReturnLast;  // Back from the table goes where it went before watching
  } else {
    ShowMainMenu();
  }
}

void TGameForm::SetReplayFast(bool fast) {
  if (!FWatch) fast = false;
  FWatchFast = fast;
}

bool TGameForm::WatchKeyDown(std::uint16_t Key, char16_t KeyChar) {
  if (Key == vk::HardwareBack) {
    StopWatching();
    return true;
  }
  if (IsPauseKeyOf(Key, KeyChar)) {
    TogglePause();
    return true;
  }
  if (IsFastKey(KeyChar)) {
    SetReplayFast(true);
    return true;
  }
  return false;
}

void TGameForm::WatchKeyUp(std::uint16_t Key, char16_t KeyChar) {
  if (IsFastKey(KeyChar)) SetReplayFast(false);
}

}  // namespace qi
