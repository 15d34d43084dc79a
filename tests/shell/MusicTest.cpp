/*
 * Drives the game form against a fake media player and a fake wave player and checks what the form
 * asks of them: which file is set, at what volume, and when the position is rewound. The flags of
 * a fixture decide which files its data and documents folders hold, and they must be set in a
 * constructor because PrepareData reads them. Each test then acts through the form's handlers and
 * compares the fakes' call counts and lists before and after. The rule behind most checks is that
 * silence means volume 0 on a piece that is still playing, so its position survives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Dialogs.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;

constexpr TMediaTime kSecond = MediaTimeScale;

// A menu tune in the data folder and one level folder; the derived fixtures add level music and
// settings before the form starts.
class MusicRules : public GameFixture {
 public:
  bool LevelHasMusic = false;
  bool LevelMusicBroken = false;
  bool MusicOffInSettings = false;

  std::string MenuTune() const { return Data.Folder() + "music.wav"; }
  std::string LevelTune() const { return Data.Folder() + "Levels/1/Audio/music.mp3"; }
  std::string LevelAudio(const std::string& file) const { return Data.Folder() + "Levels/1/Audio/" + file; }

  void PrepareData() override {
    Data.Write("music.wav", "RIFF");
    Data.Write("Levels/1/Audio/fire.wav", "RIFF");
    // A broken tune is written to disk as well, so the form finds the file and fails on opening
    // it; a missing file would take the path of a level without music instead.
    if (LevelHasMusic || LevelMusicBroken) Data.Write("Levels/1/Audio/music.mp3", "ID3");
    if (LevelMusicBroken) Music.UnopenableFiles.insert(LevelTune());
    if (MusicOffInSettings) Docs.Write("QuorpleInvader.ini", "[Settings]\r\nMusicEnabled=0\r\n");
  }

  // Compares whole paths, so the form must build a name exactly as MenuTune and LevelTune do for
  // it to be counted.
  int TimesSet(const std::string& file) const {
    return static_cast<int>(std::count(Music.FileNamesSet.begin(), Music.FileNamesSet.end(), file));
  }
};

class MusicOffAtStart : public MusicRules {
 public:
  MusicOffAtStart() { MusicOffInSettings = true; }
};

class LevelMusic : public MusicRules {
 public:
  LevelMusic() { LevelHasMusic = true; }
};

class BrokenLevelMusic : public MusicRules {
 public:
  BrokenLevelMusic() { LevelMusicBroken = true; }
};

TEST_F(MusicOffAtStart, PlayStartsSilentAndSwitchingOnRaisesTheVolumeWithoutRestarting) {
  ASSERT_TRUE(Form->MusicOffLine->Visible());
  StartGame();
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.Volume(), 0.0f);

  // Moves off position 0 first: a restart at 0 would look the same as carrying on.
  Music.Advance(5 * kSecond);
  const int filesSet = Music.SetFileNameCalls;
  // The fake lists each position written to it, so an unchanged size proves no rewind, even one
  // that was followed by a jump back.
  const size_t rewinds = Music.CurrentTimesSet.size();

  Form->MusicBTN->Click();
  EXPECT_TRUE(Form->MusicEnabled);
  EXPECT_FALSE(Form->MusicOffLine->Visible());
  EXPECT_EQ(Music.Volume(), 1.0f);
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.CurrentTime(), 5 * kSecond) << "the piece goes on from where it was";
  EXPECT_EQ(Music.SetFileNameCalls, filesSet);
  EXPECT_EQ(Music.CurrentTimesSet.size(), rewinds);

  Form->MusicBTN->Click();
  EXPECT_FALSE(Form->MusicEnabled);
  EXPECT_TRUE(Form->MusicOffLine->Visible());
  EXPECT_EQ(Music.Volume(), 0.0f);
  EXPECT_EQ(Music.State(), TMediaState::Playing) << "off means silent, not stopped";
  EXPECT_EQ(Music.StopCalls, 0);
  EXPECT_EQ(Music.SetFileNameCalls, filesSet);
}

struct SilentScreen {
  const char* name;
  // The click handler that opens the screen. It is called with a null sender, so it must not use
  // its argument.
  void (TGameForm::*open)(TObject*);
  int stage;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it in failure messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const SilentScreen& c, std::ostream* os) {
  *os << c.name;
}

class MusicOnSilentScreens : public MusicRules, public ::testing::WithParamInterface<SilentScreen> {};

TEST_P(MusicOnSilentScreens, SilenceWithoutStopping) {
  // Needed for the volume check below to mean anything: the tune must be audible before the screen
  // silences it.
  ASSERT_EQ(Music.Volume(), 1.0f);
  Music.Advance(3 * kSecond);
  const int filesSet = Music.SetFileNameCalls;

  (Form.get()->*GetParam().open)(nullptr);
  ASSERT_EQ(Form->CurrentStage, GetParam().stage);
  EXPECT_EQ(Music.Volume(), 0.0f);
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.CurrentTime(), 3 * kSecond);
  EXPECT_EQ(Music.StopCalls, 0);
  EXPECT_EQ(Music.SetFileNameCalls, filesSet);
  EXPECT_TRUE(Form->MusicEnabled) << "silencing a screen is not switching music off";
}

// The lambda's result becomes part of the test name, so the names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, MusicOnSilentScreens,
    ::testing::Values(SilentScreen{"Instructions", &TGameForm::MainMenuFramePlayBTNClick, 1},
                      SilentScreen{"Settings", &TGameForm::MainMenuFrameSettingsBTNClick, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicRules, LevelWithoutMusicPlaysTheMenuTuneOn) {
  ASSERT_EQ(Music.FileNamesSet, std::vector<std::string>{MenuTune()});
  Music.Advance(2 * kSecond);
  StartGame();
  EXPECT_EQ(Music.FileName(), MenuTune());
  // The one call is the main menu's. Setting the same file again for the level would make it 2 and
  // lose the position of 2 seconds.
  EXPECT_EQ(Music.SetFileNameCalls, 1);
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.Volume(), 1.0f);
  EXPECT_EQ(Music.CurrentTime(), 2 * kSecond);
}

TEST_F(LevelMusic, LevelMusicReplacesTheMenuTuneAndPlaysFromTheStart) {
  Music.Advance(2 * kSecond);
  StartGame();
  EXPECT_EQ(Music.FileNamesSet, (std::vector<std::string>{MenuTune(), LevelTune()}));
  EXPECT_EQ(Music.FileName(), LevelTune());
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.Volume(), 1.0f);
  EXPECT_EQ(Music.CurrentTime(), 0);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

TEST_F(BrokenLevelMusic, FailureIsShownOnceAndTheLevelStillStarts) {
  StartGame();
  // Asserted rather than expected, because TopText and Answer below need an open dialog.
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), "Music failed to load: Cannot open media file '" + LevelTune() + "'");
  // The stage is already stPlaying under the dialog; just the loop timer is held back, and the
  // answer switches it on.
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_FALSE(Form->GameLoop->Enabled()) << "play waits while the player reads";
  ASSERT_NE(Form->EnemyList, nullptr);
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  EXPECT_FALSE(Music.HasMedia()) << "the menu tune was released before the failed open";

  Dialogs().Answer(mrOk);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_TRUE(Form->GameLoop->Enabled());
}

TEST_F(LevelMusic, EveryReturnToTheMainMenuSetsTheMenuTuneAgain) {
  StartGame();
  ASSERT_EQ(Music.FileName(), LevelTune());
  Form->ExitDialog(nullptr);
  Dialogs().Answer(mrYes);
  ASSERT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_EQ(Music.FileName(), MenuTune());
  // Once when the form started and once on leaving the level.
  EXPECT_EQ(TimesSet(MenuTune()), 2);
  EXPECT_EQ(Music.State(), TMediaState::Playing);

  Music.Advance(4 * kSecond);
  Form->MainMenuFrameSettingsBTNClick(nullptr);
  Form->SettingsFrameMainMenuBTNClick(nullptr);
  // The menu tune was already set when Settings opened, yet coming back sets it a third time,
  // which takes the position from 4 seconds to 0.
  EXPECT_EQ(TimesSet(MenuTune()), 3);
  EXPECT_EQ(Music.CurrentTime(), 0) << "the menu tune starts over";
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.Volume(), 1.0f);
}

struct RestartCase {
  const char* name;
  // Puts the fake into the state the tick will find; it runs after the game has started and the
  // music switch is set.
  std::function<void(FakeMediaPlayer&)> position;
  bool musicOn;
  bool restarts;
};
void PrintTo(const RestartCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicTickRestart : public MusicRules, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MusicTickRestart, LastPhaseOfTheTickRewindsAFinishedPiece) {
  const RestartCase& c = GetParam();
  StartGame();
  // Music starts enabled, so one click turns it off. Doing this before the counts are taken keeps
  // its own effects out of them.
  if (!c.musicOn) Form->MusicBTNClick(nullptr);
  Music.Advance(10 * kSecond);
  c.position(Music);
  // Taken after position has run, so only what the tick itself writes is counted. For MidPiece,
  // before is 10 seconds and must stay so.
  const size_t rewinds = Music.CurrentTimesSet.size();
  const TMediaTime before = Music.CurrentTime();

  Form->GameLoopTimer(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying) << "the tick must run to its end";
  if (c.restarts) {
    ASSERT_EQ(Music.CurrentTimesSet.size(), rewinds + 1);
    EXPECT_EQ(Music.CurrentTimesSet.back(), 0);
    EXPECT_EQ(Music.CurrentTime(), 0);
  } else {
    EXPECT_EQ(Music.CurrentTimesSet.size(), rewinds);
    EXPECT_EQ(Music.CurrentTime(), before);
  }
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  // A rewind must not bring the sound back: with music off the piece starts over at volume 0.
  EXPECT_EQ(Music.Volume(), c.musicOn ? 1.0f : 0.0f);
  EXPECT_EQ(Music.FileName(), MenuTune());
}

// A piece counts as finished either by its position reaching the duration or by its state being
// Stopped, and each way has a case of its own. The music switch makes no difference to the rewind.
INSTANTIATE_TEST_SUITE_P(
    Positions, MusicTickRestart,
    ::testing::Values(
        RestartCase{"AtTheEnd", [](FakeMediaPlayer& m) { m.ForceCurrentTime(m.Duration()); }, true, true},
        RestartCase{"Stopped", [](FakeMediaPlayer& m) { m.ForceState(TMediaState::Stopped); }, true, true},
        RestartCase{"AtTheEndWithMusicOff", [](FakeMediaPlayer& m) { m.ForceCurrentTime(m.Duration()); },
                    false, true},
        RestartCase{"MidPiece", [](FakeMediaPlayer&) {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

using NoMusicFiles = GameFixture;

// Uses the plain fixture, which adds no tune. Direct calls and two toggles, off and on again, must
// all leave the player untouched: not even a volume is written while it has no media.
TEST_F(NoMusicFiles, PlayingBeforeAnyFileDoesNothing) {
  EXPECT_EQ(Music.PlayCalls, 0) << "the main menu had nothing to play";
  Form->PlayMusic();
  Form->SilenceMusic();
  StartGame();
  Form->MusicBTNClick(nullptr);
  Form->MusicBTNClick(nullptr);
  EXPECT_EQ(Music.PlayCalls, 0);
  EXPECT_TRUE(Music.VolumesSet.empty());
  EXPECT_EQ(Music.SetFileNameCalls, 0);
  EXPECT_FALSE(Music.HasMedia());
}

TEST_F(MusicRules, SoundOffPlaysNoEffectAndOnPlaysThemAgain) {
  StartGame();
  Form->SoundBTN->Click();
  EXPECT_FALSE(Form->SoundEnabled);
  EXPECT_TRUE(Form->SoundOffLine->Visible());
  Form->PlaySoundEffect(seFire);
  Form->PlaySoundEffect(seExplosion);
  EXPECT_TRUE(Waves.Played.empty());

  Form->SoundBTN->Click();
  EXPECT_TRUE(Form->SoundEnabled);
  EXPECT_FALSE(Form->SoundOffLine->Visible());
  Form->PlaySoundEffect(seFire);
  // Exactly one entry: the two effects asked for while sound was off are dropped, not kept for
  // later.
  EXPECT_EQ(Waves.Played, std::vector<std::string>{LevelAudio("fire.wav")});
  // The whole file is compared, with its CRLF line ends and closing blank line, so a new setting
  // or another order of keys changes this text.
  EXPECT_EQ(ReadBytes(Docs.Path() / "QuorpleInvader.ini"),
            "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n")
      << "each toggle is written at once";
}

TEST_F(MusicRules, LoadSoundEffectRegistersOnlyFilesThatExist) {
  StartGame();
  ASSERT_NE(Form->AudioManager, nullptr);
  // Sounds are numbered from 0 in the order they are added, so the count before loading is the
  // index the next sound gets.
  const int count = Form->AudioManager->SoundsCount();

  EXPECT_EQ(Form->LoadSoundEffect(Data.Folder() + "missing.wav"), -1);
  EXPECT_EQ(Form->LoadSoundEffect(Data.Folder() + "Levels/1/Audio"), -1) << "a folder is not a sound";
  EXPECT_EQ(Form->AudioManager->SoundsCount(), count);

  // The refused loads used up no number, so the first good file still gets count.
  EXPECT_EQ(Form->LoadSoundEffect(MenuTune()), count);
  EXPECT_EQ(Form->AudioManager->SoundsCount(), count + 1);
  // The returned index serves directly as the effect number, beside constants such as seFire.
  Form->PlaySoundEffect(count);
  EXPECT_EQ(Waves.Played, std::vector<std::string>{MenuTune()});
}

}  // namespace
}  // namespace qi::test
