/*
 * Plays one game to its end, saves its score and recording under "Ann", then watches that
 * recording from the high-score list or from a file. A watch starts through the list's OnRowChosen
 * or WatchReplayFile, RunFor moves time on, and the results are read from the form's stage, its
 * replay controls and the dialog on top. The score and tick count kept by the fixture are what the
 * messages and running times are measured against. Some tests change the database through a second
 * SQLite connection, so the form meets data that differs from the list it has already read.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "game/ReplayDriver.h"
#include "highscores/FrameHighScores.h"
#include "platform/Dialogs.h"
#include "shell/ReplayCommands.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// A run in which a game was played and saved, then watched from the high-score screen.
class Watch : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    // Ticks are driven directly, without the clock. The cap of 10000 keeps a game that never ends
    // from hanging the suite: the stage is then still stPlaying and the assertion after the loop
    // fails.
    for (int t = 0; Form->CurrentStage == stPlaying && t < 10000; ++t) {
      if (t == 300) Form->FireBTNClick(nullptr);
      Tick();
    }
    ASSERT_EQ(Form->CurrentStage, stHighScores);
    // Score and tick count are taken while the entry is still pending, before the name is typed
    // and Okay saves it.
    Score = PendingScore(*Form->HighScoresFrame->InputEdit);
    Ticks = ReadReplay(Form->HighScores().PendingReplay()).Ticks;
    Form->HighScoresFrame->InputEdit->SetText("Ann");
    Form->HighScoresFrameOkayBTNClick(nullptr);
    ASSERT_EQ(Form->LastStage, stGameOver);
  }

  TListView& List() { return *Form->HighScoresFrame->ListView1; }
  // Sends one half of a key press; a key stays held until a second call with up set. Pass either a
  // key code or a character and leave the other 0.
  void Key(std::uint16_t key, char16_t ch, bool up = false) {
    if (up)
      Form->FormKeyUp(nullptr, key, ch, 0);
    else
      Form->FormKeyDown(nullptr, key, ch, 0);
  }
  // Ticks the watched game has played so far.
  std::uint64_t Played() const { return Form->WatchedReplay()->Outcome().Ticks; }

  std::int32_t Score = 0;
  std::uint64_t Ticks = 0;
};

TEST_F(Watch, ARowWithARecordingIsMarkedAndChoosingItPlaysTheGameToTheEnd) {
  ASSERT_EQ(List().Items.size(), 1u);
  EXPECT_EQ(List().Items[0].Detail, std::to_string(Score));
  EXPECT_EQ(List().Items[0].Mark, TFrameHighScores::ReplayMark);
  // Taken after the game was saved, so a difference at the end can only come from watching.
  const TRandomState random = Random.State();

  ASSERT_TRUE(List().OnRowChosen);
  List().OnRowChosen(0);
  ASSERT_TRUE(Form->Watching());
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_FALSE(Form->HighScoresFrame->Visible());
  EXPECT_TRUE(Form->ReplayBar->Visible());
  EXPECT_NE(Form->ReplayLBL->Text.find("Ann, " + std::to_string(Score)), std::string::npos);

  // The watcher's controls reach nothing: keys, the level-skip key, a tap, the pointer.
  RunFor(kTickIntervalMs * 50);
  Key(vk::Left, 0);
  Key(0, u' ');
  Key(0, u'J');
  Form->FireBTNClick(nullptr);
  Form->FormMouseMove(nullptr, 0, 10, 10);
  // 60/50 gives 1.2 times the recording's length: 1000 ticks would get 1200 intervals, on top of
  // the 50 already run.
  RunFor(kTickIntervalMs * 60.0 * static_cast<double>(Ticks) / 50);  // well past the end
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(),
            "Replay over: " + std::to_string(Score) + " points.\nIt matches the stored score.");
  Dialogs().Answer(mrOk);

  EXPECT_FALSE(Form->Watching());
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_TRUE(Form->HighScoresFrame->Visible());
  EXPECT_FALSE(Form->ReplayBar->Visible());
  EXPECT_EQ(Random.State(), random) << "the next game starts where it would have";
  Form->HighScoresFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stGameOver) << "Back from the table goes where it went before watching";
}

TEST_F(Watch, PauseStopsThePlayAndFastForwardPlaysFourTicksAStep) {
  List().OnRowChosen(0);
  RunFor(kTickIntervalMs * 10);
  const std::uint64_t before = Played();
  // Ten intervals should give about ten ticks; the bound leaves room for one that has not come
  // due.
  EXPECT_GE(before, 9u);
  Key(0, u'p');
  ASSERT_TRUE(Form->Paused());
  RunFor(kTickIntervalMs * 20);
  EXPECT_EQ(Played(), before);
  Key(vk::Pause, 0);
  ASSERT_FALSE(Form->Paused());

  Key(0, u'f');
  const std::uint64_t fastFrom = Played();
  RunFor(kTickIntervalMs * 10);
  // Ten steps of four ticks make 40. The bound of 38 allows a small shortfall but is far above the
  // ten or so of normal speed.
  EXPECT_GE(Played() - fastFrom, 38u);
  Key(0, u'f', true);
  const std::uint64_t slowFrom = Played();
  RunFor(kTickIntervalMs * 10);
  EXPECT_LE(Played() - slowFrom, 11u);

  Form->ReplayFastBTN->OnMouseDown(nullptr);
  EXPECT_TRUE(Form->ReplayFast());
  Form->ReplayFastBTN->OnMouseUp(nullptr);
  EXPECT_FALSE(Form->ReplayFast());
}

TEST_F(Watch, BackLeavesAtOnceForTheTable) {
  List().OnRowChosen(0);
  RunFor(kTickIntervalMs * 30);
  Key(vk::HardwareBack, 0);
  EXPECT_FALSE(Form->Watching());
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_TRUE(Form->CleanedUp) << "nothing of the watched game is left";

  // Watched again from the start.
  List().OnRowChosen(0);
  EXPECT_TRUE(Form->Watching());
  Form->ReplayBackBTN->OnClick(nullptr);
  EXPECT_FALSE(Form->Watching());
}

TEST_F(Watch, ATamperedScoreOrADamagedRecordingIsSaid) {
  const std::string path = (Docs.Path() / "HighScores.s3db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "UPDATE HighScores SET Score = 99999", nullptr, nullptr, nullptr);
  Form->HighScores().InitFrame();
  // Ann's altered 99999 is listed above Bob's 1, so row 0 is still hers.
  Form->HighScores().SaveScore("Bob", 1);  // refills the list
  List().OnRowChosen(0);
  ASSERT_TRUE(Form->Watching());
  RunFor(kTickIntervalMs * 2.0 * static_cast<double>(Ticks));
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), "Replay over: " + std::to_string(Score) +
                                     " points.\nIt does not match the stored score of 99999.");
  Dialogs().Answer(mrOk);

  // The list is not read again here, so the row can still be chosen and the damage shows only when
  // its recording is loaded.
  sqlite3_exec(db, "UPDATE Replays SET Recording = substr(Recording, 1, 30)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  List().OnRowChosen(0);
  EXPECT_FALSE(Form->Watching());
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(Dialogs().TopText().rfind("The replay is cut short", 0), 0u) << Dialogs().TopText();
}

TEST_F(Watch, RowsAreChosenWithTheKeysAndOnlyARowWithARecordingPlays) {
  Form->HighScores().SaveScore("Old", 100000);  // no recording, listed first
  ASSERT_EQ(List().Items.size(), 2u);
  EXPECT_EQ(List().Items[0].Detail, "100000");
  EXPECT_EQ(List().Items[0].Mark, "") << "no recording, no mark";
  std::uint16_t key = vk::Return;
  char16_t ch = 0;
  List().SetCurrentRow(0);
  EXPECT_TRUE(List().KeyDown(key, ch, 0));
  EXPECT_FALSE(Form->Watching()) << "no recording, nothing to watch";
  key = vk::Down;
  EXPECT_TRUE(List().KeyDown(key, ch, 0));
  EXPECT_EQ(List().CurrentRow(), 1);
  EXPECT_FALSE(List().KeyDown(key, ch, 0)) << "past the last row the focus moves on";
  key = vk::Return;
  EXPECT_TRUE(List().KeyDown(key, ch, 0));
  EXPECT_TRUE(Form->Watching());
}

// After watching, the keyboard goes on from the row watched, not from Continue.
TEST_F(Watch, BackFromWatchingPutsTheFocusOnTheWatchedRow) {
  Form->HighScores().SaveScore("Old", 100000);  // listed first, so the watched row is the second
  List().SetCurrentRow(1);
  std::uint16_t key = vk::Return;
  char16_t ch = 0;
  ASSERT_TRUE(List().KeyDown(key, ch, 0));
  ASSERT_TRUE(Form->Watching());
  Key(vk::HardwareBack, 0);
  ASSERT_FALSE(Form->Watching());
  // FakePlatform stores null for a hidden control, so this also proves the list was visible again
  // when it got the focus.
  EXPECT_EQ(Platform.Focused, &List());
  EXPECT_EQ(List().CurrentRow(), 1);

  Form->HighScoresFrameContinueBTNClick(nullptr);
  Form->GameOverFrameMainMenuBTNClick(nullptr);
  // Cleared so that the check below sees only a focus set by this new visit, not the one left from
  // watching.
  Platform.Focused = nullptr;
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  EXPECT_EQ(Platform.Focused, nullptr) << "a later visit starts as usual";
}

// A score or a recording that another program took out of the file after the list was read: the
// ▶ says so and the list shows what the file holds.
struct GoneCase {
  const char* Label;
  // Run on a separate connection after the form has filled its list.
  const char* Sql;
  // Rows expected once the list is read again: a deleted score takes its row away, a deleted
  // recording leaves the row without its mark.
  std::size_t RowsLeft;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in GoneCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const GoneCase& c, std::ostream* os) {
  *os << c.Label;
}
// Watch is already a test class, so only the parameter interface is added; SetUp plays and saves a
// new game for each case.
class WatchGone : public Watch, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(WatchGone, IsSaidAndTheListIsReadAgain) {
  ASSERT_EQ(List().Items.at(0).Mark, TFrameHighScores::ReplayMark);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((Docs.Path() / "HighScores.s3db").string().c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, GetParam().Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  List().OnRowChosen(0);
  EXPECT_FALSE(Form->Watching());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_NE(Dialogs().TopText().find("The replay of Ann, " + std::to_string(Score) +
                                     " is no longer in the high-score table"),
            std::string::npos)
      << Dialogs().TopText();
  ASSERT_EQ(List().Items.size(), GetParam().RowsLeft);
  if (GetParam().RowsLeft > 0) {
    EXPECT_EQ(List().Items[0].Mark, "");
  }
}

// The label becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Ways, WatchGone,
                         ::testing::Values(GoneCase{"ScoreDeleted", "DELETE FROM HighScores", 0},
                                           GoneCase{"RecordingDeleted", "DELETE FROM Replays", 1}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --replay FILE: the file's game over the main menu, named by the file; an unreadable file is
// said and the menu stays.
TEST_F(Watch, AFileIsWatchedOverTheMainMenu) {
  const std::string recording = Form->HighScores().Store().ReadReplay(Form->HighScores().Store().ReadEntries()[0]);
  Form->HighScoresFrameContinueBTNClick(nullptr);
  Form->GameOverFrameMainMenuBTNClick(nullptr);
  ASSERT_EQ(Form->CurrentStage, stMainMenu);

  WatchReplayFile(*Form, (Docs.Path() / "missing.qir").string());
  EXPECT_FALSE(Form->Watching());
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText().rfind("The replay " + (Docs.Path() / "missing.qir").string() + " could not be read: ", 0),
            0u)
      << Dialogs().TopText();
  Dialogs().Answer(mrOk);

  const auto file = Docs.Path() / "ann.qir";
  // The temporary stream closes at the end of this statement, so the whole recording is on disk
  // before it is read back.
  std::ofstream(file, std::ios::binary) << recording;
  WatchReplayFile(*Form, file.string());
  ASSERT_TRUE(Form->Watching());
  EXPECT_NE(Form->ReplayLBL->Text.find("Replay: ann.qir"), std::string::npos);
  RunFor(kTickIntervalMs * 2.0 * static_cast<double>(Ticks));
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  // A file has no row in the table, so the result is compared with the recording itself.
  EXPECT_EQ(Dialogs().TopText(), "Replay over: " + std::to_string(Score) + " points.\nIt matches its recording.");
  Dialogs().Answer(mrOk);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_FALSE(Form->Watching());
}

}  // namespace
}  // namespace qi::test
