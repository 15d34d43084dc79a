#include "highscores/HighScoreStore.h"

#include <sqlite3.h>

#include <climits>
#include <memory>

#include "platform/Exception.h"

namespace qi {
namespace {

struct TStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

[[noreturn]] void ThrowSqlite(sqlite3* db) {
  throw Exception(sqlite3_errmsg(db));
}

TStatement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    ThrowSqlite(db);
  }
  return TStatement(raw);
}

void BindText(sqlite3* db, sqlite3_stmt* statement, const char* parameter, const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) throw Exception(sqlite3_errstr(SQLITE_TOOBIG));
  // The explicit length keeps every byte, embedded NULs included.
  if (sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, parameter), text.data(),
                        static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    ThrowSqlite(db);
}

void BindInt(sqlite3* db, sqlite3_stmt* statement, const char* parameter, int32_t value) {
  if (sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, parameter), value) != SQLITE_OK)
    ThrowSqlite(db);
}

}  // namespace

THighScoreStore::THighScoreStore(std::chrono::milliseconds busyTimeout) : BusyTimeout(busyTimeout) {}

THighScoreStore::~THighScoreStore() {
  Close();
}

void THighScoreStore::Close() {
  sqlite3_close_v2(Db);
  Db = nullptr;
}

void THighScoreStore::Open(const std::string& path) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, static_cast<int>(BusyTimeout.count()));
  // The file is only read at the first statement, so a damaged or foreign file fails here, not above.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS HighScores (Name TEXT NOT NULL, Score INTEGER)",
                      nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Exception error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw error;
  }
  Db = db;
}

sqlite3* THighScoreStore::RequireOpen() const {
  if (!Db) throw Exception("The high-score table is not open.");
  return Db;
}

void THighScoreStore::Execute(const char* sql) {
  if (sqlite3_exec(RequireOpen(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) ThrowSqlite(Db);
}

void THighScoreStore::Insert(const std::string& name, int32_t score) {
  sqlite3* db = RequireOpen();
  // IMMEDIATE takes the write lock up front, so a busy file fails before anything is written.
  Execute("BEGIN IMMEDIATE");
  try {
    TStatement statement = Prepare(db, "INSERT INTO HighScores (Name,Score) VALUES (:Name,:Score)");
    BindText(db, statement.get(), ":Name", name);
    BindInt(db, statement.get(), ":Score", score);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) ThrowSqlite(db);
    Execute("COMMIT");
  } catch (...) {
    // A failed COMMIT leaves the transaction open; end it so the row is gone and the next insert can start.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<THighScoreRow> THighScoreStore::ReadAll() {
  sqlite3* db = RequireOpen();
  TStatement statement = Prepare(db, "SELECT Name, Score FROM HighScores ORDER BY Score DESC, rowid ASC");
  std::vector<THighScoreRow> rows;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const int bytes = sqlite3_column_bytes(statement.get(), 0);
    rows.push_back({text ? std::string(text, static_cast<size_t>(bytes)) : std::string(),
                    sqlite3_column_int(statement.get(), 1)});
  }
  if (rc != SQLITE_DONE) ThrowSqlite(db);
  return rows;
}

}  // namespace qi
