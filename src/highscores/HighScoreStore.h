#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

struct sqlite3;

namespace qi {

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
};

// A failure of the high-score file: what went wrong in plain words, the file, and SQLite's own
// text as the detail. what() reads as a whole message for the player.
class THighScoreError : public Exception {
 public:
  THighScoreError(std::string headline, int code, std::string path, std::string detail);

  int Code() const { return FCode; }  // SQLite's result code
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
};

// The high-score table in an SQLite file. Every failure throws THighScoreError.
class THighScoreStore {
 public:
  static constexpr std::chrono::milliseconds DefaultBusyTimeout{2000};

  explicit THighScoreStore(std::chrono::milliseconds busyTimeout = DefaultBusyTimeout);
  ~THighScoreStore();
  THighScoreStore(const THighScoreStore&) = delete;
  THighScoreStore& operator=(const THighScoreStore&) = delete;

  // Opens or creates the file and makes sure the table exists. Replaces any connection already open;
  // after a failure the store is closed and may be opened again.
  void Open(const std::string& path);
  bool IsOpen() const { return Db != nullptr; }
  const std::string& Path() const { return FPath; }

  // Returns only once the row is committed to the file; answers the row's id.
  std::int64_t Insert(const std::string& name, std::int64_t score);
  // Highest score first; equal scores in the order they were stored. Rows whose score is not a
  // whole number (text, a fraction, empty) are left out.
  std::vector<THighScoreRow> ReadAll();

  // Recordings live in a table of their own (Replays), one per score row, keyed by the row's id;
  // the HighScores table keeps its shape. Stores (or replaces) the recording of the row `rowId`.
  void InsertReplay(std::int64_t rowId, const std::string& recording);
  // The rows as ReadAll orders them, with their ids and whether each has a recording.
  std::vector<THighScoreEntry> ReadEntries();
  // The recording kept for the row; empty when it has none.
  std::string ReadReplay(std::int64_t rowId);

 private:
  void Close();
  sqlite3* RequireOpen(const char* headline) const;
  void Execute(const char* sql);
  [[noreturn]] void Fail(const char* headline) const;

  sqlite3* Db = nullptr;
  bool FReplaysTable = false;  // the file has (or could be given) the table of recordings
  std::string FPath;
  std::chrono::milliseconds BusyTimeout;
};

}  // namespace qi
