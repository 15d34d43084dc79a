#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "highscores/HighScoreStore.h"
#include "scene/Scene.h"

namespace qi {

// The name box keeps the score it offers in its Tag until a name is confirmed or the box closes.
inline std::int32_t PendingScore(const TEdit& box) {
  return box.Tag;
}
inline void SetPendingScore(TEdit& box, std::int32_t score) {
  box.Tag = score;
}

// The high-score screen's behaviour: the table on disk, its list, and the name box.
class TFrameHighScores {
 public:
  TFrameHighScores(TFrameHighScoresView& view, std::function<std::string()> documentsFolder,
                   std::function<void(const std::string&)> showMessage,
                   std::function<void(TControl*)> setFocus = nullptr);

  // Opens the table and fills the list once it opens; a table that failed to open is tried again at
  // the next use. A failure is shown (the same one only once) and play goes on.
  void InitFrame();
  // Stores the score at once when a name is given, else opens the name box with the score (and
  // the recording of its game, when there is one) pending. The game always passes no name, so the
  // player is asked; a caller that knows the name (the tests) stores it directly, which is why the
  // parameter stays.
  void AddScore(const std::string& Name, std::int32_t Score, std::string Replay = {});
  // Opens the table first if it is not open. Returns whether the score was stored. The recording
  // is stored beside it; when that fails the score stays and one message says so.
  bool SaveScore(const std::string& Name, std::int32_t Score, const std::string& Replay = {});
  void CloseInputBox();
  // Stores the name and the pending score. While another program holds the file the box stays
  // open with the score in it and says so, and Okay tries again.
  void OkayBTNClick(TObject* Sender);
  void CancelBTNClick(TObject* Sender);
  void FireScoresListBeforeConnect(TObject* Sender);

  // The name a pending score is stored under when the player leaves the box without confirming
  // one: what the box holds, or DefaultName when that is blank.
  static constexpr const char* DefaultName = "Player";
  std::string PendingName() const;
  // Stores the pending score under PendingName() and closes the box, as Okay does: while another
  // program holds the file the box stays open with the score in it and says so. Returns whether
  // the score is stored.
  bool SavePendingScore();
  // The program is ending with the name box open: the score is stored under PendingName(),
  // waiting a little longer than usual for a file another program holds. Nothing is shown.
  void KeepPendingScoreOnQuit();

  bool Loaded() const { return FLoaded; }
  bool InputBoxOpen() const { return FView.InputBoxRect->Visible(); }
  // The recording of the game whose score the name box offers.
  const std::string& PendingReplay() const { return FPendingReplay; }
  THighScoreStore& Store() { return FStore; }
  std::string DatabasePath() const { return FDatabasePath; }

  // Asked to play a recorded game: its recording, a title for it (name and score) and the score
  // the table holds.
  // Answers whether the game is being watched.
  std::function<bool(const std::string& recording, const std::string& title, std::int64_t score)> OnWatch;
  // The list's row `row` chosen (click, tap, Enter, the pad's button): its game is watched when it
  // has a recording; one that cannot be read, or that another program took away, is said in a
  // message.
  void RowChosen(int row);
  // The screen comes up: an open name box takes the keyboard, else the row last watched does.
  void Shown();
  // Whether the listed row has a recording (shown by a mark beside its score).
  bool RowHasReplay(int row) const;

  // What Okay says while the name box is empty.
  static constexpr const char* NameMissing =
      "Type a name for your score first, or press Cancel to leave it out of the table.";

  // The mark beside a score whose game can be watched.
  static constexpr const char* ReplayMark = "\u25B6";

  // Removes characters below 33 from both ends.
  static std::string TrimName(const std::string& name);

  // Code points of a name the list holds at most; longer names end with an ellipsis there.
  static constexpr size_t MaxListedNameLength = 100;
  // The name as a row of the list shows it: on one line (each run of control characters, line
  // breaks among them, drawn as one blank) and cut after MaxListedNameLength code points.
  static std::string DisplayName(const std::string& name);

 private:
  enum class TSaveResult { Saved, Busy, Failed };

  void Connect();
  // The line under the name box that says it is full.
  void ShowNameHint(bool show);
  // The file changed since the list was read: replaced, or written by another program.
  bool ListIsStale();
  // Where the list holds that row of the file now, if it still does.
  std::optional<std::size_t> ListedIndexOf(const THighScoreEntry& entry) const;
  // Fills the list; with `added`, scrolls it to show that row (the latest of its name and score).
  void FillList(const THighScoreRow* added = nullptr);
  // Stores the row and refills the list; what went wrong goes to `message`, which for a busy file
  // says whether the score is kept in the name box.
  // The recording, when there is one, is stored beside the row.
  TSaveResult StoreScore(const std::string& name, std::int32_t score, const std::string& replay, std::string& message,
                         bool keptInBox);

  TFrameHighScoresView& FView;
  std::function<std::string()> FDocumentsFolder;
  std::function<void(const std::string&)> FShowMessage;
  std::function<void(TControl*)> FSetFocus;
  THighScoreStore FStore;
  std::string FDatabasePath;
  bool FLoaded = false;
  std::string FLastFailure;  // the failure last shown, so a lasting one is not repeated on every visit
  std::string FPendingReplay;  // the recording of the score the name box offers
  std::vector<THighScoreEntry> FEntries;  // the listed rows, in the list's order
  std::int64_t FListedVersion = -1;       // the file's change counter when the list was read
  std::optional<THighScoreEntry> FWatched;  // the row whose game is being watched
};

}  // namespace qi
