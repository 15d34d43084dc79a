#include "highscores/FrameHighScores.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

TFrameHighScores::TFrameHighScores(TFrameHighScoresView& view, std::function<std::string()> documentsFolder,
                                   std::function<void(const std::string&)> showMessage,
                                   std::function<void(TControl*)> setFocus)
    : FView(view),
      FDocumentsFolder(std::move(documentsFolder)),
      FShowMessage(std::move(showMessage)),
      FSetFocus(std::move(setFocus)) {
  FView.InputEdit->OnReturn = [this](TObject* sender) { OkayBTNClick(sender); };
  FView.ListView1->OnRowChosen = [this](int row) { RowChosen(row); };
}

std::string TFrameHighScores::TrimName(const std::string& name) {
  size_t first = 0, last = name.size();
  while (first < last && static_cast<unsigned char>(name[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(name[last - 1]) < 33) --last;
  return name.substr(first, last - first);
}

void TFrameHighScores::FireScoresListBeforeConnect(TObject*) {
  const std::string folder = FDocumentsFolder();
  FDatabasePath = folder + "HighScores.s3db";
  // A fresh account may have no Documents folder yet; the table needs one to live in.
  std::error_code ec;
  std::filesystem::create_directories(PathFromUtf8(folder), ec);
}

void TFrameHighScores::FireScoresListAfterConnect(TObject*) {
  // The store creates the table as part of opening, so a broken file fails right there.
}

void TFrameHighScores::InitFrame() {
  // Once open, the list is filled at the first visit and after every save. A table that failed to
  // open (locked for a moment, say) is tried again at the next use.
  if (FLoaded && FStore.IsOpen()) return;
  FLoaded = true;
  std::string failure;
  try {
    Connect();
    FillList();
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High-score table %s unavailable: %s", FDatabasePath.c_str(), e.what());
    failure = e.what();
  }
  // The same failure again on a later visit is not news; a new one is.
  if (!failure.empty() && failure != FLastFailure && FShowMessage) FShowMessage(failure);
  FLastFailure = failure;
}

void TFrameHighScores::Connect() {
  FireScoresListBeforeConnect(nullptr);
  FStore.Open(FDatabasePath);
  FireScoresListAfterConnect(nullptr);
}

void TFrameHighScores::FillList() {
  auto& items = FView.ListView1->Items;
  items.clear();
  FEntries = FStore.ReadEntries();
  for (const auto& e : FEntries)
    items.push_back({DisplayName(e.Row.Name), std::to_string(e.Row.Score), e.HasReplay ? ReplayMark : ""});
  FView.ListView1->SetCurrentRow(FView.ListView1->CurrentRow());
  FView.ListView1->ScrollTo(FView.ListView1->ScrollOffset());
}

std::string TFrameHighScores::DisplayName(std::string name) {
  // No row shows more than this; cutting here keeps a pathological name from being measured on
  // every frame. The list itself ends a name that is still too wide with an ellipsis.
  size_t codePoints = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (codePoints++ == MaxListedNameLength) {
      name.resize(i);
      name += "\xE2\x80\xA6";  // …
      break;
    }
  }
  return name;
}

void TFrameHighScores::AddScore(const std::string& Name, std::int32_t Score, std::string Replay) {
  if (!TrimName(Name).empty()) {
    SaveScore(Name, Score, Replay);
    return;
  }
  SetPendingScore(*FView.InputEdit, Score);
  FPendingReplay = std::move(Replay);
  FView.InputBGRect->SetVisible(true);
  FView.InputBGRect->BringToFront();
  FView.InputBoxRect->SetVisible(true);
  FView.InputBoxRect->BringToFront();
  // Ready to type: the last name is selected, so typing replaces it and Enter keeps it.
  FView.InputEdit->SelectAll();
  if (FSetFocus) FSetFocus(FView.InputEdit);
}

bool TFrameHighScores::SaveScore(const std::string& Name, std::int32_t Score, const std::string& Replay) {
  if (TrimName(Name).empty()) return false;
  std::int64_t rowId = 0;
  try {
    if (!FStore.IsOpen()) Connect();
    rowId = FStore.Insert(Name, Score);
  } catch (const THighScoreError& e) {
    SDL_LogWarn(LogScores, "Score not saved: %s", e.what());
    if (FShowMessage) FShowMessage(e.Describe("Your score could not be saved"));
    return false;
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "Score not saved: %s", e.what());
    if (FShowMessage) FShowMessage(std::string("Your score could not be saved: ") + e.what());
    return false;
  }
  FLastFailure.clear();
  if (!Replay.empty()) {
    try {
      FStore.InsertReplay(rowId, Replay);
    } catch (const THighScoreError& e) {
      SDL_LogWarn(LogScores, "Replay not saved: %s", e.what());
      if (FShowMessage) FShowMessage(e.Describe("Your score was saved, but its replay could not be"));
    }
  }
  try {
    FillList();
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High scores not read: %s", e.what());
    if (FShowMessage) FShowMessage(e.what());
  }
  return true;
}

void TFrameHighScores::CloseInputBox() {
  FPendingReplay.clear();
  FView.InputBGRect->SetVisible(false);
  FView.InputBoxRect->SetVisible(false);
  if (FSetFocus) FSetFocus(nullptr);
}

void TFrameHighScores::OkayBTNClick(TObject*) {
  if (!InputBoxOpen()) return;  // Enter pressed again after the box closed
  const std::string replay = std::move(FPendingReplay);
  CloseInputBox();
  SaveScore(FView.InputEdit->Text(), PendingScore(*FView.InputEdit), replay);
}

void TFrameHighScores::CancelBTNClick(TObject*) {
  CloseInputBox();
}

bool TFrameHighScores::RowHasReplay(int row) const {
  return row >= 0 && row < static_cast<int>(FEntries.size()) && FEntries[static_cast<size_t>(row)].HasReplay;
}

void TFrameHighScores::RowChosen(int row) {
  if (!RowHasReplay(row) || !OnWatch) return;
  const THighScoreEntry& e = FEntries[static_cast<size_t>(row)];
  std::string recording;
  try {
    recording = FStore.ReadReplay(e.RowId);
  } catch (const std::exception& x) {
    SDL_LogWarn(LogScores, "Replay not read: %s", x.what());
    if (FShowMessage) FShowMessage(x.what());
    return;
  }
  if (recording.empty()) return;
  OnWatch(recording, DisplayName(e.Row.Name) + ", " + std::to_string(e.Row.Score), e.Row.Score);
}

}  // namespace qi
