#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "highscores/FrameHighScores.h"
#include "highscores/FullDisk.h"
#include "platform/Canvas.h"
#include "platform/Dialogs.h"
#include "platform/Style.h"
#include "shell/FormEvents.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<std::string, std::string>>;

// A second connection to the score file, to see what is really stored and to change it behind
// the game's back.
class RawDb {
 public:
  explicit RawDb(const fs::path& path) {
    if (sqlite3_open_v2(path.string().c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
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
                       std::to_string(sqlite3_column_int64(statement, 1)));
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
    ASSERT_EQ(Form->CurrentStage, stHighScores);
    Form->HighScoresFrameContinueBTNClick(nullptr);
    ASSERT_EQ(Form->CurrentStage, stMainMenu);
  }
  // A game ends with a score of 4200, and the player types into the name box without confirming.
  void EndGameWithTheBoxOpen(const std::string& typed) {
    StartGame();
    Form->PlayerData->Score = 4200;
    Form->PlayerData->Lives = 0;
    Tick();
    ASSERT_TRUE(BoxOpen());
    View().InputEdit->SetText(typed);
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

// A name that is only blanks is refused with a word, and the score waits in the box: only Cancel
// drops it.
TEST_P(HighScoresTypedName, StoredExactlyAsTypedOrRefusedWithTheScoreKept) {
  const NameCase& c = GetParam();
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(900, c.typed);

  const Rows expected = c.stored ? Rows{{c.typed, "900"}} : Rows{};
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(Listed(), expected);
  EXPECT_TRUE(RawDb(DbPath()).HasTable());
  if (c.stored) {
    EXPECT_FALSE(BoxOpen());
    EXPECT_EQ(Dialogs().OpenCount(), 0);
    return;
  }
  EXPECT_TRUE(BoxOpen());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), TFrameHighScores::NameMissing);
  Dialogs().Answer(mrOk);
  // Pressed with a tap or a click, Okay takes the focus first: the refusal gives it back to the
  // field, where the name is to be typed (on a phone, where its keyboard is raised).
  Platform.SetFocus(View().OkayBTN);
  View().OkayBTN->Click();
  EXPECT_EQ(Platform.Focused, View().InputEdit) << "the field takes the keyboard again";
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  Dialogs().Answer(mrOk);
  View().InputEdit->SetText("Ann");
  View().OkayBTN->Click();
  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Stored(), (Rows{{"Ann", "900"}}));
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
  EXPECT_EQ(View().InputEdit->Tag, 400) << "the box's Tag itself, on purpose: it holds the pending score";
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

// The list is read again when the screen comes up only when the file changed since: another
// program (or a second copy of the game) added or removed scores.
TEST_F(HighScores, AVisitReadsTheTableAgainWhenAnotherProgramChangedIt) {
  VisitFromMenu();
  Frame().AddScore("Ann", 100);
  {
    RawDb other(DbPath());
    other.Exec("INSERT INTO HighScores (Name,Score) VALUES ('Behind', 5000)");
  }
  VisitFromMenu();
  EXPECT_EQ(Listed(), (Rows{{"Behind", "5000"}, {"Ann", "100"}}));
  {
    RawDb other(DbPath());
    other.Exec("DELETE FROM HighScores WHERE Name = 'Ann'");
  }
  VisitFromMenu();
  EXPECT_EQ(Listed(), (Rows{{"Behind", "5000"}}));
  EXPECT_EQ(Dialogs().OpenCount(), 0);

  // Unchanged, the list is left as the player scrolled it.
  View().ListView1->Items.front().Text = "as left";
  VisitFromMenu();
  EXPECT_EQ(Listed(), (Rows{{"as left", "5000"}}));
}

// A damaged file stays damaged: the player hears about it once on the screen, and again when a score
// cannot be saved, each time saying what failed, with which file, and SQLite's words as the detail.
TEST_F(HighScores, UnopenableFileIsReportedOnceAndScoresAreRefusedClearly) {
  const std::string garbage(4096, '\x5a');
  std::ofstream(DbPath(), std::ios::binary) << garbage;

  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(),
            "The high-score table could not be opened: the file is damaged or is not a high-score table.\n"
            "File: " +
                DbPath().string() + "\nDetail: file is not a database");
  EXPECT_TRUE(Frame().Loaded());
  EXPECT_TRUE(Listed().empty());
  Dialogs().Answer(mrOk);
  Form->HighScoresFrameContinueBTNClick(nullptr);

  VisitFromMenu();
  VisitFromMenu();
  EXPECT_EQ(Dialogs().OpenCount(), 0) << "later visits do not repeat the same news";
  EXPECT_TRUE(Listed().empty());

  Offer(300, "Ann");
  EXPECT_FALSE(BoxOpen());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(),
            "Your score could not be saved: the file is damaged or is not a high-score table.\n"
            "File: " +
                DbPath().string() + "\nDetail: file is not a database");
  EXPECT_TRUE(Listed().empty());

  EXPECT_EQ(ReadBytes(DbPath()), garbage) << "the damaged file is left as it was";
}

// A table that could not be opened once is not given up for the run: the next save and the next
// visit try again.
TEST_F(HighScores, ATableThatFailedToOpenIsTriedAgainAtTheNextUse) {
  std::ofstream(DbPath(), std::ios::binary) << std::string(4096, '\x5a');
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  Dialogs().Answer(mrOk);
  Form->HighScoresFrameContinueBTNClick(nullptr);

  fs::remove(DbPath());  // the player moves the damaged file away
  Offer(300, "Ann");
  EXPECT_EQ(Dialogs().OpenCount(), 0) << Dialogs().TopText();
  EXPECT_EQ(Stored(), (Rows{{"Ann", "300"}}));
  EXPECT_EQ(Listed(), (Rows{{"Ann", "300"}}));
}

TEST_F(HighScores, AVisitAfterAFailedOpenFillsTheListOnceTheFileOpens) {
  std::ofstream(DbPath(), std::ios::binary) << std::string(4096, '\x5a');
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Dialogs().Answer(mrOk);
  Form->HighScoresFrameContinueBTNClick(nullptr);
  fs::remove(DbPath());
  {
    THighScoreStore other;
    other.Open(DbPath().string());
    other.Insert("Bob", 900);
  }
  VisitFromMenu();
  EXPECT_EQ(Listed(), (Rows{{"Bob", "900"}}));
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// Scores past 32 bits read as they are; rows another program wrote without a whole-number score are
// not listed (they used to show as 0 at the top).
TEST_F(HighScores, TheListShows64BitScoresAndLeavesOutRowsWithoutAWholeNumber) {
  {
    THighScoreStore other;
    other.Open(DbPath().string());
    other.Insert("Ann", 300);
  }
  {
    RawDb raw(DbPath());
    raw.Exec(
        "INSERT INTO HighScores VALUES ('Big', 5000000000), ('Text', 'many'), ('Half', 0.5), "
        "('None', NULL)");
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  EXPECT_EQ(Listed(), (Rows{{"Big", "5000000000"}, {"Ann", "300"}}));
}

// A name of a million characters is kept in the file as typed, but the list holds only what a row
// can ever show, so painting it stays quick.
TEST_F(HighScores, AHugeNameIsStoredWholeAndListedShort) {
  const std::string huge(1'000'000, 'M');
  {
    THighScoreStore other;
    other.Open(DbPath().string());
    other.Insert(huge, 100);
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  const Rows listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, std::string(TFrameHighScores::MaxListedNameLength, 'M') + "\xE2\x80\xA6");
  EXPECT_EQ(Stored()[0].first.size(), huge.size());
}

TEST_F(HighScores, DisplayNamesKeepWholeCharacters) {
  const std::string e = "\xC3\xAB";  // two bytes, one character
  std::string long_name;
  for (size_t i = 0; i < TFrameHighScores::MaxListedNameLength + 5; ++i) long_name += e;
  std::string expected;
  for (size_t i = 0; i < TFrameHighScores::MaxListedNameLength; ++i) expected += e;
  EXPECT_EQ(TFrameHighScores::DisplayName(long_name), expected + "\xE2\x80\xA6");
  const std::string fits(TFrameHighScores::MaxListedNameLength, 'a');
  EXPECT_EQ(TFrameHighScores::DisplayName(fits), fits);
}

// The name box stops taking characters at its limit, pasted text included.
TEST_F(HighScores, TheNameBoxTakesAtMostItsLimit) {
  const int limit = View().InputEdit->MaxLength;
  ASSERT_GT(limit, 0);
  Form->ShowHighScores();
  Frame().AddScore("", 500);
  View().InputEdit->TextInput(std::string(static_cast<size_t>(limit) + 10, 'W'));
  EXPECT_EQ(View().InputEdit->Text(), std::string(static_cast<size_t>(limit), 'W'));
  View().InputEdit->OnReturn(View().InputEdit);
  EXPECT_EQ(Stored(), (Rows{{std::string(static_cast<size_t>(limit), 'W'), "500"}}));
}

// A full box says why it takes no more letters; the hint goes once there is room, and a new box
// starts without it.
TEST_F(HighScores, AFullNameBoxSaysWhy) {
  TEdit& edit = *View().InputEdit;
  const TLabel& hint = *View().InputHintLBL;
  const auto limit = static_cast<size_t>(edit.MaxLength);
  Form->ShowHighScores();
  Frame().AddScore("", 500);
  edit.SetText("");
  edit.TextInput(std::string(limit, 'W'));
  EXPECT_FALSE(hint.Visible()) << "nothing was refused yet";
  edit.TextInput("x");
  EXPECT_TRUE(hint.IsEffectivelyVisible());
  EXPECT_NE(hint.Text.find(std::to_string(limit)), std::string::npos) << hint.Text;
  EXPECT_LT(hint.AbsoluteRect().Bottom, View().OkayBTN->AbsoluteRect().Top)
      << "between the name and the buttons";
  EXPECT_GT(hint.AbsoluteRect().Top, edit.AbsoluteRect().Bottom - 1);

  std::uint16_t key = vk::Back;
  char16_t ch = 0;
  edit.KeyDown(key, ch, 0);
  EXPECT_FALSE(hint.Visible());
  edit.TextInput("xyz");  // a paste cut short
  EXPECT_TRUE(hint.Visible());
  View().OkayBTN->Click();
  Frame().AddScore("", 600);
  EXPECT_FALSE(hint.Visible());
}

// The limit is what fits: at the design size, a name of that many of the widest capital letters
// stands beside the widest score without being cut.
TEST_F(HighScores, TheNameLimitFitsARowAtTheDesignSize) {
  Form->SetClientSize(598, 335);
  const int limit = View().InputEdit->MaxLength;
  const TTextSettings& text = View().ListView1->TextSettings;
  const float row = View().ListView1->Width() - 2 * style::ListPadding;
  const float score = MeasureText("-2147483648", text).Width;
  const float name = MeasureText(std::string(static_cast<size_t>(limit), 'W'), text).Width;
  EXPECT_LE(name, row - score - style::ListPadding);
}

// The disk fills up just as the score is stored: one clear message, the old rows stay, and the list
// shows nothing that is not in the file.
TEST_F(HighScores, AFullDiskLosesNothingAndSaysSoOnce) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(300, "Ann");
  ASSERT_EQ(Listed(), (Rows{{"Ann", "300"}}));
  {
    test::FullDisk disk;
    Frame().Store().Open(DbPath().string());  // through the disk that fills up
    disk.FailAfter(0);
    Offer(900, "Bob");
    EXPECT_GT(disk.FailedWrites(), 0);
    disk.Unlimited();
    ASSERT_EQ(Dialogs().OpenCount(), 1);
    EXPECT_EQ(
        Dialogs().TopText().rfind(
            "Your score could not be saved: the disk is full.\nFile: " + DbPath().string() + "\nDetail: ", 0),
        0u)
        << Dialogs().TopText();
    EXPECT_EQ(Listed(), (Rows{{"Ann", "300"}}));
    disk.Uninstall();
    Frame().Store().Open(DbPath().string());  // off the test's disk before it goes away
  }
  EXPECT_EQ(Stored(), (Rows{{"Ann", "300"}}));
  Dialogs().Answer(mrOk);
  Offer(700, "Cy");
  EXPECT_EQ(Listed(), (Rows{{"Cy", "700"}, {"Ann", "300"}})) << "once there is room again, saving works";
}

// The file is replaced by a rename (as a sync tool does) or deleted while the screen has it open:
// the next score lands in the file that is at the path then, and the list shows that file's rows.
struct MovedTableCase {
  const char* Label;
  bool Replace;
};
void PrintTo(const MovedTableCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresMovedTable : public HighScores, public ::testing::WithParamInterface<MovedTableCase> {};

TEST_P(HighScoresMovedTable, TheNextScoreGoesToTheFileAtThePath) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(300, "Ann");
  Rows expected;
  std::error_code error;
  if (GetParam().Replace) {
    const fs::path incoming = Docs.Path() / "HighScores.s3db.sync";
    {
      THighScoreStore other;
      other.Open(incoming.string());
      other.Insert("Synced", 800);
    }
    fs::rename(incoming, DbPath(), error);
    expected = {{"Synced", "800"}};
  } else {
    fs::remove(DbPath(), error);
  }
  // Some systems keep a file that a program holds open where it is: nothing moves there.
  if (error) GTEST_SKIP() << "the open table cannot be replaced or deleted here: " << error.message();
  Offer(900, "Bob");
  EXPECT_EQ(Dialogs().OpenCount(), 0) << Dialogs().TopText();
  EXPECT_FALSE(BoxOpen());
  expected.insert(expected.begin(), {"Bob", "900"});
  EXPECT_EQ(Listed(), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Stored(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, HighScoresMovedTable,
                         ::testing::Values(MovedTableCase{"ReplacedByRename", true},
                                           MovedTableCase{"Deleted", false}),
                         [](const auto& info) { return std::string(info.param.Label); });

// Another program holds the file for longer than the store waits: the name box stays open with the
// name and the score, says what happened, and Okay stores the score once the file is free.
TEST_F(HighScores, ALockedTableKeepsTheScoreInTheBoxUntilOkayGetsThrough) {
  {
    THighScoreStore setup;
    setup.Open(DbPath().string());
    setup.Insert("Ann", 300);
  }
  auto other = std::make_unique<RawDb>(DbPath());
  other->Exec("BEGIN EXCLUSIVE");

  StartGame();
  Form->PlayerData->Score = 4200;
  Form->PlayerData->Lives = 0;
  Tick();
  ASSERT_TRUE(BoxOpen());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  // The file as the game names it, with the system's own separators.
  const std::string file = Frame().DatabasePath();
  EXPECT_EQ(Dialogs().TopText(),
            "The high-score table could not be opened: another program is using the file.\nFile: " + file +
                "\nDetail: database is locked");
  Dialogs().Answer(mrOk);

  const std::string busy =
      "Your score is not saved yet: another program is using the file.\nYour name and score stay in the box: "
      "press Okay to try again, or Cancel to drop them.\nFile: " +
      file + "\nDetail: database is locked";
  View().InputEdit->SetText("Eve");
  for (int attempt = 0; attempt < 2; ++attempt) {
    View().OkayBTN->Click();
    EXPECT_TRUE(BoxOpen());
    EXPECT_EQ(View().InputEdit->Text(), "Eve");
    EXPECT_EQ(PendingScore(*View().InputEdit), 4200);
    ASSERT_EQ(Dialogs().OpenCount(), 1);
    EXPECT_EQ(Dialogs().TopText(), busy);
    Dialogs().Answer(mrOk);
  }

  other->Exec("ROLLBACK");
  other.reset();
  View().OkayBTN->Click();
  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Dialogs().OpenCount(), 0) << Dialogs().TopText();
  EXPECT_EQ(Listed(), (Rows{{"Eve", "4200"}, {"Ann", "300"}}));
  EXPECT_EQ(Stored(), (Rows{{"Ann", "300"}, {"Eve", "4200"}}));
}

// Leaving the high scores (Escape, the pad's east button, the fire action) with the name box open
// never drops the finished game's score without a word: the player is asked.
struct LeaveBoxCase {
  const char* Label;
  std::function<void(TGameForm&)> Leave;
};
void PrintTo(const LeaveBoxCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresLeaveBox : public HighScores, public ::testing::WithParamInterface<LeaveBoxCase> {};

TEST_P(HighScoresLeaveBox, AsksWhetherToSaveTheScore) {
  EndGameWithTheBoxOpen("Eve");
  GetParam().Leave(*Form);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText().rfind("Save your score?", 0), 0u) << Dialogs().TopText();
  EXPECT_TRUE(BoxOpen()) << "nothing is decided before the answer";
  EXPECT_EQ(Form->CurrentStage, stHighScores);

  Dialogs().Answer(mrYes);
  EXPECT_FALSE(BoxOpen());
  EXPECT_EQ(Stored(), (Rows{{"Eve", "4200"}}));
  EXPECT_EQ(Listed(), (Rows{{"Eve", "4200"}}));
  EXPECT_EQ(Form->CurrentStage, stHighScores) << "the player sees the score in the table";

  GetParam().Leave(*Form);
  EXPECT_EQ(Form->CurrentStage, stGameOver) << "with the box closed, Back leaves";
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, HighScoresLeaveBox,
                         ::testing::Values(LeaveBoxCase{"EscapeKey",
                                                        [](TGameForm& form) {
                                                          std::uint16_t key = vk::HardwareBack;
                                                          char16_t ch = 0;
                                                          form.FormKeyDown(nullptr, key, ch, 0);
                                                        }},
                                           LeaveBoxCase{"PadEastButton",
                                                        [](TGameForm& form) {
                                                          TFormEvents events(form);
                                                          events.PadAction(TPadAction::East);
                                                        }},
                                           LeaveBoxCase{"FireAction",
                                                        [](TGameForm& form) { form.FireActionDownExecute(nullptr); }}),
                         [](const auto& info) { return std::string(info.param.Label); });

// Each answer to "Save your score?": Yes stores under the typed name (or the default one), No
// drops the score, Cancel goes back to the box with the score still in it.
struct SaveAnswerCase {
  const char* Label;
  const char* Typed;
  TModalResult Answer;
  Rows Stored;
  bool BoxStaysOpen;
};
void PrintTo(const SaveAnswerCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresSaveAnswer : public HighScores, public ::testing::WithParamInterface<SaveAnswerCase> {};

TEST_P(HighScoresSaveAnswer, DecidesThePendingScore) {
  const SaveAnswerCase& c = GetParam();
  EndGameWithTheBoxOpen(c.Typed);
  std::uint16_t key = vk::HardwareBack;
  char16_t ch = 0;
  Form->FormKeyDown(nullptr, key, ch, 0);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  Dialogs().Answer(c.Answer);
  EXPECT_EQ(Stored(), c.Stored);
  EXPECT_EQ(BoxOpen(), c.BoxStaysOpen);
  if (c.BoxStaysOpen) {
    EXPECT_EQ(PendingScore(*View().InputEdit), 4200);
    View().OkayBTN->Click();
    EXPECT_EQ(Stored(), (Rows{{c.Typed, "4200"}})) << "the score was still there to save";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HighScoresSaveAnswer,
    ::testing::Values(SaveAnswerCase{"YesTypedName", "Eve", mrYes, {{"Eve", "4200"}}, false},
                      SaveAnswerCase{
                          "YesBlankName", "  ", mrYes, {{TFrameHighScores::DefaultName, "4200"}}, false},
                      SaveAnswerCase{"No", "Eve", mrNo, {}, false},
                      SaveAnswerCase{"CancelKeepsTheBox", "Eve", mrCancel, {}, true}),
    [](const auto& info) { return std::string(info.param.Label); });

// Closing the window (the title bar, Alt+F4, the system ending the session) with the name box open
// keeps the score: under the name typed so far, or the default name.
struct CloseWithBoxCase {
  const char* Label;
  const char* Typed;
  const char* StoredAs;
};
void PrintTo(const CloseWithBoxCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresClosedWithBox : public HighScores, public ::testing::WithParamInterface<CloseWithBoxCase> {};

TEST_P(HighScoresClosedWithBox, KeepsTheScore) {
  EndGameWithTheBoxOpen(GetParam().Typed);
  Frame().AddScore("", 4200, "the recording");
  Form->FormDestroy(nullptr);
  EXPECT_EQ(Stored(), (Rows{{GetParam().StoredAs, "4200"}}));
  EXPECT_FALSE(BoxOpen());
  const auto entries = Frame().Store().ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].HasReplay) << "its recording goes with it";
}

INSTANTIATE_TEST_SUITE_P(Names, HighScoresClosedWithBox,
                         ::testing::Values(CloseWithBoxCase{"Typed", "Eve", "Eve"},
                                           CloseWithBoxCase{"Empty", "", TFrameHighScores::DefaultName},
                                           CloseWithBoxCase{"Blank", " \t", TFrameHighScores::DefaultName}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(HighScores, ClosingWithoutTheBoxStoresNothing) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Form->FormDestroy(nullptr);
  EXPECT_TRUE(Stored().empty());
}

// An older table whose Score column is TEXT keeps every score as text: they are listed all the same,
// as numbers, the new one among them.
TEST_F(HighScores, ATextScoreColumnListsOldAndNewScores) {
  std::ofstream(DbPath()).close();  // an empty file is an empty database
  {
    RawDb raw(DbPath());
    raw.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score TEXT)");
    raw.Exec("INSERT INTO HighScores VALUES ('Old', '1200'), ('Low', '95')");
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Offer(700, "Ann");
  EXPECT_EQ(Dialogs().OpenCount(), 0) << Dialogs().TopText();
  EXPECT_EQ(Listed(), (Rows{{"Old", "1200"}, {"Ann", "700"}, {"Low", "95"}}));
}

// A name from the file may hold line breaks and other control characters: its row shows it on one
// line, and the file keeps the bytes.
TEST_F(HighScores, NamesWithLineBreaksStayOnTheirRow) {
  const std::string name = "Ann\r\nBob\tCy";
  {
    THighScoreStore other;
    other.Open(DbPath().string());
    other.Insert(name, 500);
    other.Insert("Dee", 400);
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  EXPECT_EQ(Listed(), (Rows{{"Ann Bob Cy", "500"}, {"Dee", "400"}}));
  EXPECT_EQ(Stored()[0].first, name);
}

struct DisplayCase {
  const char* Label;
  std::string Name;
  std::string Shown;
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresDisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HighScoresDisplayName, ControlCharactersShowAsOneBlankARun) {
  EXPECT_EQ(TFrameHighScores::DisplayName(GetParam().Name), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HighScoresDisplayName,
    ::testing::Values(DisplayCase{"LineFeed", "Ann\nBob", "Ann Bob"}, DisplayCase{"CrLf", "Ann\r\nBob", "Ann Bob"},
                      DisplayCase{"LeadingTab", "\tAnn", " Ann"}, DisplayCase{"Nul", std::string("A\0B", 3), "A B"},
                      DisplayCase{"Delete", "A\x7F" "B", "A B"}, DisplayCase{"NextLine", "A\xC2\x85" "B", "A B"},
                      DisplayCase{"LineSeparator", "A\xE2\x80\xA8" "B", "A B"},
                      DisplayCase{"NoBreakSpaceKept", "A\xC2\xA0" "B", "A\xC2\xA0" "B"},
                      DisplayCase{"AccentKept", "Zo\xC3\xAB", "Zo\xC3\xAB"},
                      DisplayCase{"ManyBreaksBeforeTheCut",
                                  std::string(1000, '\n') + std::string(TFrameHighScores::MaxListedNameLength, 'x'),
                                  " " + std::string(TFrameHighScores::MaxListedNameLength - 1, 'x') +
                                      "\xE2\x80\xA6"}),
    [](const auto& info) { return std::string(info.param.Label); });

// After a save in a list longer than the screen, the list scrolls to show the new row wherever it
// lands, from wherever it was.
struct LongListCase {
  const char* Label;
  std::int32_t Score;
  bool StartAtBottom;
};
void PrintTo(const LongListCase& c, std::ostream* os) {
  *os << c.Label;
}
class HighScoresLongList : public HighScores, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(HighScoresLongList, TheNewRowIsShown) {
  std::ofstream(DbPath()).close();
  {
    RawDb raw(DbPath());
    raw.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score INTEGER)");
    raw.Exec("BEGIN");
    for (int k = 1; k <= 40; ++k) raw.Exec("INSERT INTO HighScores VALUES ('Old', " + std::to_string(k * 1000) + ")");
    raw.Exec("COMMIT");
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  TListView& list = *View().ListView1;
  ASSERT_GT(list.Height(), 0);
  ASSERT_GT(list.MaxScroll(), 0) << "the list is longer than the screen";
  list.ScrollTo(GetParam().StartAtBottom ? list.MaxScroll() : 0);

  Offer(GetParam().Score, "New");
  ASSERT_EQ(list.Items.size(), 41u);
  std::size_t row = 0;
  while (row < list.Items.size() && list.Items[row].Text != "New") ++row;
  ASSERT_LT(row, list.Items.size());
  const float top = static_cast<float>(row) * list.ItemHeight;
  EXPECT_GE(top, list.ScrollOffset());
  EXPECT_LE(top + list.ItemHeight, list.ScrollOffset() + list.Height());
}

INSTANTIATE_TEST_SUITE_P(Places, HighScoresLongList,
                         ::testing::Values(LongListCase{"Top", 99000, true}, LongListCase{"Middle", 20500, false},
                                           LongListCase{"Bottom", 5, false},
                                           LongListCase{"TiedWithAnOldRow", 20000, false}),
                         [](const auto& info) { return std::string(info.param.Label); });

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

  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Form->LastStage, stGameOver) << "the game-over screen comes first";
  EXPECT_EQ(Platform.ProcessMessagesCalls, 1) << "so it is painted before the table opens";
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_TRUE(Form->HighScoresFrame->Visible());
  EXPECT_TRUE(Frame().Loaded());
  EXPECT_TRUE(BoxOpen());
  EXPECT_EQ(PendingScore(*View().InputEdit), 4200);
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
  EXPECT_EQ(Form->CurrentStage, stGameOver);
}

}  // namespace
}  // namespace qi::test

namespace qi::test {
namespace {

TEST_F(HighScores, TheGamesRecordingIsStoredWithTheConfirmedScore) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Frame().AddScore("", 800, "the recording");
  EXPECT_EQ(Frame().PendingReplay(), "the recording");
  View().InputEdit->SetText("Ann");
  View().OkayBTN->Click();
  EXPECT_EQ(Frame().PendingReplay(), "");
  const auto entries = Frame().Store().ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].HasReplay);
  EXPECT_EQ(Frame().Store().ReadReplay(entries[0]), "the recording");

  Frame().AddScore("", 100, "another");
  View().CancelBTN->Click();
  EXPECT_EQ(Frame().PendingReplay(), "") << "a cancelled score's recording goes with it";
}

// The recording must never cost the score: when it cannot be stored, the score is, and one
// message says what was lost.
TEST_F(HighScores, ARecordingThatCannotBeStoredKeepsTheScoreAndSaysSo) {
  std::ofstream(DbPath()).close();  // an empty file is an empty database
  {
    RawDb db(DbPath());
    db.Exec("CREATE TABLE HighScores (Name TEXT NOT NULL, Score INTEGER)");
    db.Exec("CREATE TABLE Replays (ReplayId INTEGER PRIMARY KEY, ScoreRowId INTEGER, Name TEXT, Score INTEGER, "
            "Recording BLOB NOT NULL CHECK (length(Recording) < 5))");
  }
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  Frame().AddScore("", 800, "too long to fit");
  View().InputEdit->SetText("Ann");
  View().OkayBTN->Click();
  EXPECT_EQ(Stored(), (Rows{{"Ann", "800"}}));
  EXPECT_EQ(Listed(), (Rows{{"Ann", "800"}}));
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText().rfind("Your score was saved, but its replay could not be: ", 0), 0u)
      << Dialogs().TopText();
  EXPECT_FALSE(Frame().Store().ReadEntries().at(0).HasReplay);
}

}  // namespace
}  // namespace qi::test
