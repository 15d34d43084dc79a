#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace qi {

struct THighScoreRow {
  std::string Name;
  int32_t Score;

  bool operator==(const THighScoreRow&) const = default;
};

// The high-score table in an SQLite file. Every failure throws qi::Exception carrying SQLite's own
// message, so the caller can show it to the player as is.
class THighScoreStore {
 public:
  static constexpr std::chrono::milliseconds DefaultBusyTimeout{2000};

  explicit THighScoreStore(std::chrono::milliseconds busyTimeout = DefaultBusyTimeout);
  ~THighScoreStore();
  THighScoreStore(const THighScoreStore&) = delete;
  THighScoreStore& operator=(const THighScoreStore&) = delete;

  // Opens or creates the file and makes sure the table exists. Replaces any connection already open.
  void Open(const std::string& path);
  bool IsOpen() const { return Db != nullptr; }

  void Insert(const std::string& name, int32_t score);
  // Highest score first; equal scores in the order they were stored.
  std::vector<THighScoreRow> ReadAll();

 private:
  void Close();
  sqlite3* RequireOpen() const;
  void Execute(const char* sql);

  sqlite3* Db = nullptr;
  std::chrono::milliseconds BusyTimeout;
};

}  // namespace qi
