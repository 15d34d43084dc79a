#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "highscores/FullDisk.h"
#include "highscores/HighScoreStore.h"
#include "platform/Exception.h"
#include "support/ChildProcess.h"

namespace qi {

void PrintTo(const THighScoreRow& row, std::ostream* out) {
  *out << "{\"" << row.Name << "\", " << row.Score << '}';
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FullDisk;
using test::RunUnprivileged;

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

  // Opening must fail with a message that says in plain words what failed, names the file and keeps
  // SQLite's text as the detail, and leave the store closed and usable for a retry.
  static void ExpectOpenFails(THighScoreStore& store, const fs::path& path, int code,
                              const std::string& detail) {
    try {
      store.Open(path.string());
      ADD_FAILURE() << "Open(" << path << ") did not throw";
    } catch (const THighScoreError& e) {
      EXPECT_EQ(e.Code() & 0xFF, code) << e.what();
      EXPECT_EQ(e.Detail(), detail);
      EXPECT_EQ(std::string(e.what()), "The high-score table could not be opened: " + e.Reason() +
                                           ".\nFile: " + path.string() + "\nDetail: " + detail);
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

TEST_F(HighScoreStoreTest, ScoresBeyond32BitsRoundTrip) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("low", INT32_MIN);
  store.Insert("high", INT32_MAX);
  store.Insert("huge", 5'000'000'000);
  store.Insert("max", INT64_MAX);
  store.Insert("min", INT64_MIN);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"max", INT64_MAX},
                                                         {"huge", 5'000'000'000},
                                                         {"high", INT32_MAX},
                                                         {"low", INT32_MIN},
                                                         {"min", INT64_MIN}}));
}

// Another program may have written the file: a score that is not a whole number is no score to list.
TEST_F(HighScoreStoreTest, RowsWhoseScoreIsNotAWholeNumberAreLeftOut) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  {
    TRawDb raw(DbPath);
    raw.Exec(
        "INSERT INTO HighScores VALUES ('text', 'lots'), ('fraction', 12.5), ('empty', NULL), "
        "('huge real', 1e30), ('blob', X'0102'), ('numeric text', '700'), ('big', 6000000000)");
  }
  EXPECT_EQ(store.ReadAll(),
            (std::vector<THighScoreRow>{{"big", 6'000'000'000}, {"numeric text", 700}, {"Ann", 300}}));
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

// A sync tool replaces the file by a rename, or the player deletes it, while the game has it open.
// The store notices that the file under its connection is no longer the one at the path, and both
// the next score and the next read go to the file that is there now.
struct MovedFileCase {
  const char* Label;
  bool Replace;    // a rename brings in another table; else the file is deleted
  bool ReadFirst;  // the list is read before the next score is stored
};
void PrintTo(const MovedFileCase& c, std::ostream* out) {
  *out << c.Label;
}
class HighScoreStoreMovedFile : public HighScoreStoreTest, public ::testing::WithParamInterface<MovedFileCase> {};

TEST_P(HighScoreStoreMovedFile, TheScoreLandsInTheFileAtThePath) {
  const MovedFileCase& c = GetParam();
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  std::vector<THighScoreRow> there;
  if (c.Replace) {
    const fs::path incoming = Dir / "incoming.db";
    {
      THighScoreStore other;
      other.Open(incoming.string());
      other.Insert("Synced", 800);
    }
    fs::rename(incoming, DbPath);
    there = {{"Synced", 800}};
  } else {
    fs::remove(DbPath);
  }
  EXPECT_TRUE(store.FileMoved());
  if (c.ReadFirst) {
    EXPECT_EQ(store.ReadAll(), there);
  }

  ASSERT_NO_THROW(store.Insert("Bob", 900));
  there.insert(there.begin(), THighScoreRow{"Bob", 900});
  EXPECT_FALSE(store.FileMoved());
  EXPECT_EQ(store.ReadAll(), there);
  TRawDb raw(DbPath);
  const std::vector<std::string> names =
      c.Replace ? std::vector<std::string>{"Synced", "Bob"} : std::vector<std::string>{"Bob"};
  EXPECT_EQ(raw.Column("SELECT Name FROM HighScores ORDER BY rowid"), names);
}

INSTANTIATE_TEST_SUITE_P(Ways, HighScoreStoreMovedFile,
                         ::testing::Values(MovedFileCase{"ReplacedByRename", true, false},
                                           MovedFileCase{"ReplacedThenRead", true, true},
                                           MovedFileCase{"Deleted", false, false},
                                           MovedFileCase{"DeletedThenRead", false, true}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(HighScoreStoreTest, AFileThatStaysIsNotTakenForMoved) {
  THighScoreStore store;
  EXPECT_FALSE(store.FileMoved());
  store.Open(DbPath.string());
  store.Insert("Ann", 300);
  EXPECT_FALSE(store.FileMoved());
  {
    TRawDb other(DbPath);
    other.Exec("INSERT INTO HighScores VALUES ('Bob', 900)");
  }
  EXPECT_FALSE(store.FileMoved()) << "another program writing to the same file moves nothing";
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Bob", 900}, {"Ann", 300}}));
}

// An older or hand-made table whose Score column is not INTEGER: its scores, old and new, are read
// and sorted as numbers, new scores go in as whole numbers, and the table keeps its shape.
struct ScoreColumnCase {
  const char* Label;
  const char* Declared;  // the Score column's declared type
  const char* Stored;    // what SQLite keeps a new score as, given the column's affinity
};
void PrintTo(const ScoreColumnCase& c, std::ostream* out) {
  *out << c.Label;
}
class HighScoreStoreScoreColumn : public HighScoreStoreTest,
                                  public ::testing::WithParamInterface<ScoreColumnCase> {};

TEST_P(HighScoreStoreScoreColumn, WholeNumbersAreListedAsNumbers) {
  const ScoreColumnCase& c = GetParam();
  std::ofstream(DbPath).close();  // an empty file is an empty database
  {
    TRawDb raw(DbPath);
    raw.Exec((std::string("CREATE TABLE HighScores (Name TEXT NOT NULL, Score ") + c.Declared + ")").c_str());
    raw.Exec(
        "INSERT INTO HighScores VALUES ('Old', '1200'), ('Low', '95'), ('Neg', '-40'), ('Word', 'lots'), "
        "('Frac', '12.5'), ('Huge', '99999999999999999999'), ('None', NULL)");
  }
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("New", 700);
  EXPECT_EQ(store.ReadAll(),
            (std::vector<THighScoreRow>{{"Old", 1200}, {"New", 700}, {"Low", 95}, {"Neg", -40}}));
  TRawDb raw(DbPath);
  EXPECT_EQ(raw.Column("SELECT type FROM pragma_table_info('HighScores') ORDER BY cid"),
            (std::vector<std::string>{"TEXT", c.Declared}));
  EXPECT_EQ(raw.Column("SELECT typeof(Score) || ':' || Score FROM HighScores WHERE Name = 'New'"),
            std::vector<std::string>{std::string(c.Stored) + ":700"});
}

INSTANTIATE_TEST_SUITE_P(Types, HighScoreStoreScoreColumn,
                         ::testing::Values(ScoreColumnCase{"Text", "TEXT", "text"},
                                           ScoreColumnCase{"Untyped", "", "integer"},
                                           ScoreColumnCase{"Integer", "INTEGER", "integer"}),
                         [](const auto& info) { return std::string(info.param.Label); });

// A real column keeps every score as a real: whole ones are scores like any other.
TEST_F(HighScoreStoreTest, WholeRealsAreListedAndFractionsLeftOut) {
  std::ofstream(DbPath).close();
  {
    TRawDb raw(DbPath);
    raw.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score REAL)");
    raw.Exec("INSERT INTO HighScores VALUES ('Old', 1200), ('Frac', 12.5), ('Huge', 1e30)");
  }
  THighScoreStore store;
  store.Open(DbPath.string());
  store.Insert("New", 700);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Old", 1200}, {"New", 700}}));
}

// A path that leads to a device or another special file is refused before SQLite opens it: SQLite
// would write into the device and make its journal beside the link's target.
TEST_F(HighScoreStoreTest, APathToADeviceIsRefusedAndNothingIsCreatedBesideIt) {
  const fs::path device = Dir / "device";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (errno " << errno << ")";
  fs::create_symlink(device, DbPath);
  THighScoreStore store;
  try {
    store.Open(DbPath.string());
    ADD_FAILURE() << "a link to a device was opened";
  } catch (const THighScoreError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The high-score table could not be opened: it is not a regular file.\nFile: " + DbPath.string());
    EXPECT_EQ(e.Reason(), "it is not a regular file");
  }
  EXPECT_FALSE(store.IsOpen());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"device", "scores.db"})) << "no journal beside the device";
}

// The same for the system's own null device, as an unprivileged user so that nothing could be made
// in /dev even if the check were gone.
TEST_F(HighScoreStoreTest, ALinkToDevNullIsRefused) {
  fs::create_symlink("/dev/null", DbPath);
  EXPECT_EQ(RunUnprivileged([&] {
              THighScoreStore store;
              std::string outcome = "opened";
              try {
                store.Open(DbPath.string());
              } catch (const THighScoreError& e) {
                outcome = e.what();
              }
              EXPECT_EQ(outcome,
                        "The high-score table could not be opened: it is not a regular file.\nFile: " + DbPath.string());
            }),
            0);
  EXPECT_FALSE(fs::exists("/dev/null-journal"));
}

TEST_F(HighScoreStoreTest, FileThatIsNotADatabaseIsRefusedAndLeftAlone) {
  const std::string garbage(4096, '\x5a');
  std::ofstream(DbPath, std::ios::binary) << garbage;
  THighScoreStore store;
  ExpectOpenFails(store, DbPath, SQLITE_NOTADB, "file is not a database");
  EXPECT_EQ(ReadFile(DbPath), garbage);
  EXPECT_THROW(store.Insert("Ann", 1), Exception);
}

TEST_F(HighScoreStoreTest, FailedOpenAfterSuccessfulOneLeavesStoreClosed) {
  THighScoreStore store;
  store.Open(DbPath.string());
  ExpectOpenFails(store, Dir / "missing" / "scores.db", SQLITE_CANTOPEN, "unable to open database file");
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
    ExpectOpenFails(store, path, SQLITE_CANTOPEN, "unable to open database file");
  }
  EXPECT_FALSE(fs::exists(Dir / "missing"));
}

// Runs as an unprivileged user even under root, who would otherwise write into the folder anyway.
TEST_F(HighScoreStoreTest, ReadOnlyFolderThrows) {
  fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The child reports through its own expectations; its exit code says whether they held.
  EXPECT_EQ(RunUnprivileged([&] {
              THighScoreStore store;
              std::string outcome = "opened";
              try {
                store.Open(DbPath.string());
              } catch (const THighScoreError& e) {
                outcome = std::to_string(e.Code() & 0xFF) + "|" + e.Detail() + "|" + e.what();
              }
              EXPECT_EQ(outcome, std::to_string(SQLITE_CANTOPEN) + "|unable to open database file|" +
                                     "The high-score table could not be opened: the file cannot be opened or "
                                     "created there.\nFile: " +
                                     DbPath.string() + "\nDetail: unable to open database file");
            }),
            0);
  EXPECT_FALSE(fs::exists(DbPath));
}

// A file that another user owns and that we may only read: the insert fails and says so.
TEST_F(HighScoreStoreTest, ReadOnlyFileRefusesTheInsertAndKeepsItsRows) {
  {
    THighScoreStore store;
    store.Open(DbPath.string());
    store.Insert("Ann", 300);
  }
  fs::permissions(Dir, fs::perms::all);
  fs::permissions(DbPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunUnprivileged([&] {
              THighScoreStore store;
              std::string outcome = "saved";
              try {
                store.Open(DbPath.string());
                store.Insert("Bob", 900);
              } catch (const THighScoreError& e) {
                outcome = e.Reason();
              }
              EXPECT_EQ(outcome, "the file or its folder may not be written");
            }),
            0);
  THighScoreStore store;
  store.Open(DbPath.string());
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Ann", 300}}));
}

TEST_F(HighScoreStoreTest, ClosedStoreRefusesAndStoresNothing) {
  THighScoreStore store;
  try {
    store.Insert("Ann", 100);
    ADD_FAILURE() << "Insert on a closed store did not throw";
  } catch (const THighScoreError& e) {
    EXPECT_EQ(std::string(e.what()), "Your score could not be saved: the high-score table is not open.");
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
    } catch (const THighScoreError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Your score could not be saved: another program is using the file.\nFile: " +
                    DbPath.string() + "\nDetail: database is locked");
    }
    THighScoreStore second(50ms);
    ExpectOpenFails(second, DbPath, SQLITE_BUSY, "database is locked");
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

// ---------------------------------------------------------------- a full disk

// The disk fills up at every point of an insert in turn: the journal, the file, the commit. Each
// time the insert either fails with a full-disk message and the file holds the old rows, or it
// returns and the row is really there.
TEST_F(HighScoreStoreTest, FullDiskAtAnyWriteKeepsTheOldRowsAndReportsNothingFalse) {
  const std::vector<THighScoreRow> before{{"Bob", 900}, {"Ann", 300}};
  int failedInserts = 0;
  bool saved = false;
  for (int budget = 0; !saved; ++budget) {
    ASSERT_LT(budget, 100) << "the insert never got through";
    SCOPED_TRACE("writes allowed: " + std::to_string(budget));
    fs::remove(DbPath);
    {
      THighScoreStore setup;
      setup.Open(DbPath.string());
      setup.Insert("Ann", 300);
      setup.Insert("Bob", 900);
    }
    {
      FullDisk disk;
      THighScoreStore store;
      store.Open(DbPath.string());
      disk.FailAfter(budget);
      try {
        store.Insert("Cid", 500);
        saved = true;
      } catch (const THighScoreError& e) {
        ++failedInserts;
        EXPECT_EQ(e.Code() & 0xFF, SQLITE_FULL) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("Your score could not be saved: the disk is full.\nFile: " +
                                                  DbPath.string() + "\nDetail: ",
                                              0),
                  0u)
            << e.what();
      }
      disk.Unlimited();
    }
    // A fresh connection, as the next run of the game would make, rolls back what was left.
    TRawDb raw(DbPath);
    EXPECT_EQ(raw.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    THighScoreStore after;
    after.Open(DbPath.string());
    if (saved)
      EXPECT_EQ(after.ReadAll(), (std::vector<THighScoreRow>{{"Bob", 900}, {"Cid", 500}, {"Ann", 300}}));
    else
      EXPECT_EQ(after.ReadAll(), before);
  }
  EXPECT_GE(failedInserts, 2) << "the journal and the file itself were both hit";
}

// ---------------------------------------------------------------- killed while storing

// A child stores scores one after another and reports each one through a pipe once Insert has
// returned; it is killed at a random moment. The file must stay sound and hold every reported score.
TEST_F(HighScoreStoreTest, KilledAtRandomMomentsKeepsEveryReportedScore) {
  constexpr int kRuns = 200;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // An insert takes tens of milliseconds on a disk that really syncs: the kills land before, inside and
  // between inserts.
  std::uniform_int_distribution<int> delayUs(0, 100000);
  {
    THighScoreStore setup;
    setup.Open(DbPath.string());
  }
  std::set<std::int64_t> reported;
  int killedMidway = 0;
  for (int run = 0; run < kRuns; ++run) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      THighScoreStore store;
      try {
        store.Open(DbPath.string());
        for (std::int64_t k = 0;; ++k) {
          const std::int64_t score = static_cast<std::int64_t>(run) * 1'000'000 + k;
          store.Insert("run " + std::to_string(run), score);
          if (::write(fds[1], &score, sizeof score) != sizeof score) ::_exit(3);
        }
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedMidway;
    std::int64_t score;
    while (::read(fds[0], &score, sizeof score) == sizeof score) reported.insert(score);
    ::close(fds[0]);

    TRawDb raw(DbPath);
    ASSERT_EQ(raw.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << "run " << run;
  }
  EXPECT_EQ(killedMidway, kRuns) << "every child was still storing when it was killed";
  EXPECT_GT(reported.size(), 0u);
  RecordProperty("reported_saves", static_cast<int>(reported.size()));

  THighScoreStore store;
  store.Open(DbPath.string());
  std::set<std::int64_t> stored;
  for (const auto& row : store.ReadAll()) stored.insert(row.Score);
  for (std::int64_t score : reported) EXPECT_TRUE(stored.count(score)) << "reported but lost: " << score;
}

}  // namespace
}  // namespace qi

namespace qi {
namespace {

// A file made before recordings were kept: it gains their table at its first use, its scores'
// table keeps exactly its columns, and its rows simply have no recording.
TEST_F(HighScoreStoreTest, AnOlderFileGainsTheRecordingsTableAndKeepsItsShape) {
  std::ofstream(DbPath).close();  // an empty file is an empty database
  {
    TRawDb raw(DbPath);
    raw.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score INTEGER)");
    raw.Exec("INSERT INTO HighScores VALUES ('Old', 500)");
  }
  THighScoreStore store;
  store.Open(DbPath.string());
  const auto entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Row, (THighScoreRow{"Old", 500}));
  EXPECT_FALSE(entries[0].HasReplay);
  EXPECT_EQ(store.ReadReplay(entries[0]), "");
  TRawDb raw(DbPath);
  EXPECT_EQ(raw.TableColumns(), (std::vector<std::string>{"Name", "Score"}));
  EXPECT_EQ(raw.Column("SELECT name FROM pragma_table_info('Replays')"),
            (std::vector<std::string>{"ReplayId", "ScoreRowId", "Name", "Score", "Recording"}));
}

TEST_F(HighScoreStoreTest, ARecordingIsKeptBesideItsScoreByteForByte) {
  THighScoreStore store;
  store.Open(DbPath.string());
  const std::string recording("QIREPLAY\0\x01\xff binary", 18);
  store.Insert("Ann", 300);
  const std::int64_t bob = store.Insert("Bob", 900);
  store.InsertReplay(bob, recording);
  const auto entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Row, (THighScoreRow{"Bob", 900}));
  EXPECT_TRUE(entries[0].HasReplay);
  EXPECT_EQ(entries[0].RowId, bob);
  EXPECT_FALSE(entries[1].HasReplay);
  EXPECT_EQ(store.ReadReplay(entries[0]), recording);
  EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"Bob", 900}, {"Ann", 300}})) << "the list is unchanged";
}

// Deleting the newest score by hand frees its row id for the next one; the old recording must not
// pass for the new score's.
TEST_F(HighScoreStoreTest, ARecordingLeftUnderAFreedRowIdIsNotTheNewScores) {
  THighScoreStore store;
  store.Open(DbPath.string());
  const std::int64_t first = store.Insert("Ann", 300);
  store.InsertReplay(first, "recording");
  {
    TRawDb raw(DbPath);
    raw.Exec("DELETE FROM HighScores");
  }
  const std::int64_t second = store.Insert("Bob", 100);
  ASSERT_EQ(second, first) << "SQLite hands the id out again";
  const THighScoreEntry bob = store.ReadEntries().at(0);
  EXPECT_FALSE(bob.HasReplay);
  EXPECT_EQ(store.ReadReplay(bob), "");
}

// The end of a recording as the game writes it: the end entry with the score, ticks and draws as
// varints, then a checksum (whose value the store does not judge).
std::string RecordingEndingWith(std::int64_t score) {
  std::string bytes = "QIREPLAY\x01\x01";
  bytes += '\x0F';
  bytes += '\x00';
  for (std::uint64_t v : {static_cast<std::uint64_t>(score), std::uint64_t{300}, std::uint64_t{7}}) {
    for (; v >= 0x80; v >>= 7) bytes += static_cast<char>(v | 0x80);
    bytes += static_cast<char>(v);
  }
  return bytes + "CRC!";
}

// Other tools renumber the scores' rows: a database browser's compact (VACUUM) after a delete, a
// dump and restore. Each recording stays with its own score, and a new one finds its own.
TEST_F(HighScoreStoreTest, RecordingsStayWithTheirScoresWhenTheRowsAreRenumbered) {
  THighScoreStore store;
  store.Open(DbPath.string());
  for (const auto& [name, score] : std::vector<std::pair<std::string, int>>{{"Ann", 100}, {"Bob", 200}, {"Cid", 300}})
    store.InsertReplay(store.Insert(name, score), name + " game");
  {
    TRawDb raw(DbPath);
    raw.Exec("DELETE FROM HighScores WHERE Name = 'Ann'");
    raw.Exec("VACUUM");
    ASSERT_EQ(raw.Column("SELECT rowid FROM HighScores WHERE Name = 'Cid'"), (std::vector<std::string>{"2"}))
        << "the fixture must renumber the rows";
  }
  store.InsertReplay(store.Insert("Dan", 400), "Dan game");
  {
    TRawDb raw(DbPath);  // a clean delete of a score and its recording
    raw.Exec("DELETE FROM HighScores WHERE Name = 'Dan'");
    raw.Exec("DELETE FROM Replays WHERE Name = 'Dan'");
  }
  store.InsertReplay(store.Insert("Eve", 500), "Eve game");
  const auto entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 3u);
  for (const THighScoreEntry& e : entries) {
    EXPECT_TRUE(e.HasReplay) << e.Row.Name;
    EXPECT_EQ(store.ReadReplay(e), e.Row.Name + " game");
  }
}

// Two games of one name and score are told apart by where they were saved while the rows stand,
// and each still has one recording after a renumbering.
TEST_F(HighScoreStoreTest, TwoGamesOfOneNameAndScoreKeepOneRecordingEach) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.InsertReplay(store.Insert("Ann", 200), "first");
  store.InsertReplay(store.Insert("Ann", 200), "second");
  auto entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(store.ReadReplay(entries[0]), "first");
  EXPECT_EQ(store.ReadReplay(entries[1]), "second");
  {
    TRawDb raw(DbPath);
    raw.Exec("CREATE TABLE Copy AS SELECT Name, Score FROM HighScores ORDER BY rowid DESC");
    raw.Exec("DELETE FROM HighScores");
    raw.Exec("INSERT INTO HighScores SELECT * FROM Copy");
    raw.Exec("DROP TABLE Copy");
  }
  entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  std::set<std::string> played{store.ReadReplay(entries[0]), store.ReadReplay(entries[1])};
  EXPECT_EQ(played, (std::set<std::string>{"first", "second"}));
}

// A listed row's recording is played only while the file still holds it under that row's name
// and score: a row changed behind the list plays nothing rather than another game.
TEST_F(HighScoreStoreTest, ARecordingChangedBehindTheListIsNotPlayed) {
  THighScoreStore store;
  store.Open(DbPath.string());
  store.InsertReplay(store.Insert("Ann", 300), "Ann game");
  const THighScoreEntry ann = store.ReadEntries().at(0);
  ASSERT_EQ(store.ReadReplay(ann), "Ann game");
  {
    TRawDb raw(DbPath);
    raw.Exec("UPDATE Replays SET Name = 'Bob'");
  }
  EXPECT_EQ(store.ReadReplay(ann), "");
  EXPECT_FALSE(store.ReadEntries().at(0).HasReplay);
}

// A file of the first versions, whose recordings were keyed by the row number alone, moves over at
// its first use: each recording goes with the score of its row while that row holds the score the
// recording ends with; one under a row that another tool renumbered before the move belongs to no
// score (and is kept), and nothing of the scores changes.
TEST_F(HighScoreStoreTest, AFileOfTheFirstVersionsMovesItsRecordingsOverAtFirstUse) {
  std::ofstream(DbPath).close();
  {
    TRawDb raw(DbPath);
    raw.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score INTEGER)");
    raw.Exec("CREATE TABLE Replays (ScoreRowId INTEGER PRIMARY KEY, Recording BLOB NOT NULL)");
    raw.Exec("INSERT INTO HighScores (rowid, Name, Score) VALUES (1, 'Ann', 300), (2, 'Bob', 900), (3, 'Cid', 50)");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath.c_str(), &db), SQLITE_OK);
    const std::vector<std::pair<int, std::string>> old{
        {1, RecordingEndingWith(300)},   // Ann's, under Ann's row
        {2, RecordingEndingWith(7000)},  // a game of 7000 under Bob's row: the rows were renumbered
        {4, RecordingEndingWith(10)},    // under no row at all
        {3, "damaged"}};                 // unreadable, but under a row: kept with it
    for (const auto& [row, bytes] : old) {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO Replays VALUES (?1, ?2)", -1, &st, nullptr), SQLITE_OK);
      sqlite3_bind_int(st, 1, row);
      sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  }
  THighScoreStore store;
  store.Open(DbPath.string());
  const auto entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Row, (THighScoreRow{"Bob", 900}));
  EXPECT_FALSE(entries[0].HasReplay) << "another game's recording";
  EXPECT_EQ(entries[1].Row, (THighScoreRow{"Ann", 300}));
  EXPECT_EQ(store.ReadReplay(entries[1]), RecordingEndingWith(300));
  EXPECT_EQ(entries[2].Row, (THighScoreRow{"Cid", 50}));
  EXPECT_EQ(store.ReadReplay(entries[2]), "damaged");

  TRawDb raw(DbPath);
  EXPECT_EQ(raw.TableColumns(), (std::vector<std::string>{"Name", "Score"}));
  EXPECT_EQ(raw.Column("SELECT count(*) FROM Replays"), (std::vector<std::string>{"4"})) << "nothing is dropped";
  EXPECT_EQ(raw.Column("SELECT Score FROM Replays WHERE Name IS NULL ORDER BY Score"),
            (std::vector<std::string>{"10", "7000"}));
  // A new score of the moved file gets its recording as any other.
  store.InsertReplay(store.Insert("Dan", 400), "Dan game");
  EXPECT_EQ(store.ReadReplay(store.ReadEntries().at(1)), "Dan game");
}

}  // namespace
}  // namespace qi
