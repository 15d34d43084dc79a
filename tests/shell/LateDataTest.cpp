/*
 * Checks how the form copes with files that appear while it is already running, and when it writes
 * changed settings. A test hides a level by putting its path in Platform.Missing or adds a music
 * file later, then calls DataArrived, at which the form looks again. What happens depends on the
 * screen that is up and on whether Continue was pressed there: a waiting screen goes on by itself,
 * the others stay. The last test sends the event for going to the background and watches for the
 * settings file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/GameFixture.h"
#include "support/TempDir.h"

// Data that arrives after the start, as on a web page fetching its level packs and music in the
// background, and settings kept when the program goes to the background.

namespace qi::test {
namespace {

namespace fs = std::filesystem;

// Both level folders exist on disk, so a level counts as absent just while its path is in
// Platform.Missing. LevelPath must give the path in the form the game asks for, closing slash
// included, or hiding it would have no effect.
class LateLevels : public GameFixture {
 public:
  void PrepareData() override {
    Data.MakeDir("Levels/1");
    Data.MakeDir("Levels/2");
  }
  std::string LevelPath(int n) const { return Data.Folder() + "Levels/" + std::to_string(n) + "/"; }
};

TEST_F(LateLevels, ContinueWaitsForTheFirstLevelAndStartsWhenItArrives) {
  // Hidden before Continue is pressed, so the press finds no level and is remembered. A
  // DataArrived while the level is still missing must keep that wait alive; the one after it
  // starts play with no second press.
  Platform.Missing.insert(LevelPath(1));
  Form->MainMenuFramePlayBTNClick(nullptr);
  Form->InstructionsFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stInstructions) << "no game without its level";
  EXPECT_EQ(Form->PlayerData, nullptr);
  Form->DataArrived();  // something else came first
  EXPECT_EQ(Form->CurrentStage, stInstructions);

  Platform.Missing.clear();
  Form->DataArrived();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  ASSERT_NE(Form->PlayerData, nullptr);
  EXPECT_EQ(Form->PlayerData->Level, 1);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  Form->DataArrived();  // a later pack starts nothing twice
  EXPECT_EQ(Form->PlayerData->Level, 1);
}

TEST_F(LateLevels, TheNextLevelWaitsOnTheLevelCompleteScreen) {
  StartGame();
  Form->CompleteLevel();
  // The game runs on level 1 and just the second level is hidden. Level stays at 1 during the wait
  // and becomes 2 when play really moves on, so a wait that is given up does not skip a level.
  Platform.Missing.insert(LevelPath(2));
  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_EQ(Form->PlayerData->Level, 1);

  Platform.Missing.clear();
  Form->DataArrived();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->PlayerData->Level, 2);
}

TEST_F(LateLevels, LeavingTheScreenGivesUpTheWait) {
  Platform.Missing.insert(LevelPath(1));
  Form->MainMenuFramePlayBTNClick(nullptr);
  Form->InstructionsFrameContinueBTNClick(nullptr);
  // The wait belongs to the press of Continue, not to the screen. Going to the menu drops it, so
  // the level arriving later starts no game although the same screen is up again.
  Form->ShowMainMenu();
  Form->ShowInstructions();  // back on the same screen without pressing Continue again
  Platform.Missing.clear();
  Form->DataArrived();
  EXPECT_EQ(Form->CurrentStage, stInstructions);
  EXPECT_EQ(Form->PlayerData, nullptr);
}

TEST_F(LateLevels, AWaitingScreenStillAnswersItsOtherButtons) {
  Platform.Missing.insert(LevelPath(1));
  Form->MainMenuFramePlayBTNClick(nullptr);
  Form->InstructionsFrameContinueBTNClick(nullptr);
  std::uint16_t back = vk::HardwareBack;
  char16_t none = 0;
  // The Back key goes straight to the form here. It must work during the wait, or a level that
  // never comes would hold the player on this screen.
  Form->FormKeyDown(Form->Root.get(), back, none, 0);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
}

using LateMusic = GameFixture;

TEST_F(LateMusic, TheMenuMusicStartsWhenItArrivesWhileTheMenuIsUp) {
  EXPECT_FALSE(Music.HasMedia());
  Data.Write("music.wav", "RIFF");
  Form->DataArrived();
  EXPECT_TRUE(Music.HasMedia());
  EXPECT_EQ(Music.FileName(), Data.Folder() + "music.wav");
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  // The count of SetFileName calls is the measure here: a second DataArrived that loaded the same
  // tune again would restart it, and the state alone would still say Playing.
  const int loads = Music.SetFileNameCalls;
  Form->DataArrived();
  EXPECT_EQ(Music.SetFileNameCalls, loads) << "music that plays is left alone";
}

TEST_F(LateMusic, MusicThatArrivesElsewhereWaitsForTheMenu) {
  // With the instructions up, DataArrived leaves the menu's tune alone. Showing the menu looks for
  // the file by itself, so no further DataArrived is needed.
  Form->MainMenuFramePlayBTNClick(nullptr);
  Data.Write("music.wav", "RIFF");
  Form->DataArrived();
  EXPECT_FALSE(Music.HasMedia());
  Form->ShowMainMenu();
  EXPECT_TRUE(Music.HasMedia());
}

// A page fetches a level's music after the level itself, and play starts without it.
TEST_F(LateLevels, ALevelsMusicThatComesLaterTakesOverWhenItArrives) {
  Data.Write("music.wav", "RIFF");
  // Each pass needs level 1 without its own tune at the start. ShowMainMenu therefore brings back
  // music.wav, and the file written during the pass is removed at its end.
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "in play");
    Form->ShowMainMenu();
    StartGame();
    ASSERT_EQ(Form->CurrentStage, stPlaying);
    EXPECT_EQ(Music.FileName(), Data.Folder() + "music.wav") << "what played before plays on";
    if (paused) Form->TogglePause();
    const std::string tune = LevelPath(1) + "Audio/music.mp3";
    Data.Write("Levels/1/Audio/music.mp3", "ID3");
    Form->DataArrived();
    EXPECT_EQ(Music.FileName(), tune);
    // Compared with !paused, so both directions are checked: the new tune must play in a running
    // game and must be loaded but silent in a paused one.
    EXPECT_EQ(Music.State() == TMediaState::Playing, !paused) << "a paused game stays quiet";
    const int loads = Music.SetFileNameCalls;
    Form->DataArrived();
    EXPECT_EQ(Music.SetFileNameCalls, loads) << "the level's music is loaded once";
    // Ends the pause before the next pass, while the level's file is still there.
    if (paused) Form->TogglePause();
    std::filesystem::remove(tune);
  }
}

using BackgroundSettings = GameFixture;

TEST_F(BackgroundSettings, ChangedSettingsAreSavedWhenTheProgramGoesToTheBackground) {
  const fs::path ini = Docs.Path() / "QuorpleInvader.ini";
  // The file's existence is the sign that something was written. With no change made, the event
  // must not create it.
  Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
  EXPECT_FALSE(fs::exists(ini)) << "nothing changed, nothing written";

  Form->MusicBTNClick(nullptr);  // the round button in the corner does not save by itself
  Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
  ASSERT_TRUE(fs::exists(ini));
  EXPECT_NE(ReadBytes(ini).find("MusicEnabled=0"), std::string::npos);

  // Deleting the file makes a second write visible: if the form still thought its settings were
  // unsaved, the next event would bring the file back.
  fs::remove(ini);
  Form->HandleAppEvent(TApplicationEvent::EnteredBackground);
  EXPECT_FALSE(fs::exists(ini)) << "what was saved is not saved again";
}

}  // namespace
}  // namespace qi::test
