/*
 * Takes the game form from screen to screen and checks what shows, what the current and last stage
 * are, and what is released when a game is left. Stage changes come from the form's button
 * handlers, from the game's own endings or from SetStage directly. The last stage matters beyond
 * bookkeeping: the high-score screen uses it to find its way back, so the order of the steps
 * within a test counts.
 */
#include <gtest/gtest.h>

#include "highscores/FrameHighScores.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using Stages = GameFixture;

// Filled by position in the calls below, so the order of the fields is fixed: a lone true in
// second place means that only the instructions show.
struct Visibility {
  bool mainMenu, instructions, levelComplete, gameOver, highScores, settings, playfield;
};

void ExpectScreens(TGameForm& f, const Visibility& v) {
  EXPECT_EQ(f.MainMenuFrame->Visible(), v.mainMenu);
  EXPECT_EQ(f.InstructionsFrame->Visible(), v.instructions);
  EXPECT_EQ(f.LevelCompleteFrame->Visible(), v.levelComplete);
  EXPECT_EQ(f.GameOverFrame->Visible(), v.gameOver);
  EXPECT_EQ(f.HighScoresFrame->Visible(), v.highScores);
  EXPECT_EQ(f.SettingsFrame->Visible(), v.settings);
  // The playfield is four separate controls that must show or hide together. Naming the list's
  // type lets pointers to different control classes stand in it.
  for (TControl* c : std::initializer_list<TControl*>{f.Ship, f.HUDLayout, f.Enemies, f.WallLayout})
    EXPECT_EQ(c->Visible(), v.playfield) << c->Name;
}

TEST_F(Stages, StartUpShowsTheMainMenuWithTheTemplatesHidden) {
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_EQ(Form->LastStage, stMainMenu);
  EXPECT_FALSE(Form->AssetLayout->Visible());
  ExpectScreens(*Form, {true, false, false, false, false, false, false});
  EXPECT_EQ(Form->SettingsFilePath, Docs.Folder());
  EXPECT_EQ(Form->DataFileBasePath, Data.Folder());
}

TEST_F(Stages, EachStageShowsItsScreen) {
  Form->MainMenuFramePlayBTNClick(nullptr);
  ExpectScreens(*Form, {false, true, false, false, false, false, false});
  EXPECT_EQ(Form->CurrentStage, stInstructions);
  EXPECT_EQ(Form->LastStage, stMainMenu);

  Form->InstructionsFrameContinueBTNClick(nullptr);
  ExpectScreens(*Form, {false, false, false, false, false, false, true});
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->Thruster->Visible()) << "the tick shows the thrusters, not the stage switch";
  // The last child is drawn on top of the others, so being at the back of the list means being in
  // front on screen.
  EXPECT_EQ(Form->Root->Children().back(), Form->HUDLayout) << "the HUD is brought to the front";

  Form->CompleteLevel();
  ExpectScreens(*Form, {false, false, true, false, false, false, false});
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_FALSE(Form->GameLoop->Enabled());

  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->LastStage, stLevelComplete);

  // Set directly, without ending the game, so that game over is the last stage when the high
  // scores open and their continue button must return there.
  Form->SetStage(stGameOver);
  ExpectScreens(*Form, {false, false, false, true, false, false, false});
  Form->SetStage(stHighScores);
  ExpectScreens(*Form, {false, false, false, false, true, false, false});
  EXPECT_EQ(Form->Root->Children().back(), Form->HighScoresFrame) << "brought to the front";

  Form->HighScoresFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stGameOver) << "back to the game-over screen it came from";
  Form->GameOverFrameMainMenuBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_TRUE(Form->CleanedUp);

  Form->MainMenuFrameSettingsBTNClick(nullptr);
  ExpectScreens(*Form, {false, false, false, false, false, true, false});
  Form->SettingsFrameMainMenuBTNClick(nullptr);
  ExpectScreens(*Form, {true, false, false, false, false, false, false});
}

// Shots, the bonus, saucers and explosions in flight when play stops go with the playfield: they
// would otherwise stand frozen behind the screen that comes up (an enemy shot over the title, the
// player's shot under a button), though the game they belonged to is over.
TEST_F(Stages, PlaysSpritesLeaveWithThePlayfield) {
  // One way for play to stop and the screen it leads to. A plain function pointer is enough, as
  // the lambdas capture nothing.
  struct TCase {
    const char* Name;
    void (*Stop)(TGameForm& form);
    TStage Screen;
  };
  const TCase cases[] = {
      {"level complete", [](TGameForm& f) { f.CompleteLevel(); }, stLevelComplete},
      {"game over and the table",
       [](TGameForm& f) {
         f.EndGame();
         f.RecordScore();
       },
       stHighScores},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->ShowMainMenu();
    StartGame();
    // Spawning and adding to a list are separate steps, so each sprite is put by hand into the
    // list for its kind.
    TRectangle* bonus = Form->SpawnCollectible(120, 40);
    Form->CollectList->Add(bonus);
    TRectangle* shot = Form->SpawnEnemyShot(Form->Ship, 300, 60, 180);
    Form->EnemyProjList->Add(shot);
    TRectangle* saucer = Form->SpawnSaucer(1, 10, 20, 0);
    Form->EnemyList->Add(saucer);
    Form->TogglePause();
    for (TRectangle* sprite : {bonus, shot, saucer})
      EXPECT_TRUE(sprite->IsEffectivelyVisible()) << "paused play still shows its field";
    Form->TogglePause();

    c.Stop(*Form);
    ASSERT_EQ(Form->CurrentStage, c.Screen);
    // Effective visibility also depends on the parents. That is why the grid's first cell can
    // still report Visible() below while its hidden container keeps it off the screen.
    for (TRectangle* sprite : {bonus, shot, saucer}) EXPECT_FALSE(sprite->IsEffectivelyVisible());
    EXPECT_TRUE(Form->Enemies->ControlCollection().front()->Visible())
        << "the cells stay as the grid has them";
    // Used here to leave the game and return to the menu, even after the level-complete case,
    // where the game-over screen is not up; the next round then starts afresh.
    Form->GameOverFrameMainMenuBTNClick(nullptr);
  }
}

TEST_F(Stages, HighScoresFromTheMainMenuReturnToTheMainMenu) {
  Form->MainMenuFrameHighScoresBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stHighScores);
  // Opening the screen is enough to load the table; no game has been played.
  EXPECT_TRUE(Form->HighScores().Loaded());
  Form->HighScoresFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
}

TEST_F(Stages, SwitchingToTheSameStageRepeatsItAndRemembersIt) {
  Form->SetStage(stMainMenu);
  EXPECT_EQ(Form->LastStage, stMainMenu);
  Form->SetStage(stSettings);
  // The first call leaves the main menu as the last stage, and the second makes it stSettings, so
  // a repeat is recorded like any other change.
  Form->SetStage(stSettings);
  EXPECT_EQ(Form->LastStage, stSettings);
  EXPECT_EQ(Form->CurrentStage, stSettings);
}

TEST_F(Stages, PlayAgainReleasesTheGameAndShowsTheInstructions) {
  StartGame();
  Form->EndGame();
  Form->SetStage(stGameOver);
  Form->GameOverFramePlayAgainBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stInstructions);
  // The old game's data and enemy list are gone while the instructions show, before a new game
  // begins.
  EXPECT_EQ(Form->PlayerData, nullptr);
  EXPECT_EQ(Form->EnemyList, nullptr);
}

}  // namespace
}  // namespace qi::test
