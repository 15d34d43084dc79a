/*
 * Checks what the form tells the system about leaving the program, and that settings reach the
 * disk at the moment they change. The first tests walk a game from menu to stored score and ask
 * TFormEvents at each stage whether a game is in progress or a score is pending. The parameterised
 * ones change one setting each and compare the whole settings file straight afterwards, with no
 * screen left and no background event. The last test makes the file impossible to write and counts
 * the messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "highscores/FrameHighScores.h"
#include "platform/Input.h"
#include "shell/FormEvents.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;

// What the window's system learns from the form about leaving: a page asks before it goes while
// a game is under way or a score waits for its name, and shows its own notices as messages.
class Leaving : public GameFixture {
 public:
  // Builds a new object for each call, so nothing can be kept in it from one question to the next;
  // the answers have to come from the form's own state.
  TFormEvents Events() { return TFormEvents(*Form); }

  // Both values are checked even if the first is wrong. The text in where names the stage, since a
  // failure is reported at these shared lines and not at the call.
  void ExpectAtStake(bool inProgress, bool pending, const char* where) {
    EXPECT_EQ(Events().GameInProgress(), inProgress) << where;
    EXPECT_EQ(Events().ScorePending(), pending) << where;
  }
  void LoseTheGame() {
    // The tick is what notices the empty lives and moves the form to the high scores, where the
    // name box waits.
    Form->PlayerData->Lives = 0;
    Tick();
    ASSERT_EQ(Form->CurrentStage, stHighScores);
  }
};

TEST_F(Leaving, AGameIsAtStakeFromItsStartUntilItsScoreIsNamed) {
  ExpectAtStake(false, false, "main menu");
  Form->MainMenuFramePlayBTNClick(nullptr);
  ExpectAtStake(false, false, "instructions");
  Form->InstructionsFrameContinueBTNClick(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  ExpectAtStake(true, false, "play");
  Form->CompleteLevel();
  ASSERT_EQ(Form->CurrentStage, stLevelComplete);
  ExpectAtStake(true, false, "level complete");
  // Continue starts the next level, so the game is in progress without a break. Losing then swaps
  // the two answers: no game, but a score waiting until Okay stores it under a name.
  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  Form->PlayerData->Score = 700;
  LoseTheGame();
  ExpectAtStake(false, true, "the name box");
  Form->HighScoresFrame->InputEdit->SetText("Ada");
  Form->HighScoresFrame->OkayBTN->Click();
  ExpectAtStake(false, false, "the score stored");
}

TEST_F(Leaving, BackInPlayAsksAndYesLeavesNothingAtStake) {
  StartGame();
  std::uint16_t back = vk::HardwareBack;
  char16_t none = 0;
  Events().FormKeyDown(back, none, 0);
  ASSERT_EQ(Dialogs().TopText(), "Exit the game?");
  // Asking alone changes nothing: the game is still in progress while the question is open, and
  // ends with the answer Yes.
  ExpectAtStake(true, false, "while asked");
  Dialogs().Answer(mrYes);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  ExpectAtStake(false, false, "after Yes");
}

TEST_F(Leaving, CancellingTheNameBoxLeavesNothingAtStake) {
  StartGame();
  LoseTheGame();
  ExpectAtStake(false, true, "the name box");
  // Cancel gives the score up, and a score given up is no longer pending. Otherwise the page would
  // go on asking before it leaves.
  Form->HighScoresFrame->CancelBTN->Click();
  ExpectAtStake(false, false, "cancelled");
}

TEST_F(Leaving, ANoticeFromTheSystemHoldsPlayAsAMessageDoes) {
  StartGame();
  ASSERT_TRUE(Form->GameLoop->Enabled());
  // A message stops the game loop until it is answered, unlike the exit question, under which play
  // goes on.
  Events().SystemMessage("The browser's storage is full.");
  EXPECT_EQ(Dialogs().TopText(), "The browser's storage is full.");
  EXPECT_FALSE(Form->GameLoop->Enabled());
  Dialogs().Answer(mrOk);
  EXPECT_TRUE(Form->GameLoop->Enabled());
}

// Settings are written the moment they change: a browser page may be gone before any later save.
class SettingsKept : public GameFixture {
 public:
  // A missing file reads as empty text, so a change that was never written fails the comparison
  // instead of failing to open a file.
  std::string IniText() const {
    const fs::path file = Docs.Path() / "QuorpleInvader.ini";
    return fs::exists(file) ? ReadBytes(file) : "";
  }
};

// One change and the complete file it should leave behind. The text is compared byte by byte, so
// the order of the keys, the CRLF line ends and the closing blank line count too.
struct ChangeCase {
  const char* name;
  std::function<void(SettingsKept&)> change;
  const char* file;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsKeptAtOnce : public SettingsKept, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SettingsKeptAtOnce, BeforeAnythingElseHappens) {
  GetParam().change(*this);
  EXPECT_EQ(IniText(), GetParam().file);
  // Saving at once must also be silent: no message may open after a click.
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SettingsKeptAtOnce,
    ::testing::Values(
        ChangeCase{"MusicSwitch",
                   [](SettingsKept& t) {
                     // The Settings screen stays open after the click, so the file cannot come
                     // from a save made on leaving it.
                     t.Form->MainMenuFrameSettingsBTNClick(nullptr);
                     t.Form->SettingsFrame->MusicSwitch->Click();
                   },
                   "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n"},
        ChangeCase{"SoundSwitch",
                   [](SettingsKept& t) {
                     t.Form->MainMenuFrameSettingsBTNClick(nullptr);
                     t.Form->SettingsFrame->SoundSwitch->Click();
                   },
                   "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=0\r\nFullScreenEnabled=0\r\n\r\n"},
        ChangeCase{"FullScreenSwitch",
                   [](SettingsKept& t) {
                     t.Form->MainMenuFrameSettingsBTNClick(nullptr);
                     t.Form->SettingsFrame->FullScreenSwitch->Click();
                   },
                   "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=1\r\n\r\n"},
        ChangeCase{"MusicButtonInPlay",
                   [](SettingsKept& t) {
                     t.StartGame();
                     t.Form->MusicBTN->Click();
                   },
                   "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n"},
        ChangeCase{"SoundButtonTwice",
                   [](SettingsKept& t) {
                     t.StartGame();
                     // Two clicks bring SoundEnabled back to 1. The file still has to exist, since
                     // an unwritten one would read as empty and not match.
                     t.Form->SoundBTN->Click();
                     t.Form->SoundBTN->Click();
                   },
                   "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n"},
        ChangeCase{"BrowserLeftFullScreen",
                   [](SettingsKept& t) {
                     t.Form->MainMenuFrameSettingsBTNClick(nullptr);
                     t.Form->SettingsFrame->FullScreenSwitch->Click();
                     // The click has already written FullScreenEnabled=1. The report that full
                     // screen ended must turn the setting and the switch off and write the file
                     // again, now with 0.
                     TFormEvents(*t.Form).FullScreenChanged(false);
                     EXPECT_FALSE(t.Form->FullScreenEnabled);
                     EXPECT_FALSE(t.Form->SettingsFrame->FullScreenSwitch->IsChecked())
                         << "the switch follows";
                   },
                   "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder the file cannot be written in: the change itself says nothing (a message at every
// click of the sound button would be too much); leaving the screen says it once, as before.
TEST_F(SettingsKept, AChangeThatCannotBeWrittenIsSaidOnceWhenTheScreenIsLeft) {
  // The old form goes first, so the new one starts with the folder already gone. A plain file
  // under the folder's own name then makes it impossible to create the settings file inside,
  // whatever rights the test runs with.
  Form.reset();
  fs::remove_all(Docs.Path());
  std::ofstream(Docs.Path(), std::ios::binary) << "not a folder";
  CreateForm();
  Form->MainMenuFrameSettingsBTNClick(nullptr);
  // Two changes mean two failed writes, yet no message is open afterwards. The count of 1 after
  // leaving shows that they are reported together, not one by one.
  Form->SettingsFrame->SoundSwitch->Click();
  Form->SettingsFrame->MusicSwitch->Click();
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  Form->SettingsFrame->MainMenuBTN->Click();
  EXPECT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_NE(Dialogs().TopText().find("could not be saved"), std::string::npos) << Dialogs().TopText();
}

}  // namespace
}  // namespace qi::test
