#include "highscores/FrameHighScores.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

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
  // A full name box says why it takes no more letters, until there is room again.
  FView.InputEdit->OnFull = [this](TObject*) { ShowNameHint(true); };
  FView.InputEdit->OnChange = [this, chained = std::move(FView.InputEdit->OnChange)](TObject* sender) {
    if (chained) chained(sender);
    const TEdit& edit = *FView.InputEdit;
    if (edit.MaxLength <= 0 || CodePointCount(edit.Text()) < edit.MaxLength) ShowNameHint(false);
  };
}

void TFrameHighScores::ShowNameHint(bool show) {
  TLabel* hint = FView.InputHintLBL;
  if (!hint) return;
  if (show) hint->Text = "A name has room for " + std::to_string(FView.InputEdit->MaxLength) + " characters.";
  hint->SetVisible(show);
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

void TFrameHighScores::InitFrame() {
  // Once open, the list is read again only when the file changed since: another program (or a
  // second copy of the game) added or removed scores, or put another file in its place. A table
  // that failed to open (locked for a moment, say) is tried again at the next use.
  if (FLoaded && FStore.IsOpen() && !ListIsStale()) return;
  FLoaded = true;
  std::string failure;
  try {
    if (!FStore.IsOpen()) Connect();
    FillList();
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High-score table %s unavailable: %s", FDatabasePath.c_str(), e.what());
    failure = e.what();
  }
  // The same failure again on a later visit is not news; a new one is.
  if (!failure.empty() && failure != FLastFailure && FShowMessage) FShowMessage(failure);
  FLastFailure = failure;
}

bool TFrameHighScores::ListIsStale() {
  if (!FStore.IsOpen()) return true;
  try {
    return FStore.FileMoved() || FStore.DataVersion() != FListedVersion;
  } catch (const std::exception&) {
    return true;  // reading the list again says what is wrong
  }
}

void TFrameHighScores::Connect() {
  FireScoresListBeforeConnect(nullptr);
  // The store creates the table as part of opening, so a broken file fails right there.
  FStore.Open(FDatabasePath);
}

void TFrameHighScores::FillList(const THighScoreRow* added) {
  auto& items = FView.ListView1->Items;
  items.clear();
  FEntries = FStore.ReadEntries();
  try {
    FListedVersion = FStore.DataVersion();
  } catch (const std::exception&) {
    FListedVersion = -1;  // unknown: read again at the next visit
  }
  // Equal scores are listed in the order they were stored, so the row just stored is the last of
  // its name and score.
  std::size_t shown = FEntries.size();
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const THighScoreEntry& e = FEntries[i];
    if (added && e.Row == *added) shown = i;
    items.push_back({DisplayName(e.Row.Name), std::to_string(e.Row.Score), e.HasReplay ? ReplayMark : ""});
  }
  FView.ListView1->SetCurrentRow(FView.ListView1->CurrentRow());
  FView.ListView1->ScrollTo(FView.ListView1->ScrollOffset());
  if (shown < FEntries.size()) FView.ListView1->ScrollIntoView(shown);
}

namespace {

// Length of the control character at name[i] (C0, DEL, C1, or the line and paragraph separators),
// else 0.
std::size_t ControlLength(const std::string& name, std::size_t i) {
  auto at = [&](std::size_t k) { return k < name.size() ? static_cast<unsigned char>(name[k]) : 0u; };
  const unsigned c = at(i);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return 2;                      // U+0080..U+009F
  if (c == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) return 3;  // U+2028, U+2029
  return 0;
}

}  // namespace

std::string TFrameHighScores::DisplayName(const std::string& name) {
  // Cutting here keeps a pathological name from being measured on every frame; the list itself
  // ends a name that is still too wide with an ellipsis. A name from the file may hold line breaks
  // or tabs: a row is one line, so each run of them shows as one blank. The file keeps them.
  std::string out;
  size_t codePoints = 0;
  for (size_t i = 0; i < name.size();) {
    if (codePoints++ == MaxListedNameLength) {
      out += "\xE2\x80\xA6";  // …
      break;
    }
    if (ControlLength(name, i) > 0) {
      for (std::size_t n; i < name.size() && (n = ControlLength(name, i)) > 0;) i += n;
      out += ' ';
      continue;
    }
    std::size_t end = i + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    out.append(name, i, end - i);
    i = end;
  }
  return out;
}

void TFrameHighScores::AddScore(const std::string& Name, std::int32_t Score, std::string Replay) {
  if (!TrimName(Name).empty()) {
    SaveScore(Name, Score, Replay);
    return;
  }
  SetPendingScore(*FView.InputEdit, Score);
  FPendingReplay = std::move(Replay);
  ShowNameHint(false);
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
  std::string message;
  const TSaveResult result = StoreScore(Name, Score, Replay, message, false);
  if (!message.empty() && FShowMessage) FShowMessage(message);
  return result == TSaveResult::Saved;
}

TFrameHighScores::TSaveResult TFrameHighScores::StoreScore(const std::string& name, std::int32_t score,
                                                           const std::string& replay, std::string& message,
                                                           bool keptInBox) {
  std::int64_t rowId = 0;
  try {
    if (!FStore.IsOpen()) Connect();
    rowId = FStore.Insert(name, score);
  } catch (const THighScoreError& e) {
    SDL_LogWarn(LogScores, "Score not saved: %s", e.what());
    if (!e.IsBusy() || !keptInBox) {
      message = e.Describe(kSaveFailed);
      return e.IsBusy() ? TSaveResult::Busy : TSaveResult::Failed;
    }
    message = "Your score is not saved yet: " + e.Reason() +
              ".\nYour name and score stay in the box: press Okay to try again, or Cancel to drop them."
              "\nFile: " +
              e.Path();
    if (!e.Detail().empty()) message += "\nDetail: " + e.Detail();
    return TSaveResult::Busy;
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "Score not saved: %s", e.what());
    message = std::string(kSaveFailed) + ": " + e.what();
    return TSaveResult::Failed;
  }
  FLastFailure.clear();
  if (!replay.empty()) {
    try {
      FStore.InsertReplay(rowId, replay);
    } catch (const THighScoreError& e) {
      SDL_LogWarn(LogScores, "Replay not saved: %s", e.what());
      if (FShowMessage) FShowMessage(e.Describe("Your score was saved, but its replay could not be"));
    }
  }
  try {
    const THighScoreRow added{name, score};
    FillList(&added);
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High scores not read: %s", e.what());
    message = e.what();
  }
  return TSaveResult::Saved;
}

void TFrameHighScores::CloseInputBox() {
  FPendingReplay.clear();
  FView.InputBGRect->SetVisible(false);
  FView.InputBoxRect->SetVisible(false);
  if (FSetFocus) FSetFocus(nullptr);
}

void TFrameHighScores::OkayBTNClick(TObject*) {
  if (!InputBoxOpen()) return;  // Enter pressed again after the box closed
  const std::string name = FView.InputEdit->Text();
  if (TrimName(name).empty()) {
    // A score is dropped only on purpose, with Cancel. The press took the focus to Okay: the
    // box's field gets it back, so that once the hint is read the keys (and a phone's keyboard)
    // type the name the hint asks for.
    if (FSetFocus) FSetFocus(FView.InputEdit);
    if (FShowMessage) FShowMessage(NameMissing);
    return;
  }
  std::string message;
  // Another program holding the file, often only for a while, keeps the box open with the name and
  // the score in it: nothing is lost, and Okay tries again.
  if (StoreScore(name, PendingScore(*FView.InputEdit), FPendingReplay, message, true) != TSaveResult::Busy)
    CloseInputBox();
  if (!message.empty() && FShowMessage) FShowMessage(message);
}

void TFrameHighScores::CancelBTNClick(TObject*) {
  CloseInputBox();
}

std::string TFrameHighScores::PendingName() const {
  const std::string typed = FView.InputEdit->Text();
  return TrimName(typed).empty() ? DefaultName : typed;
}

bool TFrameHighScores::SavePendingScore() {
  if (!InputBoxOpen()) return false;
  std::string message;
  const TSaveResult result =
      StoreScore(PendingName(), PendingScore(*FView.InputEdit), FPendingReplay, message, true);
  if (result != TSaveResult::Busy) CloseInputBox();
  if (!message.empty() && FShowMessage) FShowMessage(message);
  return result == TSaveResult::Saved;
}

void TFrameHighScores::KeepPendingScoreOnQuit() {
  if (!InputBoxOpen()) return;
  // The window is going: nobody would read a message, and there is no later try. A file another
  // program holds for a moment is given about two seconds.
  constexpr int kTries = 8;
  std::string message;
  TSaveResult result = TSaveResult::Busy;
  for (int i = 0; i < kTries && result == TSaveResult::Busy; ++i)
    result = StoreScore(PendingName(), PendingScore(*FView.InputEdit), FPendingReplay, message, true);
  if (result == TSaveResult::Saved)
    SDL_LogInfo(LogScores, "Score of the open name box saved on quitting");
  else
    SDL_LogError(LogScores, "Score of the open name box lost on quitting: %s", message.c_str());
  CloseInputBox();
}

std::optional<std::size_t> TFrameHighScores::ListedIndexOf(const THighScoreEntry& entry) const {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const THighScoreEntry& e) {
    return e.RowId == entry.RowId && e.Row == entry.Row;
  });
  if (it == FEntries.end()) return std::nullopt;
  return static_cast<std::size_t>(it - FEntries.begin());
}

bool TFrameHighScores::RowHasReplay(int row) const {
  return row >= 0 && row < static_cast<int>(FEntries.size()) && FEntries[static_cast<size_t>(row)].HasReplay;
}

void TFrameHighScores::RowChosen(int row) {
  if (!RowHasReplay(row) || !OnWatch) return;
  const THighScoreEntry chosen = FEntries[static_cast<size_t>(row)];
  const std::string title = DisplayName(chosen.Row.Name) + ", " + std::to_string(chosen.Row.Score);
  // The list may be older than the file: the row is looked for again in what the file holds now.
  const bool stale = ListIsStale();
  std::string recording;
  try {
    if (stale) FillList();
    const auto now = ListedIndexOf(chosen);
    if (now && FEntries[*now].HasReplay) recording = FStore.ReadReplay(FEntries[*now]);
    if (recording.empty() && !stale) FillList();
  } catch (const std::exception& x) {
    SDL_LogWarn(LogScores, "Replay not read: %s", x.what());
    if (FShowMessage) FShowMessage(x.what());
    return;
  }
  if (recording.empty()) {
    SDL_LogWarn(LogScores, "Replay of %s is gone from the table", title.c_str());
    if (FShowMessage)
      FShowMessage(
          "The replay of " + title +
          " is no longer in the high-score table: another program has changed the file. The list now "
          "shows what the table holds.");
    return;
  }
  if (OnWatch(recording, title, chosen.Row.Score)) FWatched = chosen;
}

void TFrameHighScores::Shown() {
  if (InputBoxOpen()) {
    FWatched.reset();
    if (FSetFocus) FSetFocus(FView.InputEdit);
    return;
  }
  if (!FWatched) return;
  // Back from watching a game: the keyboard goes on from its row.
  const THighScoreEntry watched = *FWatched;
  FWatched.reset();
  const auto row = ListedIndexOf(watched);
  if (!row) return;
  FView.ListView1->SetCurrentRow(static_cast<int>(*row));
  if (FSetFocus) FSetFocus(FView.ListView1);
}

}  // namespace qi
