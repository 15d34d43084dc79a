#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "highscores/HighScoreStore.h"
#include "platform/Exception.h"

namespace qi {

void PrintTo(const THighScoreRow& row, std::ostream* out) {
  *out << "{\"" << row.Name << "\", " << row.Score << '}';
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A second, independent connection to the same file, to look at what really is on disk.
class TRawDb {
 public:
  explicit TRawDb(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "raw open failed: " << sqlite3_errmsg(Db);
    }
  }
  ~TRawDb() { sqlite3_close_v2(Db); }
  TRawDb(const TRawDb&) = delete;
  TRawDb& operator=(const TRawDb&) = delete;

  void Exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
  }

  // Every row of the query's first column as text.
  std::vector<std::string> Column(const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(Db);
      return out;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      out.emplace_back(text ? std::string(text, sqlite3_column_bytes(statement, 0)) : std::string());
    }
    sqlite3_finalize(statement);
    return out;
  }

  std::vector<std::string> TableColumns() {
    return Column("SELECT name FROM pragma_table_info('HighScores')");
  }
  std::string RowCount() { return Column("SELECT count(*) FROM HighScores").at(0); }

 private:
  sqlite3* Db = nullptr;
};

class HighScoreStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    Dir = fs::temp_directory_path() /
          ("qi-highscores-" + std::to_string(::getpid()) + "-" + std::to_string(random()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    DbPath = Dir / "scores.db";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Dir, ignored);
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Opening must fail with a message a player can read, and leave the store closed and usable for a retry.
  static void ExpectOpenFails(THighScoreStore& store, const fs::path& path, const std::string& message) {
    try {
      store.Open(path.string());
      ADD_FAILURE() << "Open(" << path << ") did not throw";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_FALSE(store.IsOpen());
  }

  fs::path Dir;
  fs::path DbPath;
};

TEST_F(HighScoreStoreTest, FirstOpenCreatesFileWithEmptyTable) {
  ASSERT_FALSE(fs::exists(DbPath));
  THighScoreStore store;
  EXPECT_FALSE(store.IsOpen());
  store.Open(DbPath.string());
  EXPECT_TRUE(store.IsOpen());
  EXPECT_TRUE(fs::is_regular_file(DbPath));
  EXPECT_TRUE(store.ReadAll().empty());

  TRawDb raw(DbPath);
  EXPECT_EQ(raw.TableColumns(), (std::vector<std::string>{"Name", "Score"}));
  EXPECT_EQ(raw.RowCount(), "0");
}

TEST_F(HighScoreStoreTest, ListsHighestFirstAndKeepsEqualScoresInInsertionOrder) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  store.Insert("Bob", 1200);
  store.Insert("Cid", 700);
  store.Insert("Dee", 700);
  store.Insert("Eve", -5);
  store.Insert("Fay", 0);
  EXPECT_EQ(store.ReadAll(),
            (std::vector<THighScoreRow>{
                {"Bob", 1200}, {"Cid", 700}, {"Dee", 700}, {"Ann", 300}, {"Fay", 0}, {"Eve", -5}}));
}

TEST_F(HighScoreStoreTest, ScoreLimitsRoundTrip) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("low", INT32_MIN);
  store.Insert("high", INT32_MAX);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"high", INT32_MAX}, {"low", INT32_MIN}}));
}

// Names are data: whatever bytes the player typed are stored and returned unchanged, never run as SQL.
TEST_F(HighScoreStoreTest, NamesAreStoredByteForByte) {
  const std::vector<std::string> names = {
      "x'); DROP TABLE HighScores;--",
      "  Zo\xc3\xab \xf0\x9f\x9a\x80",  // "  Zoë 🚀"
      "trailing   ",
      "\"double\" and 'single' quotes",
      ":Name",
      "",
      std::string("nul\0inside", 10),
  };
  THighScoreStore store;
  store.Open(DbPath.string());
  for (size_t i = 0; i < names.size(); ++i) store.Insert(names[i], static_cast<int32_t>(100 - i));

  const std::vector<THighScoreRow> rows = store.ReadAll();
  ASSERT_EQ(rows.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(rows[i].Name, names[i]) << "row " << i;

  // The file itself holds the raw text, so another reader of it sees the same names.
  TRawDb raw(DbPath);
  EXPECT_EQ(raw.TableColumns(), (std::vector<std::string>{"Name", "Score"}));
  const std::vector<std::string> onDisk = raw.Column("SELECT Name FROM HighScores ORDER BY rowid");
  EXPECT_EQ(onDisk, names);
  EXPECT_EQ(raw.Column("SELECT DISTINCT typeof(Name) FROM HighScores"), std::vector<std::string>{"text"});
}

TEST_F(HighScoreStoreTest, RowsPersistAcrossInstances) {
  {
    THighScoreStore store;
    store.Open(DbPath.string());
    store.Insert("Ann", 300);
    store.Insert("Bob", 900);
  }
  THighScoreStore store;
  store.Open(DbPath.string());
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Bob", 900}, {"Ann", 300}}));
  store.Insert("Cid", 500);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Bob", 900}, {"Cid", 500}, {"Ann", 300}}));
}

TEST_F(HighScoreStoreTest, ReopeningSwitchesToTheNewFile) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("first", 1);
  store.Open((Dir / "other.db").string());
  EXPECT_TRUE(store.ReadAll().empty());
  store.Insert("second", 2);
  EXPECT_EQ(TRawDb(DbPath).RowCount(), "1");
}

TEST_F(HighScoreStoreTest, FileThatIsNotADatabaseIsRefusedAndLeftAlone) {
  const std::string garbage(4096, '\x5a');
  std::ofstream(DbPath, std::ios::binary) << garbage;
  THighScoreStore store;
  ExpectOpenFails(store, DbPath, "file is not a database");
  EXPECT_EQ(ReadFile(DbPath), garbage);
  EXPECT_THROW(store.Insert("Ann", 1), Exception);
}

TEST_F(HighScoreStoreTest, FailedOpenAfterSuccessfulOneLeavesStoreClosed) {
  THighScoreStore store;
  store.Open(DbPath.string());
  ExpectOpenFails(store, Dir / "missing" / "scores.db", "unable to open database file");
  EXPECT_THROW(store.ReadAll(), Exception);
}

TEST_F(HighScoreStoreTest, UnopenablePathsThrow) {
  std::ofstream(Dir / "plain-file") << "x";
  fs::create_directory(Dir / "a-folder");
  const std::vector<fs::path> paths = {
      Dir / "missing" / "deeper" / "scores.db",  // folders are not created
      Dir / "plain-file" / "scores.db",          // a file where a folder should be
      Dir / "a-folder",                          // a folder where the file should be
  };
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    THighScoreStore store;
    ExpectOpenFails(store, path, "unable to open database file");
  }
  EXPECT_FALSE(fs::exists(Dir / "missing"));
}

TEST_F(HighScoreStoreTest, ReadOnlyFolderThrows) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; covered by UnopenablePathsThrow";
  fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec);
  THighScoreStore store;
  ExpectOpenFails(store, DbPath, "unable to open database file");
}

TEST_F(HighScoreStoreTest, ClosedStoreRefusesAndStoresNothing) {
  THighScoreStore store;
  try {
    store.Insert("Ann", 100);
    ADD_FAILURE() << "Insert on a closed store did not throw";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "The high-score table is not open.");
  }
  EXPECT_THROW(store.ReadAll(), Exception);

  store.Open(DbPath.string());
  EXPECT_TRUE(store.ReadAll().empty());
}

// Another program holding the file: the store waits its timeout, then reports the lock, and the file
// holds no trace of the attempt.
TEST_F(HighScoreStoreTest, LockedDatabaseMakesInsertThrowWithoutPartialWrite) {
  THighScoreStore store(50ms);
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  {
    TRawDb other(DbPath);
    other.Exec("BEGIN EXCLUSIVE");
    try {
      store.Insert("Bob", 900);
      ADD_FAILURE() << "Insert into a locked file did not throw";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "database is locked");
    }
    THighScoreStore second(50ms);
    ExpectOpenFails(second, DbPath, "database is locked");
    other.Exec("ROLLBACK");
  }
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Ann", 300}}));
  store.Insert("Cid", 500);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Cid", 500}, {"Ann", 300}}));
}

// A lock that goes away within the timeout is waited out rather than reported to the player.
TEST_F(HighScoreStoreTest, BrieflyLockedDatabaseIsWaitedFor) {
  THighScoreStore store;
  store.Open(DbPath.string());
  TRawDb other(DbPath);
  other.Exec("BEGIN EXCLUSIVE");
  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    other.Exec("ROLLBACK");
  });
  EXPECT_NO_THROW(store.Insert("Ann", 300));
  release.join();
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Ann", 300}}));
}

// A reader holding the file lets the insert start but blocks its commit: the half-done row must be
// rolled back, not left pending for a later commit.
TEST_F(HighScoreStoreTest, FailedCommitIsRolledBack) {
  THighScoreStore store(50ms);
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  {
    TRawDb reader(DbPath);
    reader.Exec("BEGIN");
    EXPECT_EQ(reader.RowCount(), "1");
    EXPECT_THROW(store.Insert("Bob", 900), Exception);
    reader.Exec("COMMIT");
  }
  store.Insert("Cid", 500);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Cid", 500}, {"Ann", 300}}));
  EXPECT_EQ(TRawDb(DbPath).RowCount(), "2");
}

}  // namespace
}  // namespace qi
