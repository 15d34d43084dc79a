#include "highscores/HighScoreStore.h"

#include <sqlite3.h>

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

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
//
// A recording is tied to its score by the score's name and points, kept in its own row: SQLite's
// row numbers of HighScores are no key, as other tools renumber them (VACUUM, a dump and restore).
// ScoreRowId is where the score stood when it was saved, the first place looked.
constexpr const char* kScoresSchema = "CREATE TABLE IF NOT EXISTS HighScores (Name TEXT NOT NULL, Score INTEGER)";
#define QI_REPLAYS_COLUMNS \
  "(ReplayId INTEGER PRIMARY KEY, ScoreRowId INTEGER, Name TEXT, Score INTEGER, Recording BLOB NOT NULL)"
constexpr const char* kReplaysSchema = "CREATE TABLE IF NOT EXISTS Replays " QI_REPLAYS_COLUMNS;
// Files of the first versions keyed a recording by the row number alone. Each moves over inside one
// transaction, taking the name and points of the row it was under, so long as that row still holds
// the score the recording ends with; one that lost its row keeps its bytes but belongs to no score.
constexpr const char* kReplaysMigration =
    "CREATE TABLE ReplaysKeyed " QI_REPLAYS_COLUMNS
    ";"
    "INSERT INTO ReplaysKeyed (ScoreRowId, Name, Score, Recording) "
    "SELECT ScoreRowId, CASE WHEN Linked THEN RowName END, "
    "CASE WHEN Linked THEN RowPoints ELSE Recorded END, Recording "
    "FROM (SELECT r.ScoreRowId, r.Recording, h.Name AS RowName, "
    "CAST(h.Score AS INTEGER) AS RowPoints, qi_recorded_score(r.Recording) AS Recorded, "
    "h.rowid IS NOT NULL AND (qi_recorded_score(r.Recording) IS NULL "
    "OR qi_recorded_score(r.Recording) = CAST(h.Score AS INTEGER)) AS Linked "
    "FROM Replays r LEFT JOIN HighScores h ON h.rowid = r.ScoreRowId ORDER BY r.ScoreRowId);"
    "DROP TABLE Replays;"
    "ALTER TABLE ReplaysKeyed RENAME TO Replays;";
#undef QI_REPLAYS_COLUMNS

// The score a recording says its game reached, read from its tail (the end entry: 0x0F, the
// ending, then the score, ticks and random draws as varints, then 4 bytes of checksum); none when
// the tail is not laid out so. Varints read backwards end where a byte without the top bit comes.
std::optional<std::int64_t> RecordedScore(const unsigned char* p, std::size_t n) {
  constexpr std::size_t kCrc = 4;
  if (n < kCrc + 5) return std::nullopt;
  auto startOf = [p](std::size_t last) {
    std::size_t i = last;
    while (i > 0 && (p[i - 1] & 0x80)) --i;
    return i;
  };
  const std::size_t drawsLast = n - kCrc - 1;
  if (p[drawsLast] & 0x80) return std::nullopt;
  const std::size_t draws = startOf(drawsLast);
  if (draws < 1) return std::nullopt;
  const std::size_t ticks = startOf(draws - 1);
  if (ticks < 1) return std::nullopt;
  const std::size_t score = startOf(ticks - 1);
  if (score < 2 || p[score - 2] != 0x0F || p[score - 1] > 1 || ticks - score > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = score; i < ticks; ++i)
    v |= static_cast<std::uint64_t>(p[i] & 0x7F) << (7 * (i - score));
  return static_cast<std::int64_t>(v);
}

void RecordedScoreFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(values[0]));
  const int size = sqlite3_value_bytes(values[0]);
  const std::optional<std::int64_t> score =
      bytes && size > 0 ? RecordedScore(bytes, static_cast<std::size_t>(size)) : std::nullopt;
  if (score)
    sqlite3_result_int64(context, *score);
  else
    sqlite3_result_null(context);
}

// Whether the file's Replays table has the first versions' shape.
bool HasUnkeyedReplays(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT (SELECT count(*) FROM pragma_table_info('Replays')) > 0 AND "
                         "(SELECT count(*) FROM pragma_table_info('Replays') WHERE name = 'ReplayId') = 0",
                         -1, &raw, nullptr) != SQLITE_OK)
    return false;
  const bool old = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) != 0;
  sqlite3_finalize(raw);
  return old;
}

// Gives the file its table of recordings, moving an older one over; false when the file may not be
// changed now (read-only, or busy with another program), so that recordings wait for another time.
bool PrepareReplaysTable(sqlite3* db) {
  if (!HasUnkeyedReplays(db)) return sqlite3_exec(db, kReplaysSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (sqlite3_create_function(db, "qi_recorded_score", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                              RecordedScoreFunction, nullptr, nullptr) != SQLITE_OK)
    return false;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  if (sqlite3_exec(db, kReplaysMigration, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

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
  FReplaysTable = rc == SQLITE_OK && PrepareReplaysTable(db);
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

std::int64_t THighScoreStore::DataVersion() {
  sqlite3* db = RequireOpen(kReadFailed);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK) Fail(kReadFailed);
  TStatement statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) Fail(kReadFailed);
  return sqlite3_column_int64(raw, 0);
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
  if (!FReplaysTable) FReplaysTable = PrepareReplaysTable(db);
  if (!FReplaysTable) throw THighScoreError(kReplaySaveFailed, SQLITE_READONLY, FPath, "no table for replays");
  if (recording.size() > static_cast<size_t>(INT_MAX))
    throw THighScoreError(kReplaySaveFailed, SQLITE_TOOBIG, FPath, sqlite3_errstr(SQLITE_TOOBIG));
  sqlite3_stmt* raw = nullptr;
  // The score's name and points as the row holds them now are the recording's key.
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO Replays (ScoreRowId, Name, Score, Recording) "
                         "SELECT rowid, Name, CAST(Score AS INTEGER), ?2 FROM HighScores WHERE rowid = ?1",
                         -1, &raw, nullptr) != SQLITE_OK)
    Fail(kReplaySaveFailed);
  TStatement statement(raw);
  if (sqlite3_bind_int64(raw, 1, rowId) != SQLITE_OK ||
      sqlite3_bind_blob(raw, 2, recording.data(), static_cast<int>(recording.size()), SQLITE_TRANSIENT) !=
          SQLITE_OK ||
      sqlite3_step(raw) != SQLITE_DONE)
    Fail(kReplaySaveFailed);
  if (sqlite3_changes(db) == 0)
    throw THighScoreError(kReplaySaveFailed, SQLITE_NOTFOUND, FPath, "",
                          "its score is no longer in the table");
}

std::vector<THighScoreEntry> THighScoreStore::ReadEntries() {
  RequireOpen(kReadFailed);
  FollowMovedFile();
  sqlite3* db = Db;
  std::vector<THighScoreEntry> rows;
  {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT h.Name, CAST(h.Score AS INTEGER) AS Points, h.rowid FROM HighScores h " kWholeScores,
            -1, &raw, nullptr) != SQLITE_OK)
      Fail(kReadFailed);
    TStatement statement(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
      const int bytes = sqlite3_column_bytes(raw, 0);
      THighScoreEntry e;
      e.Row = {text ? std::string(text, static_cast<size_t>(bytes)) : std::string(),
               sqlite3_column_int64(raw, 1)};
      e.RowId = sqlite3_column_int64(raw, 2);
      rows.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) Fail(kReadFailed);
  }
  if (FReplaysTable) MatchReplays(rows);
  return rows;
}

void THighScoreStore::MatchReplays(std::vector<THighScoreEntry>& rows) {
  struct TKeyed {
    std::int64_t ReplayId, ScoreRowId;
    THighScoreRow Key;
  };
  std::vector<TKeyed> replays;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db,
                         "SELECT ReplayId, ScoreRowId, Name, Score FROM Replays "
                         "WHERE Name IS NOT NULL AND typeof(Score) = 'integer' ORDER BY ReplayId",
                         -1, &raw, nullptr) != SQLITE_OK)
    Fail(kReadFailed);
  TStatement statement(raw);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 2));
    const int bytes = sqlite3_column_bytes(raw, 2);
    replays.push_back({sqlite3_column_int64(raw, 0),
                       sqlite3_column_int64(raw, 1),
                       {text ? std::string(text, static_cast<size_t>(bytes)) : std::string(),
                        sqlite3_column_int64(raw, 3)}});
  }
  if (rc != SQLITE_DONE) Fail(kReadFailed);

  std::map<std::int64_t, std::size_t> byRowId;
  // Rows of one score come in the order they were stored, so each list is oldest first.
  std::map<std::pair<std::string, std::int64_t>, std::vector<std::size_t>> byKey;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    byRowId[rows[i].RowId] = i;
    byKey[{rows[i].Row.Name, rows[i].Row.Score}].push_back(i);
  }
  std::vector<bool> matched(replays.size(), false);
  // Where the score was saved, first: the usual case, and the one that tells two games of one name
  // and score apart while the row numbers stand.
  for (std::size_t k = 0; k < replays.size(); ++k) {
    const auto at = byRowId.find(replays[k].ScoreRowId);
    if (at == byRowId.end()) continue;
    THighScoreEntry& e = rows[at->second];
    if (e.HasReplay || e.Row != replays[k].Key) continue;
    e.HasReplay = true;
    e.ReplayId = replays[k].ReplayId;
    matched[k] = true;
  }
  // Then by the key alone, for rows another tool renumbered: the oldest recording to the oldest row.
  for (std::size_t k = 0; k < replays.size(); ++k) {
    if (matched[k]) continue;
    const auto same = byKey.find({replays[k].Key.Name, replays[k].Key.Score});
    if (same == byKey.end()) continue;
    for (const std::size_t i : same->second) {
      if (rows[i].HasReplay) continue;
      rows[i].HasReplay = true;
      rows[i].ReplayId = replays[k].ReplayId;
      matched[k] = true;
      break;
    }
  }
  // Last, a row still where it was saved under the same name whose score was changed by hand: the
  // recording stays with it, so that playing it back shows the score the game really reached.
  for (std::size_t k = 0; k < replays.size(); ++k) {
    if (matched[k]) continue;
    const auto at = byRowId.find(replays[k].ScoreRowId);
    if (at == byRowId.end()) continue;
    THighScoreEntry& e = rows[at->second];
    if (e.HasReplay || e.Row.Name != replays[k].Key.Name) continue;
    e.HasReplay = true;
    e.ReplayId = replays[k].ReplayId;
  }
}

std::string THighScoreStore::ReadReplay(const THighScoreEntry& entry) {
  sqlite3* db = RequireOpen(kReplayReadFailed);
  if (!FReplaysTable || !entry.HasReplay) return {};
  sqlite3_stmt* raw = nullptr;
  // The key is checked again: the recording played is this player's, even when the file changed
  // since the list was read. (A score changed by hand is for the playback to show.)
  if (sqlite3_prepare_v2(db, "SELECT Recording FROM Replays WHERE ReplayId = ?1 AND Name = ?2", -1, &raw,
                         nullptr) != SQLITE_OK)
    Fail(kReplayReadFailed);
  TStatement statement(raw);
  if (sqlite3_bind_int64(raw, 1, entry.ReplayId) != SQLITE_OK ||
      sqlite3_bind_text(raw, 2, entry.Row.Name.data(), static_cast<int>(entry.Row.Name.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(kReplayReadFailed);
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
