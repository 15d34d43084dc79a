#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<std::string, std::string>>;

// A second connection to the score file, to see what is really stored and to change it behind
// the game's back.
class RawDb {
 public:
  explicit RawDb(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "raw open: " << sqlite3_errmsg(Db);
  }
  ~RawDb() { sqlite3_close_v2(Db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
  }
  // Name and score of every row, in the order they were stored.
  Rows All() {
    Rows out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, "SELECT Name, Score FROM HighScores ORDER BY rowid", -1, &statement,
                           nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(Db);
      return out;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      out.emplace_back(std::string(name, static_cast<size_t>(sqlite3_column_bytes(statement, 0))),
                       std::to_string(sqlite3_column_int(statement, 1)));
    }
    sqlite3_finalize(statement);
    return out;
  }
  bool HasTable() {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(Db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='HighScores'", -1,
                       &statement, nullptr);
    const bool found = statement && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
  }

 private:
  sqlite3* Db = nullptr;
};

class HighScores : public GameFixture {
 public:
  fs::path DbPath() const { return Docs.Path() / "HighScores.s3db"; }
  TFrameHighScoresView& View() { return *Form->HighScoresFrame; }
  TFrameHighScores& Frame() { return Form->HighScores(); }

  Rows Listed() {
    Rows out;
    for (const auto& item : View().ListView1->Items) out.emplace_back(item.Text, item.Detail);
    return out;
  }
  Rows Stored() {
    RawDb db(DbPath());
    return db.All();
  }
  bool BoxOpen() { return View().InputBoxRect->Visible() && View().InputBGRect->Visible(); }

  void VisitFromMenu() {
    Form->MainMenuFrameHighScoresBTNClick(nullptr);
    ASSERT_EQ(Form->CurrentStage, 5);
    Form->HighScoresFrameContinueBTNClick(nullptr);
    ASSERT_EQ(Form->CurrentStage, 0);
  }
  // The end of a game as the table sees it: a score offered without a name, then typed and confirmed.
  void Offer(std::int32_t score, const std::string& typed) {
    Frame().AddScore("", score);
    ASSERT_TRUE(BoxOpen());
    View().InputEdit->SetText(typed);
    View().OkayBTN->Click();
  }
};

TEST_F(HighScores, FirstVisitCreatesTheFileWithAnEmptyTable) {
  ASSERT_FALSE(fs::exists(DbPath()));
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  ASSERT_TRUE(fs::is_regular_file(DbPath()));
  EXPECT_TRUE(RawDb(DbPath()).HasTable());
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

TEST_F(HighScores, AMissingDocumentsFolderIsCreatedForTheTable) {
  fs::remove_all(Docs.Path());
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  ASSERT_TRUE(fs::is_regular_file(DbPath()));
  EXPECT_TRUE(RawDb(DbPath()).HasTable());
}

TEST_F(HighScores, TheNameBoxTakesTheKeyboardWhileOpen) {
  Form->ShowHighScores();
  Frame().AddScore("", 500);
  EXPECT_EQ(Platform.Focused, View().InputEdit) << "the player can type at once";
  View().CancelBTN->Click();
  EXPECT_EQ(Platform.Focused, nullptr);
}

TEST_F(HighScores, ScoresAreListedHighestFirst) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(300, "Ann");
  EXPECT_FALSE(BoxOpen());
  Frame().AddScore("Bob", 1200);
  EXPECT_FALSE(BoxOpen()) << "a given name needs no box";
  Offer(700, "Cy");

  EXPECT_EQ(Listed(), (Rows{{"Bob", "1200"}, {"Cy", "700"}, {"Ann", "300"}}));
  EXPECT_EQ(Stored(), (Rows{{"Ann", "300"}, {"Bob", "1200"}, {"Cy", "700"}}));
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

TEST_F(HighScores, SameNameAndSameScoreKeepEveryRow) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(500, "Ann");
  Offer(500, "Ann");
  EXPECT_EQ(Listed(), (Rows{{"Ann", "500"}, {"Ann", "500"}}));
}

struct NameCase {
  const char* label;
  const char* typed;
  bool stored;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class HighScoresTypedName : public HighScores, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HighScoresTypedName, StoredExactlyAsTypedOrNotAtAll) {
  const NameCase& c = GetParam();
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(900, c.typed);

  EXPECT_FALSE(BoxOpen());
  const Rows expected = c.stored ? Rows{{c.typed, "900"}} : Rows{};
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(Listed(), expected);
  EXPECT_TRUE(RawDb(DbPath()).HasTable());
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, HighScoresTypedName,
                         ::testing::Values(NameCase{"Empty", "", false}, NameCase{"TwoBlanks", "  ", false},
                                           NameCase{"TabAndNewline", "\t\n", false},
                                           NameCase{"LeadingBlankKept", " Ann", true},
                                           NameCase{"TrailingBlankKept", "Ann ", true},
                                           NameCase{"Quotes", "x'); DROP TABLE HighScores;--", true},
                                           NameCase{"Accented", "Zo\xC3\xAB", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HighScores, BlankNameGivenDirectlyOpensTheBox) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Frame().AddScore("  ", 400);
  EXPECT_TRUE(BoxOpen());
  EXPECT_EQ(View().InputEdit->Tag, 400);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(HighScores, CancelStoresNothingAndClosesTheBox) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Frame().AddScore("Bob", 100);
  Frame().AddScore("", 800);
  View().InputEdit->SetText("Ann");
  View().CancelBTN->Click();

  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Stored(), (Rows{{"Bob", "100"}}));
  EXPECT_EQ(Listed(), (Rows{{"Bob", "100"}}));
}

TEST_F(HighScores, SecondVisitNeitherReopensNorRefills) {
  VisitFromMenu();
  Frame().AddScore("Ann", 100);
  {
    RawDb other(DbPath());
    other.Exec("INSERT INTO HighScores (Name,Score) VALUES ('Behind', 5000)");
  }
  VisitFromMenu();
  EXPECT_EQ(Listed(), (Rows{{"Ann", "100"}}))
      << "the list is filled only at the first visit and after a save";
  EXPECT_EQ(Dialogs().OpenCount(), 0);

  Frame().AddScore("Bob", 200);
  EXPECT_EQ(Listed(), (Rows{{"Behind", "5000"}, {"Bob", "200"}, {"Ann", "100"}}))
      << "same file, same connection";
}

TEST_F(HighScores, UnopenableFileIsReportedOnceAndScoresAreRefusedClearly) {
  const std::string garbage(4096, '\x5a');
  std::ofstream(DbPath(), std::ios::binary) << garbage;

  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_FALSE(Dialogs().TopText().empty());
  EXPECT_TRUE(Frame().Loaded());
  EXPECT_TRUE(Listed().empty());
  Dialogs().Answer(mrOk);
  Form->HighScoresFrameContinueBTNClick(nullptr);

  VisitFromMenu();
  VisitFromMenu();
  EXPECT_EQ(Dialogs().OpenCount(), 0) << "later visits stay quiet";
  EXPECT_TRUE(Listed().empty());

  Offer(300, "Ann");
  EXPECT_FALSE(BoxOpen());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_NE(Dialogs().TopText().find("could not be saved"), std::string::npos) << Dialogs().TopText();
  EXPECT_TRUE(Listed().empty());

  std::ifstream in(DbPath(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), garbage) << "the damaged file is left as it was";
}

TEST_F(HighScores, TheBoxRemembersTheLastNameOfTheRun) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(100, "Zed");
  Frame().AddScore("", 250);
  ASSERT_TRUE(BoxOpen());
  EXPECT_EQ(View().InputEdit->Text(), "Zed");
  View().OkayBTN->Click();
  EXPECT_EQ(Listed(), (Rows{{"Zed", "250"}, {"Zed", "100"}}));
}

TEST_F(HighScores, EndOfGameOffersTheScoreAndEnterConfirms) {
  StartGame();
  Form->PlayerData->Score = 4200;
  Form->PlayerData->Lives = 0;
  Tick();

  EXPECT_EQ(Form->CurrentStage, 5);
  EXPECT_EQ(Form->LastStage, 4) << "the game-over screen comes first";
  EXPECT_EQ(Platform.ProcessMessagesCalls, 1) << "so it is painted before the table opens";
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_TRUE(Form->HighScoresFrame->Visible());
  EXPECT_TRUE(Frame().Loaded());
  EXPECT_TRUE(BoxOpen());
  EXPECT_EQ(View().InputEdit->Tag, 4200);
  EXPECT_EQ(Platform.Focused, View().InputEdit) << "the player can type the name at once";
  EXPECT_TRUE(Stored().empty());

  View().InputEdit->SetText("Eve");
  ASSERT_TRUE(View().InputEdit->OnReturn);
  View().InputEdit->OnReturn(View().InputEdit);
  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Listed(), (Rows{{"Eve", "4200"}}));

  View().InputEdit->OnReturn(View().InputEdit);
  EXPECT_EQ(Stored(), (Rows{{"Eve", "4200"}})) << "a second Enter after the box closed stores nothing";

  Form->HighScoresFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, 4);
}

}  // namespace
}  // namespace qi::test
