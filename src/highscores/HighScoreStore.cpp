#include "highscores/HighScoreStore.h"

#include <sqlite3.h>

#include <climits>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"

namespace qi {
namespace {

struct TStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

constexpr const char* kOpenFailed = "The high-score table could not be opened";
constexpr const char* kReadFailed = "The high scores could not be read";
constexpr const char* kReplaySaveFailed = "The replay could not be saved";
constexpr const char* kReplayReadFailed = "The replay could not be read";

// The scores' table exactly as it always was, and the recordings beside it. An older file gains
// the second table at its first use; one that may not be written is read without it.
constexpr const char* kScoresSchema = "CREATE TABLE IF NOT EXISTS HighScores (Name TEXT NOT NULL, Score INTEGER)";
constexpr const char* kReplaysSchema =
    "CREATE TABLE IF NOT EXISTS Replays (ScoreRowId INTEGER PRIMARY KEY, Recording BLOB NOT NULL)";

std::string ReasonFor(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another program is using the file";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return "the file is damaged or is not a high-score table";
    case SQLITE_CANTOPEN:
      return "the file cannot be opened or created there";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "the file or its folder may not be written";
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_IOERR:
      return "the disk could not be read or written";
    case SQLITE_TOOBIG:
      return "the name is too long";
    case SQLITE_NOMEM:
      return "there is not enough memory";
    case SQLITE_MISUSE:
      return "the high-score table is not open";
    default:
      return "the database reported an error";
  }
}

std::string Compose(const std::string& headline, const std::string& reason, const std::string& path,
                    const std::string& detail) {
  std::string text = headline + ": " + reason + ".";
  if (!path.empty()) text += "\nFile: " + path;
  if (!detail.empty()) text += "\nDetail: " + detail;
  return text;
}


}  // namespace

THighScoreError::THighScoreError(std::string headline, int code, std::string path, std::string detail,
                                 std::string reason)
    : Exception(Compose(headline, reason.empty() ? ReasonFor(code) : reason, path, detail)),
      FCode(code),
      FPath(std::move(path)),
      FDetail(std::move(detail)),
      FReason(std::move(reason)) {}

bool THighScoreError::IsBusy() const {
  return (FCode & 0xFF) == SQLITE_BUSY || (FCode & 0xFF) == SQLITE_LOCKED;
}

std::string THighScoreError::Reason() const {
  return FReason.empty() ? ReasonFor(FCode) : FReason;
}

std::string THighScoreError::Describe(const std::string& headline) const {
  return Compose(headline, Reason(), FPath, FDetail);
}

THighScoreStore::THighScoreStore(std::chrono::milliseconds busyTimeout) : BusyTimeout(busyTimeout) {}

THighScoreStore::~THighScoreStore() {
  Close();
}

void THighScoreStore::Close() {
  sqlite3_close_v2(Db);
  Db = nullptr;
  FIdentity.reset();
}

void THighScoreStore::Fail(const char* headline) const {
  // The extended code tells a full disk from other I/O failures.
  throw THighScoreError(headline, sqlite3_extended_errcode(Db), FPath, sqlite3_errmsg(Db));
}

void THighScoreStore::Open(const std::string& path) {
  Close();
  FPath = path;
  // A device or a pipe would take SQLite's writes, and its journal would be made beside the link's
  // target. A folder SQLite refuses on its own.
  std::error_code ignored;
  if (KindOfFile(path, ignored) == TFileKind::Other)
    throw THighScoreError(kOpenFailed, SQLITE_CANTOPEN, path, "",
                          make_error_code(TFileError::NotRegular).message());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) sqlite3_extended_result_codes(db, 1);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, static_cast<int>(BusyTimeout.count()));
  // The file is only read at the first statement, so a damaged or foreign file fails here, not above.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, kScoresSchema, nullptr, nullptr, nullptr);
  FReplaysTable = rc == SQLITE_OK && sqlite3_exec(db, kReplaysSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (rc != SQLITE_OK) {
    THighScoreError error(kOpenFailed, db ? sqlite3_extended_errcode(db) : rc, path,
                          db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw error;
  }
  Db = db;
  FIdentity = FileIdentityOf(path);
}

sqlite3* THighScoreStore::RequireOpen(const char* headline) const {
  if (!Db) throw THighScoreError(headline, SQLITE_MISUSE, FPath, "");
  return Db;
}

void THighScoreStore::Execute(const char* sql) {
  if (sqlite3_exec(RequireOpen(kSaveFailed), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(kSaveFailed);
}

bool THighScoreStore::FileMoved() const {
  if (!Db) return false;
  // SQLite compares the file under the connection with what the path names now (a file layer
  // without the check leaves `moved` alone); the identity taken at opening also tells devices apart.
  int moved = 0;
  sqlite3_file_control(Db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
  return moved != 0 || FileIdentityOf(FPath) != FIdentity;
}

void THighScoreStore::FollowMovedFile() {
  // A sync tool replaces the file by a rename, a player deletes it: the connection would go on
  // with a file that is no longer there, and SQLite refuses to write to it.
  if (FileMoved()) Open(FPath);
}

std::int64_t THighScoreStore::Insert(const std::string& name, std::int64_t score) {
  RequireOpen(kSaveFailed);
  if (name.size() > static_cast<size_t>(INT_MAX))
    throw THighScoreError(kSaveFailed, SQLITE_TOOBIG, FPath, sqlite3_errstr(SQLITE_TOOBIG));
  FollowMovedFile();
  try {
    return InsertOnce(name, score);
  } catch (const THighScoreError& e) {
    // Moved between the check and the write: once more, with the file that is there now.
    if (e.Code() != SQLITE_READONLY_DBMOVED) throw;
    Open(FPath);
    return InsertOnce(name, score);
  }
}

std::int64_t THighScoreStore::InsertOnce(const std::string& name, std::int64_t score) {
  sqlite3* db = Db;
  // IMMEDIATE takes the write lock up front, so a busy file fails before anything is written.
  Execute("BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO HighScores (Name,Score) VALUES (:Name,:Score)", -1, &raw,
                           nullptr) != SQLITE_OK)
      Fail(kSaveFailed);
    TStatement statement(raw);
    // The explicit length keeps every byte, embedded NULs included.
    if (sqlite3_bind_text(raw, sqlite3_bind_parameter_index(raw, ":Name"), name.data(),
                          static_cast<int>(name.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_int64(raw, sqlite3_bind_parameter_index(raw, ":Score"), score) != SQLITE_OK ||
        sqlite3_step(raw) != SQLITE_DONE)
      Fail(kSaveFailed);
    const std::int64_t rowId = sqlite3_last_insert_rowid(db);
    // A row id freed by a deleted score can come back: a recording left behind under it is not
    // this score's.
    if (FReplaysTable) {
      const std::string stale = "DELETE FROM Replays WHERE ScoreRowId = " + std::to_string(rowId);
      Execute(stale.c_str());
    }
    Execute("COMMIT");
    return rowId;
  } catch (...) {
    // A failed COMMIT leaves the transaction open; end it so the row is gone and the next insert can start.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The rows that hold a whole number, best first. An older or hand-made table may keep its scores as
// text ('700') or as reals (700.0): whatever stands for a whole number is read as that number and
// sorted as one.
#define kWholeScores                                                                                       \
  "WHERE typeof(h.Score) = 'integer' "                                                                   \
  "OR (typeof(h.Score) = 'text' AND CAST(CAST(trim(h.Score) AS INTEGER) AS TEXT) = trim(h.Score)) "      \
  "OR (typeof(h.Score) = 'real' AND h.Score = CAST(h.Score AS INTEGER)) "                                \
  "ORDER BY Points DESC, h.rowid ASC"

std::vector<THighScoreRow> THighScoreStore::ReadAll() {
  RequireOpen(kReadFailed);
  FollowMovedFile();
  sqlite3* db = Db;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT h.Name, CAST(h.Score AS INTEGER) AS Points FROM HighScores h " kWholeScores,
                         -1, &raw, nullptr) != SQLITE_OK)
    Fail(kReadFailed);
  TStatement statement(raw);
  std::vector<THighScoreRow> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    const int bytes = sqlite3_column_bytes(raw, 0);
    rows.push_back(
        {text ? std::string(text, static_cast<size_t>(bytes)) : std::string(), sqlite3_column_int64(raw, 1)});
  }
  if (rc != SQLITE_DONE) Fail(kReadFailed);
  return rows;
}

void THighScoreStore::InsertReplay(std::int64_t rowId, const std::string& recording) {
  sqlite3* db = RequireOpen(kReplaySaveFailed);
  if (!FReplaysTable) throw THighScoreError(kReplaySaveFailed, SQLITE_READONLY, FPath, "no table for replays");
  if (recording.size() > static_cast<size_t>(INT_MAX))
    throw THighScoreError(kReplaySaveFailed, SQLITE_TOOBIG, FPath, sqlite3_errstr(SQLITE_TOOBIG));
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Replays (ScoreRowId, Recording) VALUES (?1, ?2)", -1, &raw,
                         nullptr) != SQLITE_OK)
    Fail(kReplaySaveFailed);
  TStatement statement(raw);
  if (sqlite3_bind_int64(raw, 1, rowId) != SQLITE_OK ||
      sqlite3_bind_blob(raw, 2, recording.data(), static_cast<int>(recording.size()), SQLITE_TRANSIENT) !=
          SQLITE_OK ||
      sqlite3_step(raw) != SQLITE_DONE)
    Fail(kReplaySaveFailed);
}

std::vector<THighScoreEntry> THighScoreStore::ReadEntries() {
  RequireOpen(kReadFailed);
  FollowMovedFile();
  sqlite3* db = Db;
  sqlite3_stmt* raw = nullptr;
  const char* sql = FReplaysTable
                        ? "SELECT h.Name, CAST(h.Score AS INTEGER) AS Points, h.rowid, r.ScoreRowId IS NOT NULL "
                          "FROM HighScores h LEFT JOIN Replays r ON r.ScoreRowId = h.rowid " kWholeScores
                        : "SELECT h.Name, CAST(h.Score AS INTEGER) AS Points, h.rowid, 0 FROM HighScores h " kWholeScores;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
    Fail(kReadFailed);
  TStatement statement(raw);
  std::vector<THighScoreEntry> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    const int bytes = sqlite3_column_bytes(raw, 0);
    THighScoreEntry e;
    e.Row = {text ? std::string(text, static_cast<size_t>(bytes)) : std::string(), sqlite3_column_int64(raw, 1)};
    e.RowId = sqlite3_column_int64(raw, 2);
    e.HasReplay = sqlite3_column_int(raw, 3) != 0;
    rows.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) Fail(kReadFailed);
  return rows;
}

std::string THighScoreStore::ReadReplay(std::int64_t rowId) {
  sqlite3* db = RequireOpen(kReplayReadFailed);
  if (!FReplaysTable) return {};
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT Recording FROM Replays WHERE ScoreRowId = ?1", -1, &raw, nullptr) != SQLITE_OK)
    Fail(kReplayReadFailed);
  TStatement statement(raw);
  if (sqlite3_bind_int64(raw, 1, rowId) != SQLITE_OK) Fail(kReplayReadFailed);
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) Fail(kReplayReadFailed);
  // Text or a blob alike: the reader judges the bytes.
  const void* data = sqlite3_column_blob(raw, 0);
  const int size = sqlite3_column_bytes(raw, 0);
  return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

#undef kWholeScores

}  // namespace qi
