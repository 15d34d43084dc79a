/*
 * Drives a whole game form through app events, screen turns, exit questions, message boxes,
 * resizes and window closing, and checks that play stops, resumes or ends as it should. The
 * Lifecycle fixture adds helpers that take snapshots of animation frames and positions; a test
 * takes one, lets simulated time run with RunFor or PlayMoves, and compares. Scores are checked in
 * the database file itself, sounds by the file names recorded in Waves.Played. The parameterised
 * suites run one body over a table whose entries hold a lambda that brings the form into the
 * wanted state. StartGame comes before anything that reads PlayerData or the sprite lists, as
 * leaving a game releases them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/SpriteTags.h"
#include "highscores/FrameHighScores.h"
#include "platform/Input.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;

// Rows in the high-score file, looked at through a connection of our own; 0 when there is no file.
int HighScoreRows(const fs::path& file) {
  // A read-only open of a missing file fails, which would give -1, so this case is settled first
  // as no scores.
  if (!fs::exists(file)) return 0;
  sqlite3* db = nullptr;
  // Stays -1 when the open or the query fails, so a broken database cannot pass for an empty table
  // in a test that expects 0.
  int rows = -1;
  // Read-only, so that looking at the file can neither create nor change it.
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM HighScores", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      rows = sqlite3_column_int(statement, 0);
    // Also reached when the prepare failed; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
  }
  // Outside the if because SQLite usually hands back a connection even when opening fails, and
  // that one has to be closed too.
  sqlite3_close_v2(db);
  return rows;
}

// The data folder holds the fail sound, so the exit path can be heard.
class Lifecycle : public GameFixture {
 public:
  // Four bytes are enough, as the tests compare the names of played files and not their sound.
  void PrepareData() override { Data.Write("fail.wav", "RIFF"); }

  std::string FailSound() const { return Data.Folder() + "fail.wav"; }
  int StoredScores() const { return HighScoreRows(Docs.Path() / "HighScores.s3db"); }

  // Gives one entry for each control of the formation, in collection order. The pointers are
  // borrowed from the cells, so they are good only while that formation exists.
  std::vector<TBitmapListAnimation*> FormationAnimations() const {
    std::vector<TBitmapListAnimation*> out;
    for (TControl* cell : Form->Enemies->ControlCollection())
      out.push_back(SpriteAnimation(*cell));
    return out;
  }
  static std::vector<int> Frames(const std::vector<TBitmapListAnimation*>& animations) {
    std::vector<int> out;
    // A cell without an animation gives -2 instead of being skipped, so two snapshots keep the
    // same length and line up entry by entry.
    for (auto* a : animations) out.push_back(a ? a->CurrentFrame() : -2);
    return out;
  }
  // True when the formation marches and its animations run over the given time.
  bool PlayMoves(double ms) {
    // Taken once and used for both snapshots, so the frames compared come from the same
    // animations.
    const auto animations = FormationAnimations();
    const auto frames = Frames(animations);
    const TPointF formation = Form->Enemies->Position;
    RunFor(ms);
    // A change on either axis counts, as a step of the march need not be sideways.
    const bool marched = Form->Enemies->Position.X != formation.X || Form->Enemies->Position.Y != formation.Y;
    // Both must have moved or neither. The formation's loop lasts 2 s, so a time that is a whole
    // multiple of it could bring back the same frames and fail here; the callers pass 1000 or
    // 1500.
    EXPECT_EQ(marched, Frames(animations) != frames) << "the animations go with the loop";
    return marched;
  }

  // One sprite in each list that a turn of the screen moves, each with X different from Y.
  std::vector<TRectangle*> SpritesThatTurn() {
    Form->ProjList->Add(Form->SpawnPlayerShot(Form->Ship, 100, 200, 0));
    Form->EnemyProjList->Add(Form->SpawnEnemyShot(Form->Ship, 300, 40, 180));
    Form->Explode(150, 60);
    Form->CollectList->Add(Form->SpawnCollectible(40, 90));
    // Entry 0 is the sprite just added only if its list was empty, so call this once, straight
    // after StartGame.
    return {(*Form->ProjList)[0], (*Form->EnemyProjList)[0], (*Form->ExplosionList)[0],
            (*Form->CollectList)[0]};
  }
  // Copies the points, so a snapshot stays as it was when the sprites move later.
  static std::vector<TPointF> Positions(const std::vector<TRectangle*>& sprites) {
    std::vector<TPointF> out;
    for (auto* s : sprites) out.push_back(s->Position);
    return out;
  }
};

void ExpectSamePositions(const std::vector<TPointF>& actual, const std::vector<TPointF>& expected) {
  // Stops the loop below from reading past the shorter list. It leaves this function only; the
  // calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    // Exact comparison of floats is right here, because a turn swaps two stored values and does no
    // arithmetic on them.
    EXPECT_EQ(actual[i].X, expected[i].X) << "sprite " << i;
    EXPECT_EQ(actual[i].Y, expected[i].Y) << "sprite " << i;
  }
}

// Gives the expected result of one turn: {100, 200} becomes {200, 100}. Swapping twice gives the
// first points back.
std::vector<TPointF> Swapped(const std::vector<TPointF>& points) {
  std::vector<TPointF> out;
  for (const auto& p : points) out.push_back({p.Y, p.X});
  return out;
}

TEST_F(Lifecycle, BackgroundDuringPlayFreezesAndComingBackResumes) {
  StartGame();
  Form->Explode(200, 150);
  TBitmapListAnimation* blast = SpriteAnimation(*(*Form->ExplosionList)[0]);
  ASSERT_NE(blast, nullptr);
  const auto formation = FormationAnimations();
  // Also keeps the loops over the formation below from passing with nothing in them to check.
  ASSERT_EQ(formation.size(), 21u);
  // The count and the timer are both set by hand, so that a countdown is under way when the app
  // goes to the background.
  Form->PlayerData->Invulnerable = 2;
  Form->InvulnerableTimer->SetEnabled(true);
  const auto formationFrames = Frames(formation);
  const int blastFrame = blast->CurrentFrame();
  const TPointF ship = Form->Ship->Position;

  EXPECT_TRUE(Form->HandleAppEvent(TApplicationEvent::EnteredBackground));
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_TRUE(blast->Pause());
  for (auto* a : formation) EXPECT_TRUE(a->Pause());

  // Long enough to show a missed pause: one and a half turns of the formation's 2 s loop, and well
  // past the end of the blast.
  RunFor(3000);
  EXPECT_EQ(Frames(formation), formationFrames) << "a 2 s loop would have moved on";
  EXPECT_EQ(blast->CurrentFrame(), blastFrame) << "a 0.2 s blast would have finished";
  EXPECT_EQ(Form->PlayerData->Invulnerable, 2) << "the countdown waits too";
  EXPECT_EQ(Form->ExplosionList->Count(), 1);
  EXPECT_EQ(Form->Ship->Position.X, ship.X);
  EXPECT_EQ(Form->CurrentStage, stPlaying);

  EXPECT_TRUE(Form->HandleAppEvent(TApplicationEvent::BecameActive));
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
  EXPECT_FALSE(blast->Pause());
  for (auto* a : formation) EXPECT_FALSE(a->Pause());

  // Half of the blast's 0.2 s, so its frame must lie after the frozen one and before the last. Had
  // the 3 s in the background counted, the blast would already be over.
  RunFor(100);
  EXPECT_GT(blast->CurrentFrame(), blastFrame) << "the blast runs on from where it stood";
  EXPECT_LT(blast->CurrentFrame(), blast->AnimationCount - 1) << "and not from where the clock is";
  // With the 100 ms above this makes 1100 ms of running time, enough for one step of the
  // countdown, from 2 to 1. The blast ends in this span, so its pointer is not used again.
  RunFor(1000);
  EXPECT_EQ(Form->PlayerData->Invulnerable, 1);
  EXPECT_NE(Frames(formation), formationFrames);
}

// The other side of the test above: with a count of 0 the return starts the game loop but must
// leave the invulnerability timer off.
TEST_F(Lifecycle, PlayerWhoWasNotInvulnerableGetsNoTimerOnReturn) {
  StartGame();
  ASSERT_EQ(Form->PlayerData->Invulnerable, 0);
  Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
  Form->HandleAppEvent(TApplicationEvent::BecameActive);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
}

TEST_F(Lifecycle, OtherEventsAndAReturnWithoutAPauseChangeNothing) {
  StartGame();
  // BecameActive is here with no EnteredBackground before it, so there is no pause for it to undo.
  for (auto e : {TApplicationEvent::FinishedLaunching, TApplicationEvent::WillBecomeInactive,
                 TApplicationEvent::WillBecomeForeground, TApplicationEvent::WillTerminate,
                 TApplicationEvent::LowMemory, TApplicationEvent::BecameActive}) {
    EXPECT_TRUE(Form->HandleAppEvent(e));
    EXPECT_TRUE(Form->GameLoop->Enabled());
    EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  }
  for (auto* a : FormationAnimations()) EXPECT_FALSE(a->Pause());
}

TEST_F(Lifecycle, BackgroundOnTheLevelCompleteScreenDoesNothing) {
  StartGame();
  // Gives the return a countdown it could wrongly restart; with 0 the timer check at the end would
  // prove nothing.
  Form->PlayerData->Invulnerable = 2;
  Form->CompleteLevel();
  ASSERT_EQ(Form->CurrentStage, stLevelComplete);

  EXPECT_TRUE(Form->HandleAppEvent(TApplicationEvent::EnteredBackground));
  for (auto* a : FormationAnimations()) EXPECT_FALSE(a->Pause());
  EXPECT_TRUE(Form->HandleAppEvent(TApplicationEvent::BecameActive));
  EXPECT_FALSE(Form->GameLoop->Enabled()) << "the level-complete screen must not restart play";
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
}

TEST_F(Lifecycle, TurningToPortraitSwapsTheMovingSpritesOnceAndBackAgain) {
  StartGame();
  // The snapshot has to be taken before the turn, as both the swapped and the restored positions
  // are worked out from it.
  const auto sprites = SpritesThatTurn();
  const auto landscape = Positions(sprites);
  const TPointF formation = Form->Enemies->Position;
  const TPointF wall = (*Form->WallList)[0]->Position;
  // Neither value fits the standing height, so the checks below can tell the kept X from the Y
  // that is set anew.
  Form->Ship->Position = {5, 7};

  Platform.Orientation = TScreenOrientation::Portrait;
  Form->OrientationChanged();
  ExpectSamePositions(Positions(sprites), Swapped(landscape));
  EXPECT_EQ(Form->ScreenOrientation, TScreenOrientation::Portrait);
  EXPECT_EQ(Form->Ship->Position.X, 5) << "the ship stays under the player's thumb";
  // The ship's height follows the rule of the resize tests, field height less 50 less 10, so 285
  // belongs to a field 345 high. The 7 set above is dropped.
  EXPECT_EQ(Form->Ship->Position.Y, 285);
  EXPECT_EQ(Form->Enemies->Position.X, formation.X);
  EXPECT_EQ(Form->Enemies->Position.Y, formation.Y);
  EXPECT_EQ((*Form->WallList)[0]->Position.X, wall.X);

  // The same orientation reported again must do nothing; a second swap would put the sprites back
  // at their landscape places.
  Form->OrientationChanged();
  ExpectSamePositions(Positions(sprites), Swapped(landscape));

  Platform.Orientation = TScreenOrientation::Landscape;
  Form->OrientationChanged();
  ExpectSamePositions(Positions(sprites), landscape);
  EXPECT_EQ(Form->ScreenOrientation, TScreenOrientation::Landscape);
}

TEST_F(Lifecycle, InvertedOrientationsDoNothing) {
  StartGame();
  const auto sprites = SpritesThatTurn();
  const auto before = Positions(sprites);
  Form->Ship->Position = {5, 7};
  // Both run on the same game, so the second value also shows that the first left nothing changed.
  for (auto o : {TScreenOrientation::InvertedLandscape, TScreenOrientation::InvertedPortrait}) {
    SCOPED_TRACE(static_cast<int>(o));
    Platform.Orientation = o;
    Form->OrientationChanged();
    ExpectSamePositions(Positions(sprites), before);
    EXPECT_EQ(Form->ScreenOrientation, TScreenOrientation::Landscape);
    EXPECT_EQ(Form->Ship->Position.X, 5);
  }
}

TEST_F(Lifecycle, TurningOutsidePlayMovesNothingAndIsNotRemembered) {
  StartGame();
  const auto sprites = SpritesThatTurn();
  const auto before = Positions(sprites);
  Form->CompleteLevel();
  ASSERT_EQ(Form->CurrentStage, stLevelComplete);

  Platform.Orientation = TScreenOrientation::Portrait;
  Form->OrientationChanged();
  ExpectSamePositions(Positions(sprites), before);
  // Recording Portrait without swapping the sprites would leave the form's orientation at odds
  // with their positions.
  EXPECT_EQ(Form->ScreenOrientation, TScreenOrientation::Landscape);
}

TEST_F(Lifecycle, AnsweringNoLeavesTheGameRunning) {
  StartGame();
  Form->ExitDialog(nullptr);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), "Exit the game?");
  EXPECT_EQ(Dialogs().TopDefault(), mrYes);
  EXPECT_TRUE(Form->GameLoop->Enabled()) << "play goes on while the question is open";

  // The address is kept to show that No leaves the same player object in place and does not build
  // a new one.
  const TPlayerData* player = Form->PlayerData.get();
  // No time runs between here and the answer, so the formation must stand at exactly the same
  // place afterwards.
  const TPointF formation = Form->Enemies->Position;
  const size_t sounds = Waves.Played.size();
  Dialogs().Answer(mrNo);

  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_EQ(Form->PlayerData.get(), player);
  EXPECT_FALSE(Form->CleanedUp);
  EXPECT_EQ(Form->PlayerData->Lives, 3);
  EXPECT_EQ(Form->Enemies->Position.X, formation.X);
  EXPECT_EQ(Waves.Played.size(), sounds);
  EXPECT_TRUE(Form->HUDLayout->Visible());
}

TEST_F(Lifecycle, AnsweringYesDuringPlayEndsTheGameWithoutAScore) {
  StartGame();
  // A score worth recording, so that a stored row or an open name box would show up below.
  Form->PlayerData->Score = 1500;
  Form->PlayerData->Invulnerable = 2;
  Form->InvulnerableTimer->SetEnabled(true);
  // Drops the sounds of starting the game; the comparison below then demands that the exit plays
  // the fail sound exactly once and nothing else.
  Waves.Played.clear();

  Form->ExitDialog(nullptr);
  Dialogs().Answer(mrYes);

  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_TRUE(Form->MainMenuFrame->Visible());
  EXPECT_FALSE(Form->HUDLayout->Visible());
  EXPECT_FALSE(Form->HighScoresFrame->Visible());
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  // Yes releases the player data, so nothing below may read it until StartGame has made a new one.
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_TRUE(Form->CleanedUp);
  EXPECT_EQ(Form->ProjList, nullptr);
  EXPECT_EQ(Waves.Played, std::vector<std::string>{FailSound()});
  EXPECT_FALSE(Form->HighScores().InputBoxOpen());
  EXPECT_EQ(StoredScores(), 0);
  EXPECT_EQ(Dialogs().OpenCount(), 0);

  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying) << "a new game starts afresh";
  EXPECT_EQ(Form->PlayerData->Score, 0);
}

// Leaving from a finished level must end like leaving from play: one fail sound, the menu, no
// player data and no stored score.
TEST_F(Lifecycle, AnsweringYesOnTheLevelCompleteScreenPlaysTheFailSoundAndShowsTheMenu) {
  StartGame();
  Form->CompleteLevel();
  ASSERT_EQ(Form->CurrentStage, stLevelComplete);
  Waves.Played.clear();

  Form->ExitDialog(nullptr);
  Dialogs().Answer(mrYes);
  EXPECT_EQ(Waves.Played, std::vector<std::string>{FailSound()});
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_TRUE(Form->MainMenuFrame->Visible());
  EXPECT_FALSE(Form->LevelCompleteFrame->Visible());
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_EQ(StoredScores(), 0);
}

struct LateAnswer {
  const char* name;
  std::function<void(Lifecycle&)> meanwhile;  // runs while the first question is open
};
// GoogleTest finds this by argument type and prints the case's name; without it the parameter
// would be shown as raw bytes.
void PrintTo(const LateAnswer& c, std::ostream* os) {
  *os << c.name;
}

class LifecycleLateYes : public Lifecycle, public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(LifecycleLateYes, StillReturnsToTheMainMenu) {
  StartGame();
  Form->ExitDialog(nullptr);
  // The case may leave no question, one or two, so the loop after it answers Yes until none is
  // open. An ASSERT that fails inside the case leaves only its lambda, and the test carries on.
  GetParam().meanwhile(*this);
  while (Dialogs().OpenCount() > 0) Dialogs().Answer(mrYes);

  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_TRUE(Form->MainMenuFrame->Visible());
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_TRUE(Form->CleanedUp);
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->HighScores().InputBoxOpen()) << "no abandoned score stays on offer";

  // A new game shows that the late answer left nothing behind that would end or spoil it.
  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->PlayerData->Lives, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, LifecycleLateYes,
                         ::testing::Values(LateAnswer{"AfterThePlayerLeftForTheMenu",
                                                      [](Lifecycle& t) {
                                                        // With no lives left, one tick ends the game. The
                                                        // clicks then have to come in this order, as they go
                                                        // through the high-score screen and the game-over
                                                        // screen to the menu.
                                                        t.Form->PlayerData->Lives = 0;
                                                        t.Tick();
                                                        t.Form->HighScoresFrameCancelBTNClick(nullptr);
                                                        t.Form->HighScoresFrameContinueBTNClick(nullptr);
                                                        t.Form->GameOverFrameMainMenuBTNClick(nullptr);
                                                        ASSERT_EQ(t.Form->PlayerData, nullptr);
                                                      }},
                                           LateAnswer{"TwoStackedQuestions",
                                                      [](Lifecycle& t) {
                                                        // Asking again puts a second question over the
                                                        // first, so a Yes may reach a game that another Yes
                                                        // has already ended.
                                                        t.Form->ExitDialog(nullptr);
                                                        ASSERT_EQ(t.Dialogs().OpenCount(), 2);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, AGameThatEndsBehindTheExitQuestionWithdrawsItAndOffersTheScore) {
  StartGame();
  Form->PlayerData->Score = 4200;
  Form->ExitDialog(nullptr);
  // The game ends on the next tick, while the question is still open.
  Form->PlayerData->Lives = 0;
  Tick();

  ASSERT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Dialogs().OpenCount(), 0) << "nothing is left to exit";
  EXPECT_TRUE(Form->HighScores().InputBoxOpen());
  TEdit* edit = Form->HighScoresFrame->InputEdit;
  EXPECT_EQ(Platform.Focused, edit);
  EXPECT_FALSE(Dialogs().HandleKey(vk::Return)) << "no unseen question takes the Enter";

  // Selects what the box holds, so that the typed name replaces it and is not added to it.
  edit->SelectAll();
  edit->TextInput("Ada");
  std::uint16_t enter = vk::Return;
  char16_t none = 0;
  EXPECT_TRUE(edit->KeyDown(enter, none, 0));
  // Counted over a separate connection, so 1 also shows that the new row has been committed to the
  // file.
  EXPECT_EQ(StoredScores(), 1);
  EXPECT_FALSE(Form->HighScores().InputBoxOpen());
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  ASSERT_EQ(Form->HighScoresFrame->ListView1->Items.size(), 1u);
  EXPECT_EQ(Form->HighScoresFrame->ListView1->Items[0].Text, "Ada");
  EXPECT_EQ(Form->HighScoresFrame->ListView1->Items[0].Detail, "4200");
}

TEST_F(Lifecycle, AMessageStaysAboveTheScreensAndTheHudShownAfterIt) {
  Form->ShowMsgBox("Music failed to load: music.mp3");
  TControl* overlay = Dialogs().TopOverlay();
  ASSERT_NE(overlay, nullptr);
  TPointerDispatcher pointer(Form->Root.get());
  // Worked out before the screens change and used again at the end, so the box must also keep its
  // place.
  const TPointF ok = CenterPoint(Dialogs().Buttons()[0]->AbsoluteRect());

  StartGame();  // brings the heads-up display to the front
  // The last child is the one in front, so the overlay has to be moved back there each time a
  // screen or the HUD comes forward.
  EXPECT_EQ(Form->Root->Children().back(), overlay);
  EXPECT_EQ(pointer.ControlAt(ok), Dialogs().Buttons()[0]);
  const TPointF fire = CenterPoint(Form->FireBTN->AbsoluteRect());
  EXPECT_EQ(pointer.ControlAt(fire), overlay) << "the box's dimmer takes the click, not the fire button";

  // Puts the exit question over the message. The end of the game must then withdraw the question
  // alone and leave the message open.
  Form->ExitDialog(nullptr);
  Form->PlayerData->Lives = 0;
  Tick();  // the high-score screen comes to the front
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  EXPECT_EQ(Form->Root->Children().back(), overlay);
  EXPECT_EQ(Dialogs().TopText(), "Music failed to load: music.mp3");

  // A click needs both the press and the release on the button.
  pointer.PointerDown(ok);
  pointer.PointerUp(ok);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_TRUE(Form->HighScores().InputBoxOpen()) << "the click did not reach the screen behind";
}

// A level folder with a damaged picture: starting the game opens a message about it.
class LifecycleMessages : public Lifecycle {
 public:
  void PrepareData() override {
    // Keeps the fail sound in the data folder, which this override would otherwise leave out.
    Lifecycle::PrepareData();
    // Plain text under a picture's name, so decoding fails and the message names the file. It has
    // to be in place before StartGame loads the level.
    Data.Write("Levels/1/AlienBug1.png", "this is not a picture");
  }
};

struct WhileMessage {
  const char* name;
  std::function<void(LifecycleMessages&)> meanwhile;  // runs while the message is open
  // False where the player has chosen a pause that must outlast the message.
  bool runsAfterClose;
};
void PrintTo(const WhileMessage& c, std::ostream* os) {
  *os << c.name;
}

class MessageHoldsPlay : public LifecycleMessages, public ::testing::WithParamInterface<WhileMessage> {};

// The loop must stay off while a message is open, whatever the case does meanwhile. Once the last
// one closes, play runs again unless the player's own pause still stands, and then TogglePause has
// to release it.
TEST_P(MessageHoldsPlay, UntilItCloses) {
  StartGame();
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  ASSERT_NE(Dialogs().TopText().find("AlienBug1.png"), std::string::npos);
  Form->PlayerData->Invulnerable = 2;
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(PlayMoves(1500)) << "nothing comes at the ship while the player reads";
  EXPECT_EQ(Form->PlayerData->Invulnerable, 2);

  GetParam().meanwhile(*this);
  EXPECT_FALSE(Form->GameLoop->Enabled()) << "still held";
  EXPECT_FALSE(PlayMoves(1000));

  while (Dialogs().OpenCount() > 0) Dialogs().HandleKey(vk::Return);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->GameLoop->Enabled(), GetParam().runsAfterClose);
  // Checks both ways: the formation must move where play resumes and must stand still where the
  // pause remains.
  EXPECT_EQ(PlayMoves(1000), GetParam().runsAfterClose);
  if (!GetParam().runsAfterClose) {
    EXPECT_TRUE(Form->Paused()) << "a pause the player chose waits for the player";
    Form->TogglePause();
    EXPECT_TRUE(PlayMoves(1000));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageHoldsPlay,
    ::testing::Values(
        WhileMessage{"Nothing", [](LifecycleMessages&) {}, true},
        WhileMessage{"PlayerPauses", [](LifecycleMessages& t) { t.Form->TogglePause(); }, false},
        WhileMessage{"PlayerPausesAndResumes",
                     [](LifecycleMessages& t) {
                       // Two toggles leave the player's pause off, yet the second must not start
                       // the loop while the message is open.
                       t.Form->TogglePause();
                       t.Form->TogglePause();
                       EXPECT_FALSE(t.Form->Paused());
                     },
                     true},
        WhileMessage{"BackgroundAndBack",
                     [](LifecycleMessages& t) {
                       // Coming back normally restarts the loop, so this shows that an open
                       // message outweighs the return.
                       t.Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
                       t.Form->HandleAppEvent(TApplicationEvent::BecameActive);
                     },
                     true},
        WhileMessage{"ASecondMessage",
                     [](LifecycleMessages& t) {
                       // Enter closes the upper message. The hold must last until no message is
                       // open, not just until one has closed.
                       t.Form->ShowMsgBox("Another message");
                       t.Dialogs().HandleKey(vk::Return);
                       EXPECT_EQ(t.Dialogs().OpenCount(), 1) << "the first one still open";
                     },
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleMessages, AMessageShownDuringPlayHoldsItAndTheExitQuestionDoesNot) {
  StartGame();
  // Closes the message about the damaged picture, which holds play from the start.
  Dialogs().HandleKey(vk::Return);
  // Shows that play really runs first; without this, the standstill checked below could have
  // another cause.
  ASSERT_TRUE(PlayMoves(1000));
  Form->ShowMsgBox("The high-score table could not be opened");
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(PlayMoves(1000));
  Dialogs().HandleKey(vk::Return);
  EXPECT_TRUE(PlayMoves(1000));

  Form->ExitDialog(nullptr);
  EXPECT_TRUE(PlayMoves(1000)) << "play goes on behind the exit question";
  Dialogs().Answer(mrNo);
  EXPECT_TRUE(PlayMoves(1000));
}

struct StageCase {
  TStage stage;
  // Brings a new fixture, which starts on the main menu, to the stage.
  std::function<void(Lifecycle&)> reach;
};
void PrintTo(const StageCase& c, std::ostream* os) {
  *os << "stage " << c.stage;
}

// Every screen, reached from the start.
const StageCase kEveryStage[] = {
    {stMainMenu, [](Lifecycle&) {}},
    {stInstructions, [](Lifecycle& t) { t.Form->MainMenuFramePlayBTNClick(nullptr); }},
    {stPlaying, [](Lifecycle& t) { t.StartGame(); }},
    {stLevelComplete,
     [](Lifecycle& t) {
       t.StartGame();
       t.Form->CompleteLevel();
     }},
    {stGameOver,
     [](Lifecycle& t) {
       t.StartGame();
       t.Form->EndGame();
       // Set directly, because a game that ends with a score to offer goes to the high-score
       // screen instead.
       t.Form->SetStage(stGameOver);
     }},
    {stHighScores, [](Lifecycle& t) { t.Form->MainMenuFrameHighScoresBTNClick(nullptr); }},
    {stSettings, [](Lifecycle& t) { t.Form->MainMenuFrameSettingsBTNClick(nullptr); }},
};
// GoogleTest accepts only letters, digits and underscores in these names and needs them to differ,
// so the stage's number is used, as in "Stage2".
std::string StageName(const ::testing::TestParamInfo<StageCase>& info) {
  return "Stage" + std::to_string(info.param.stage);
}

// Two empty classes, because a parameterised suite takes its name from its fixture; both run over
// the same table of stages.
class LifecycleResize : public Lifecycle, public ::testing::WithParamInterface<StageCase> {};
class LifecycleClose : public Lifecycle, public ::testing::WithParamInterface<StageCase> {};

// Outside play the ship goes back to the middle; in play it stays where the player steered it.
TEST_P(LifecycleResize, ResizingReCentresTheShipOutsidePlay) {
  GetParam().reach(*this);
  ASSERT_EQ(Form->CurrentStage, GetParam().stage);
  Form->Root->SetSize(800, 600);
  // The layout is 10 larger than the window each way, so 800 by 600 gives 810 by 610.
  ASSERT_EQ(Form->ScreenLayout->Width(), 810);
  ASSERT_EQ(Form->ScreenLayout->Height(), 610);
  // Away from both expected places, so a resize that does nothing to the ship is noticed.
  Form->Ship->Position = {3, 4};

  Form->FormResize(Form->Root.get());
  // The middle is 810 / 2 - 13 = 392, where 13 is half of the ship's width of 26.
  EXPECT_EQ(Form->Ship->Position.X, GetParam().stage == stPlaying ? 3 : 810 / 2 - 13);
  // The field ends above the touch buttons' strip, where the window has room for it.
  EXPECT_EQ(Form->ScreenLayout->Height(), 610 - Form->TouchStripHeight());
  // This holds in play as well: there the ship keeps its X of 3, but the Y of 4 is replaced.
  EXPECT_EQ(Form->Ship->Position.Y, Form->ScreenLayout->Height() - 50 - 10);
}

// A size change in play (a resize, a turn, paused or not) leaves the ship where it was across,
// pulled in where the field no longer reaches, and at its standing height.
TEST_F(Lifecycle, ASizeChangeInPlayKeepsTheShipInItsPlace) {
  StartGame();
  struct Change {
    const char* what;
    float width, height;
    bool turn, pause;
    // The ship's X before the change and the one expected after it, which is the smaller of shipX
    // and the new width less the ship's 26. At a width of 335 the limit is 309, so 300 stays and
    // 500 becomes 309.
    float shipX, keptX;
  } changes[] = {
      // From a window of 1000 by 600; the ship stays wholly inside the window.
      {"taller", 1000, 700, false, false, 40, 40},
      {"narrower, the ship beyond the new edge", 598, 335, false, false, 700, 598 - 26},
      {"narrower while paused", 500, 335, false, true, 560, 500 - 26},
      {"turned upright", 335, 598, true, false, 300, 300},
      {"turned upright, the ship beyond the new edge", 335, 598, true, false, 500, 335 - 26},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // One game serves all the cases, so each starts by restoring the large window and the
    // landscape orientation. After a turned case, the next turn to portrait would otherwise count
    // as no change.
    Form->Root->SetSize(1000, 600);
    Form->FormResize(Form->Root.get());
    Platform.Orientation = TScreenOrientation::Landscape;
    Form->OrientationChanged();
    if (c.pause) Form->PausePlay();
    Form->Ship->Position.X = c.shipX;
    if (c.turn) {
      Platform.Orientation = TScreenOrientation::Portrait;
      Form->OrientationChanged();
      // The window is still 1000 wide at this point, so even 500 is within reach and must not be
      // pulled in yet.
      EXPECT_EQ(Form->Ship->Position.X, c.shipX) << "the turn itself, before its resize, keeps it too";
    }
    Form->Root->SetSize(c.width, c.height);
    Form->FormResize(Form->Root.get());
    EXPECT_EQ(Form->Ship->Position.X, c.keptX);
    EXPECT_EQ(Form->Ship->Position.Y, Form->ScreenLayout->Height() - 50 - 10);
    // Ends the pause so that the next case starts with play running.
    if (c.pause) Form->ResumePlay();
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, LifecycleResize, ::testing::ValuesIn(kEveryStage), StageName);

// Closing the window in a game asks as Back does; elsewhere, or in a web page (which cannot wait
// for an answer), it closes at once.
TEST_P(LifecycleClose, AsksOnlyInAGameOnTheDesktop) {
  GetParam().reach(*this);
  ASSERT_EQ(Form->CurrentStage, GetParam().stage);
  const bool asks = GetParam().stage == stPlaying || GetParam().stage == stLevelComplete;
  // The web page comes first because it leaves no question open. After the desktop round one may
  // still be up, and the check that none is open would then fail.
  for (bool desktop : {false, true}) {
    SCOPED_TRACE(desktop ? "desktop" : "web page");
    Platform.Desktop = desktop;
    // Starts as false, so a true afterwards must come from the call.
    bool canClose = false;
    Form->FormCloseQuery(nullptr, canClose);
    EXPECT_EQ(canClose, !(desktop && asks));
    EXPECT_EQ(Dialogs().IsOpen(), desktop && asks);
    if (Dialogs().IsOpen()) {
      EXPECT_EQ(Dialogs().TopText(), "Exit the game?");
    }
  }
  // Asking, or allowing the window to close, must not itself tell the platform to quit.
  EXPECT_EQ(Platform.Quits, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, LifecycleClose, ::testing::ValuesIn(kEveryStage), StageName);

TEST_F(Lifecycle, ClosingDuringPlayAsksAndNoPlaysOnWhileAClosingAgainCloses) {
  StartGame();
  // Starts as true here, so the false below shows that the call refused the closing.
  bool canClose = true;
  Form->FormCloseQuery(nullptr, canClose);
  ASSERT_FALSE(canClose);
  EXPECT_TRUE(PlayMoves(1000)) << "play goes on behind the question";
  Dialogs().Answer(mrNo);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_TRUE(PlayMoves(1000));
  EXPECT_EQ(Platform.Quits, 0);

  Form->FormCloseQuery(nullptr, canClose);
  ASSERT_FALSE(canClose);
  // canClose is false from the call before, so the true below is this call's own answer.
  Form->FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose) << "asked again while the question is up, the player means it";
}

TEST_F(Lifecycle, ClosingDuringPlayAndYesLeavesTheGameSavesTheSettingsAndRecordsNoScore) {
  StartGame();
  Form->PlayerData->Score = 2500;
  // Switches the music off, so the file read at the end has to show a changed setting,
  // MusicEnabled=0.
  Form->MusicBTNClick(nullptr);

  bool canClose = true;
  Form->FormCloseQuery(nullptr, canClose);
  EXPECT_FALSE(canClose);
  // Cleared while the question is open, so the list compared below holds just what the answer
  // played.
  Waves.Played.clear();
  Dialogs().Answer(mrYes);
  // Yes has to do two things here: leave the game as the exit question does, and ask the platform
  // to quit, once.
  EXPECT_EQ(Platform.Quits, 1);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_EQ(Waves.Played, std::vector<std::string>{FailSound()});
  Form->FormDestroy(nullptr);

  EXPECT_EQ(Dialogs().OpenCount(), 0);
  // Compared byte for byte, so the order of the keys, the CRLF line ends and the blank line after
  // the section are all fixed by this test.
  EXPECT_EQ(ReadBytes(Docs.Path() / "QuorpleInvader.ini"),
            "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n");
  EXPECT_EQ(StoredScores(), 0);
  EXPECT_FALSE(Form->HighScores().InputBoxOpen());
  EXPECT_EQ(Form->OrientationChangedId, 0);
}

}  // namespace
}  // namespace qi::test
