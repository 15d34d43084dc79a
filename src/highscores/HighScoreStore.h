#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileSystem.h"

struct sqlite3;

namespace qi {

// What the player reads first when a score could not be stored, whatever the reason after it.
inline constexpr const char* kSaveFailed = "Your score could not be saved";

struct THighScoreRow {
  std::string Name;
  std::int64_t Score;

  bool operator==(const THighScoreRow&) const = default;
};

// A row as the high-score screen lists it: with its place in the file and whether a recording of
// its game is kept beside it.
struct THighScoreEntry {
  THighScoreRow Row;
  std::int64_t RowId = 0;
  bool HasReplay = false;
  std::int64_t ReplayId = 0;  // the recording's own row, when it has one
};

// A failure of the high-score file: what went wrong in plain words, the file, and SQLite's own
// text as the detail. what() reads as a whole message for the player.
class THighScoreError : public Exception {
 public:
  // reason, when given, stands for the plain words the code would give.
  THighScoreError(std::string headline, int code, std::string path, std::string detail, std::string reason = "");

  int Code() const { return FCode; }  // SQLite's result code
  // Another program holds the file for now; the same call may succeed later.
  bool IsBusy() const;
  const std::string& Path() const { return FPath; }
  const std::string& Detail() const { return FDetail; }
  // The cause in plain words, e.g. "the disk is full".
  std::string Reason() const;
  // The same failure under another headline, e.g. "Your score could not be saved".
  std::string Describe(const std::string& headline) const;

 private:
  int FCode;
  std::string FPath;
  std::string FDetail;
  std::string FReason;
};

// The high-score table in an SQLite file. Every failure throws THighScoreError.
class THighScoreStore {
 public:
  // How long a call waits for another program's lock before it reports the file busy. Calls run on
  // the window's thread, so this stays short enough not to be seen as a freeze.
  static constexpr std::chrono::milliseconds DefaultBusyTimeout{250};

  explicit THighScoreStore(std::chrono::milliseconds busyTimeout = DefaultBusyTimeout);
  ~THighScoreStore();
  THighScoreStore(const THighScoreStore&) = delete;
  THighScoreStore& operator=(const THighScoreStore&) = delete;

  // Opens or creates the file and makes sure the table exists. Replaces any connection already open;
  // after a failure the store is closed and may be opened again. A path that leads to anything but
  // a regular file or a folder (a device, a pipe) is refused before SQLite touches it.
  void Open(const std::string& path);
  bool IsOpen() const { return Db != nullptr; }
  const std::string& Path() const { return FPath; }

  // True when the file under the connection is no longer the one at the path (replaced by a rename
  // or deleted since it was opened).
  bool FileMoved() const;
  // SQLite's count of commits that other connections made to the file (PRAGMA data_version): a
  // new value means another program wrote to it since the last look. Our own writes leave it.
  std::int64_t DataVersion();

  // Returns only once the row is committed to the file; answers the row's id. The score is stored
  // as a whole number. When the file at the path was replaced or deleted, the store reopens the
  // path first, so the row lands in the file that is there now.
  std::int64_t Insert(const std::string& name, std::int64_t score);
  // Highest score first; equal scores in the order they were stored. A score kept as text that
  // spells a whole number (a table whose Score column is TEXT) counts as that number; rows whose
  // score is no whole number (other text, a fraction, empty) are left out. Reads the file at the
  // path, reopening it as Insert does.
  std::vector<THighScoreRow> ReadAll();

  // Recordings live in a table of their own (Replays), each under the name and score of the row it
  // was saved with, so that renumbering the rows (VACUUM, a dump and restore) cannot hand one to
  // another score; the HighScores table keeps its shape. Stores the recording of the row `rowId`,
  // as it stands now.
  void InsertReplay(std::int64_t rowId, const std::string& recording);
  // The rows as ReadAll orders them, with their ids and whether each has a recording.
  std::vector<THighScoreEntry> ReadEntries();
  // The recording of a listed row; empty when it has none, or when the file no longer holds it
  // under that row's name.
  std::string ReadReplay(const THighScoreEntry& entry);

 private:
  void Close();
  void FollowMovedFile();
  std::int64_t InsertOnce(const std::string& name, std::int64_t score);
  // Gives each row the recording saved under its name and score.
  void MatchReplays(std::vector<THighScoreEntry>& rows);
  sqlite3* RequireOpen(const char* headline) const;
  void Execute(const char* sql);
  [[noreturn]] void Fail(const char* headline) const;

  sqlite3* Db = nullptr;
  bool FReplaysTable = false;  // the file has (or could be given) the table of recordings
  std::string FPath;
  std::optional<TFileIdentity> FIdentity;  // of the file the connection was opened on
  std::chrono::milliseconds BusyTimeout;
};

}  // namespace qi
