/*
 * Checks how the game form loads, applies and saves its music, sound and full-screen settings in
 * an INI file in the documents folder. The form reads that file as it is created, so fixtures put
 * the file in place first, and tests that need another start drop the form, change the folder and
 * create the form again. From there the tests press the form's own buttons and switches and
 * compare the flags, the window, the music player, the message dialogs and the exact bytes of the
 * file. The read-only folder and full-disk cases pass their steps to a helper whose result has to
 * be 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "shell/IniFile.h"
#include "support/ChildProcess.h"
#include "support/DiskFull.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The exact bytes of a file the game creates from nothing: the section, three keys in this order
// and a closing blank line, with CRLF line ends. The blank line comes only with a new section; a
// file that already has [Settings] gets its missing keys without one, as SettingsEditedByHand
// shows.
const std::string kDefaultFile =
    "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n";

// A menu tune in the data folder, so the music's volume can be watched; no settings file.
class Settings : public GameFixture {
 public:
  // The four bytes are no playable tune. The tests look at the player's file name, state and
  // volume, so a file of the right name is enough.
  void PrepareData() override { Data.Write("music.wav", "RIFF"); }

  // The Docs.Write and Docs.MakeDir calls below repeat this name, so they have to change together
  // with it.
  fs::path IniPath() const { return Docs.Path() / "QuorpleInvader.ini"; }
  // Gives the raw bytes, so line ends, blank lines and a byte order mark all count in the
  // comparisons.
  std::string IniText() const { return ReadBytes(IniPath()); }

  void OpenSettings() { Form->MainMenuFrameSettingsBTNClick(nullptr); }
  // Goes through the real button, so the link from the click to the form is tested too, while
  // OpenSettings calls the form's handler directly.
  void LeaveSettings() { Form->SettingsFrame->MainMenuBTN->Click(); }
};

// Starts the form on the settings file that FileText gives.
class SettingsFromFile : public Settings {
 public:
  // A method rather than a field, so that a parameterized fixture can answer from GetParam() and a
  // test can ask for the starting text again to compare with it.
  virtual std::string FileText() const = 0;
  void PrepareData() override {
    // Keeps the menu tune in place: SettingsLoad expects the player to hold music.wav.
    Settings::PrepareData();
    Docs.Write("QuorpleInvader.ini", FileText());
  }
};

TEST_F(Settings, NoFileMeansMusicAndSoundOnWindowedAndNothingWrittenYet) {
  EXPECT_TRUE(Form->MusicEnabled);
  EXPECT_TRUE(Form->SoundEnabled);
  EXPECT_FALSE(Form->FullScreenEnabled);
  EXPECT_FALSE(Form->MusicOffLine->Visible());
  EXPECT_FALSE(Form->SoundOffLine->Visible());
  // The default is windowed, so the start has no reason to call the platform; a call that merely
  // confirmed the windowed state would fail here.
  EXPECT_EQ(Platform.FullScreenCalls, 0);
  EXPECT_FALSE(fs::exists(IniPath())) << "reading never creates the file";
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_EQ(Music.Volume(), 1.0f);
}

// One way of ending a visit that leads to a save. The function takes the fixture as an argument
// because the cases are built before any fixture exists.
struct ExitCase {
  const char* name;
  std::function<void(Settings&)> exit;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

// Settings already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class SettingsFirstExit : public Settings, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SettingsFirstExit, WritesTheFiveDefaultLinesWithoutBom) {
  GetParam().exit(*this);
  // Stops the test early, since comparing the text makes sense only once a file is there.
  ASSERT_TRUE(fs::is_regular_file(IniPath()));
  EXPECT_EQ(IniText(), kDefaultFile);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// Neither case changes a setting, yet both must write: with no file there, all the keys are
// missing and get added. The name function makes each name part of the test's name, so names are
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exits, SettingsFirstExit,
                         ::testing::Values(ExitCase{"LeavingTheSettingsScreen",
                                                    [](Settings& t) {
                                                      t.OpenSettings();
                                                      t.LeaveSettings();
                                                    }},
                                           ExitCase{"ClosingTheGame",
                                                    [](Settings& t) { t.Form->FormDestroy(nullptr); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's text and the three flags the form must hold after reading it. The text ends at its
// first null character, so a case with null bytes would need another type.
struct LoadCase {
  const char* name;
  const char* file;
  bool music, sound, full;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsLoad : public SettingsFromFile, public ::testing::WithParamInterface<LoadCase> {
 public:
  std::string FileText() const override { return GetParam().file; }
};

TEST_P(SettingsLoad, FlagsLinesAndWindowFollowTheFile) {
  const LoadCase& c = GetParam();
  EXPECT_EQ(Form->MusicEnabled, c.music);
  EXPECT_EQ(Form->SoundEnabled, c.sound);
  EXPECT_EQ(Form->FullScreenEnabled, c.full);
  // A strike-through line shows exactly when its flag is off, hence the negation here and for
  // sound.
  EXPECT_EQ(Form->MusicOffLine->Visible(), !c.music);
  EXPECT_EQ(Form->SoundOffLine->Visible(), !c.sound);
  EXPECT_EQ(Platform.Full, c.full);
  EXPECT_EQ(Platform.FullScreenCalls, c.full ? 1 : 0) << "a windowed start leaves the window alone";
  // The menu tune plays from the start, silent when music is off.
  EXPECT_EQ(Music.FileName(), Data.Folder() + "music.wav");
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_EQ(Music.Volume(), c.music ? 1.0f : 0.0f);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// Keys that are absent keep their defaults of 1, 1 and 0, so MusicOff gives false, true, false.
// AllFlipped shows that the case of names, bare LF line ends and spaces around the value do not
// matter. If the byte order mark were taken as part of the first line, the section would be missed
// and music would come out on. The values "off" and "yes" are not read as 0 and 1: music stays on
// and the window stays windowed.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoad,
    ::testing::Values(
        LoadCase{"MusicOff", "[Settings]\r\nMusicEnabled=0\r\n", false, true, false},
        LoadCase{"SoundOff", "[Settings]\r\nSoundEnabled=0\r\n", true, false, false},
        LoadCase{"FullScreen", "[Settings]\r\nFullScreenEnabled=1\r\n", true, true, true},
        LoadCase{"AllFlipped", "[settings]\nmusicenabled=0\nSOUNDENABLED=0\nFullScreenEnabled = 1 \n", false,
                 false, true},
        LoadCase{"ByteOrderMarkBeforeTheSection",
                 "\xEF\xBB\xBF[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=0\r\n", false, false, false},
        LoadCase{"UnreadableValuesGiveDefaults",
                 "[Settings]\r\nMusicEnabled=off\r\nFullScreenEnabled=yes\r\n", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settings, FlippingTheFullScreenSwitchActsAtOnceAndKeepsTheLastPosition) {
  OpenSettings();
  TSwitch* sw = Form->SettingsFrame->FullScreenSwitch;

  sw->Click();
  EXPECT_TRUE(Platform.Full);
  EXPECT_TRUE(Form->FullScreenEnabled);
  sw->Click();
  EXPECT_FALSE(Platform.Full);
  sw->Click();
  EXPECT_TRUE(Platform.Full);
  // Three clicks go on, off, on, with one platform call for each. The odd number leaves full
  // screen on, so the file below differs from the defaults.
  EXPECT_EQ(Platform.FullScreenCalls, 3);
  EXPECT_EQ(IniText(), "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=1\r\n\r\n")
      << "each flip is written at once";

  LeaveSettings();
  EXPECT_EQ(IniText(), "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled=1\r\n\r\n");
  EXPECT_TRUE(Platform.Full);
  EXPECT_EQ(Platform.FullScreenCalls, 3) << "leaving does not switch the window again";
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
}

// Music and full screen both differ from their defaults, so switches left at default positions
// would show up in the test.
class SettingsMusicOffFullScreen : public SettingsFromFile {
 public:
  std::string FileText() const override {
    return "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=1\r\n";
  }
};

TEST_F(SettingsMusicOffFullScreen, OpeningTheScreenSetsTheSwitchesFromTheFlagsAndRaisesNothing) {
  // The one call comes from the start. The later check for 1 therefore covers both the
  // SetIsChecked calls and the opening of the screen: a switch moved by code must not act like a
  // click, or the window would be switched again.
  ASSERT_EQ(Platform.FullScreenCalls, 1);
  // Start from the opposite positions, so every switch has to move.
  Form->SettingsFrame->FullScreenSwitch->SetIsChecked(false);
  Form->SettingsFrame->SoundSwitch->SetIsChecked(false);
  Form->SettingsFrame->MusicSwitch->SetIsChecked(true);

  OpenSettings();
  EXPECT_TRUE(Form->SettingsFrame->FullScreenSwitch->IsChecked());
  EXPECT_TRUE(Form->SettingsFrame->SoundSwitch->IsChecked());
  EXPECT_FALSE(Form->SettingsFrame->MusicSwitch->IsChecked());
  EXPECT_EQ(Platform.FullScreenCalls, 1);
  EXPECT_TRUE(Platform.Full) << "full screen stays on";
  EXPECT_EQ(Form->CurrentStage, stSettings);
  EXPECT_TRUE(Form->SettingsFrame->Visible());
  EXPECT_FALSE(Form->MainMenuFrame->Visible());
  EXPECT_EQ(Music.Volume(), 0.0f);
  EXPECT_EQ(Music.State(), TMediaState::Playing) << "silenced, not stopped";
}

TEST_F(Settings, LeavingSavesTheSwitchesAndShowsTheStrikeThroughLines) {
  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();
  Form->SettingsFrame->SoundSwitch->Click();
  // Checked before leaving, so it is the click itself that changes the flag and not the save.
  EXPECT_FALSE(Form->MusicEnabled) << "the switches take effect at once";
  LeaveSettings();

  EXPECT_FALSE(Form->MusicEnabled);
  EXPECT_FALSE(Form->SoundEnabled);
  EXPECT_TRUE(Form->MusicOffLine->Visible());
  EXPECT_TRUE(Form->SoundOffLine->Visible());
  EXPECT_EQ(IniText(), "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=0\r\nFullScreenEnabled=0\r\n\r\n");
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_EQ(Music.FileName(), Data.Folder() + "music.wav");
  EXPECT_EQ(Music.Volume(), 0.0f) << "the menu tune plays silently";
  EXPECT_EQ(Music.State(), TMediaState::Playing);

  // The second visit turns both back on. Getting exactly the default bytes again shows that saving
  // replaces values in place and adds no second copy of a key or blank line.
  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();
  Form->SettingsFrame->SoundSwitch->Click();
  LeaveSettings();
  EXPECT_FALSE(Form->MusicOffLine->Visible());
  EXPECT_FALSE(Form->SoundOffLine->Visible());
  EXPECT_EQ(IniText(), kDefaultFile);
  EXPECT_EQ(Music.Volume(), 1.0f);
}

// Which switches to click, starting from the defaults, and the file expected after closing.
struct CloseCase {
  const char* name;
  bool flipMusic, flipSound, flipFullScreen;
  const char* file;
};
void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsClosedOnTheScreen : public Settings, public ::testing::WithParamInterface<CloseCase> {};

// Closing the window on the settings screen keeps the switches as shown, as leaving would.
TEST_P(SettingsClosedOnTheScreen, SavesTheSwitchesAsShown) {
  const CloseCase& c = GetParam();
  // The form stays on this screen up to FormDestroy, so the main menu button plays no part in the
  // save.
  OpenSettings();
  if (c.flipMusic) Form->SettingsFrame->MusicSwitch->Click();
  if (c.flipSound) Form->SettingsFrame->SoundSwitch->Click();
  if (c.flipFullScreen) Form->SettingsFrame->FullScreenSwitch->Click();
  Form->FormDestroy(nullptr);
  EXPECT_EQ(IniText(), c.file);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// The pointer from kDefaultFile.c_str() stays valid because that string is a constant defined
// earlier in this file, which lives as long as the program. AllThree takes the flags from 1, 1, 0
// to 0, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Switches, SettingsClosedOnTheScreen,
    ::testing::Values(
        CloseCase{"NoneFlipped", false, false, false, kDefaultFile.c_str()},
        CloseCase{"MusicOff", true, false, false,
                  "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n\r\n"},
        CloseCase{"SoundOff", false, true, false,
                  "[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=0\r\nFullScreenEnabled=0\r\n\r\n"},
        CloseCase{"AllThree", true, true, true,
                  "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=0\r\nFullScreenEnabled=1\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hidden screen's music switch still stands at off while the flag is on again. On closing, the
// switches count only while their screen is up; taking them here would write MusicEnabled=0.
TEST_F(Settings, ClosingElsewhereKeepsTheFlagsNotTheScreensLastSwitches) {
  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();
  LeaveSettings();
  Form->MusicBTNClick(nullptr);  // music back on from the heads-up display
  ASSERT_TRUE(Form->MusicEnabled);
  Form->FormDestroy(nullptr);
  EXPECT_EQ(IniText(), kDefaultFile) << "the switch left off on the screen no longer counts";
}

// Has a comment, a foreign section and an unknown key, and lacks two of the three keys, so one
// save has to both preserve and add.
class SettingsEditedByHand : public SettingsFromFile {
 public:
  std::string FileText() const override {
    return "; written by hand\r\n[Other]\r\nKey=Value\r\n\r\n[Settings]\r\nSoundEnabled=0\r\nExtra=7\r\n";
  }
};

TEST_F(SettingsEditedByHand, SavingKeepsEveryLineInItsPlaceAndAddsWhatIsMissing) {
  OpenSettings();
  LeaveSettings();
  // SoundEnabled and Extra keep their places, and the two missing keys follow at the end of the
  // section with their default values.
  EXPECT_EQ(IniText(),
            "; written by hand\r\n[Other]\r\nKey=Value\r\n\r\n"
            "[Settings]\r\nSoundEnabled=0\r\nExtra=7\r\nMusicEnabled=1\r\nFullScreenEnabled=0\r\n");
}

// Two copies of the game on one settings file: each save writes only what that copy changed, over
// what the file holds at the time, so neither undoes the other.
TEST_F(SettingsEditedByHand, TwoCopiesKeepEachOthersChanges) {
  // The second form uses the same folders as the fixture's form. Both load SoundEnabled=0 before
  // either saves, and FormCreate has to be called by hand here.
  TGameForm other(TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder()});
  other.FormCreate();

  other.MainMenuFrameSettingsBTNClick(nullptr);
  other.SettingsFrame->SoundSwitch->Click();  // sound back on in the other copy
  other.SettingsFrame->MainMenuBTN->Click();
  // The file now says SoundEnabled=1, but this form still holds the 0 it loaded. It changed only
  // the music, so its save must leave the 1 alone, and so must the two closings below.
  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();  // music off in this one
  LeaveSettings();
  other.FormDestroy(nullptr);
  Form->FormDestroy(nullptr);

  EXPECT_EQ(IniText(),
            "; written by hand\r\n[Other]\r\nKey=Value\r\n\r\n"
            "[Settings]\r\nSoundEnabled=1\r\nExtra=7\r\nMusicEnabled=0\r\nFullScreenEnabled=0\r\n");
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// A save with nothing changed leaves the file alone, even one changed since by someone else.
TEST_F(SettingsEditedByHand, ClosingWithNothingChangedWritesNothing) {
  const std::string edited = "[Settings]\nSoundEnabled=1\nMusicEnabled=0\nFullScreenEnabled=0\n; new notes\n";
  // Written after the form has loaded the older text, so the form's sound flag is 0 while the file
  // says 1. The bare LF line ends would also reveal a rewrite that kept the values.
  Docs.Write("QuorpleInvader.ini", edited);
  Form->FormDestroy(nullptr);
  EXPECT_EQ(IniText(), edited);
}

TEST_F(Settings, MissingDocumentsFolderIsCreatedOnSave) {
  // The fixture has already created a form with the folder in place. It is dropped first so that
  // the next one starts without the folder.
  Form.reset();
  fs::remove_all(Docs.Path());
  CreateForm();
  EXPECT_EQ(Dialogs().OpenCount(), 0);

  OpenSettings();
  LeaveSettings();
  EXPECT_EQ(IniText(), kDefaultFile);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

TEST_F(Settings, DocumentsPathThatIsAFileFailsWithOneMessageAndKeepsTheChoice) {
  Form.reset();
  fs::remove_all(Docs.Path());
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // form is created.
  std::ofstream(Docs.Path(), std::ios::binary) << "not a folder";
  CreateForm();
  ASSERT_EQ(Dialogs().OpenCount(), 0) << "a missing file reads as defaults";

  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();
  LeaveSettings();

  // One message in all for the click and the leaving together, and the failure does not keep the
  // player on the settings screen.
  EXPECT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_NE(Dialogs().TopText().find("could not be saved"), std::string::npos) << Dialogs().TopText();
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_TRUE(Form->MainMenuFrame->Visible());
  EXPECT_FALSE(Form->SettingsFrame->Visible());
  EXPECT_FALSE(Form->MusicEnabled) << "the choice holds for the rest of the run";
  EXPECT_TRUE(Form->MusicOffLine->Visible());
  EXPECT_EQ(ReadBytes(Docs.Path()), "not a folder");

  // OpenCount covers the dialogs still open: answering takes it from 1 to 0, and the failed save
  // on closing brings it back to 1.
  Dialogs().Answer(mrOk);
  Form->FormDestroy(nullptr);
  EXPECT_EQ(Dialogs().OpenCount(), 1) << "closing reports the same failure once more";
}

TEST_F(Settings, DirectoryInPlaceOfTheFileGivesDefaultsOneMessageAndSurvivesSaving) {
  Form.reset();
  // The inner folder makes this a directory with content. It is looked for again at the end, so a
  // save that cleared the path to make room for its file would be noticed.
  Docs.MakeDir("QuorpleInvader.ini/inside");
  CreateForm();

  // Unlike a missing file, which is silent, something unreadable at the path is reported at the
  // start.
  EXPECT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_TRUE(Form->MusicEnabled);
  EXPECT_TRUE(Form->SoundEnabled);
  EXPECT_FALSE(Form->FullScreenEnabled);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  Dialogs().Answer(mrOk);

  OpenSettings();
  Form->SettingsFrame->SoundSwitch->Click();
  LeaveSettings();
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_FALSE(Form->SoundEnabled);
  Form->FormDestroy(nullptr);

  EXPECT_TRUE(fs::is_directory(IniPath()));
  EXPECT_TRUE(fs::is_directory(IniPath() / "inside"));
}

TEST_F(Settings, ReadOnlyFolderFailsWithOneMessageAndNoFile) {
  // Root passes over permission bits, so the steps must run as a user bound by them. Read and
  // execute let that user look into the folder but not create a file there.
  HandToUnprivileged(Docs.Path());
  fs::permissions(Docs.Path(), fs::perms::owner_read | fs::perms::owner_exec);

  // The expectations sit inside the body, and the comparison with 0 carries their outcome back to
  // this test.
  EXPECT_EQ(RunUnprivileged([&] {
              OpenSettings();
              LeaveSettings();
              EXPECT_EQ(Dialogs().OpenCount(), 1);
              EXPECT_EQ(Form->CurrentStage, stMainMenu);
              EXPECT_FALSE(fs::exists(IniPath()));
            }),
            0);
}

TEST_F(Settings, ReadOnlyFolderWithAWritableFileSavesInPlaceWithoutAMessage) {
  // The file must exist before the folder is closed to new entries. With no new file possible
  // beside it, the save can only write into this one.
  Docs.Write("QuorpleInvader.ini", "[Settings]\r\nMusicEnabled=1\r\n");
  HandToUnprivileged(Docs.Path());
  fs::permissions(Docs.Path(), fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(RunUnprivileged([&] {
              OpenSettings();
              Form->SettingsFrame->MusicSwitch->Click();
              LeaveSettings();
              EXPECT_EQ(Dialogs().OpenCount(), 0) << Dialogs().TopText();
              // The file already had its section, so the two missing keys are added with no
              // closing blank line.
              EXPECT_EQ(IniText(),
                        "[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n");
            }),
            0);
}

class SettingsDiskFull : public SettingsFromFile, public ::testing::WithParamInterface<TDiskFull> {
 public:
  // Holds one key that differs from its default, so the old file can be told from both a fresh one
  // and an empty one.
  std::string FileText() const override { return "[Settings]\r\nMusicEnabled=0\r\n"; }
};

TEST_P(SettingsDiskFull, SavingFailsWithOneMessageAndTheOldFileStays) {
  EXPECT_EQ(RunInChild([&] {
              // MakeDiskFull returns how it did it, or an empty string on failure. The callback
              // lets it write the settings file as part of its setup.
              const std::string how = MakeDiskFull(GetParam(), Docs.Path(),
                                                   [&] { Docs.Write("QuorpleInvader.ini", FileText()); });
              ASSERT_FALSE(how.empty()) << "could not make the disk full";
              SCOPED_TRACE(how);
              OpenSettings();
              Form->SettingsFrame->SoundSwitch->Click();
              // Called directly because the buttons give no result to check. The single message
              // below covers the click and this call.
              EXPECT_FALSE(Form->SaveSettings()) << "nothing may be reported as saved";
              EXPECT_EQ(Dialogs().OpenCount(), 1);
              EXPECT_THAT(Dialogs().TopText(), HasSubstr("could not be saved"));
              // The message has to include the system's own text for a full disk, so the player
              // learns the cause.
              EXPECT_THAT(Dialogs().TopText(), HasSubstr(std::generic_category().message(ENOSPC)));
              // Emptying the old file before writing the new text would lose it here, as there is
              // no room to write it again.
              EXPECT_EQ(IniText(), FileText());
              // Closes the first message, so the count of 1 after leaving stands for a new one.
              Dialogs().Answer(mrOk);

              LeaveSettings();
              EXPECT_EQ(Dialogs().OpenCount(), 1) << "leaving the screen tells once";
              EXPECT_EQ(Form->CurrentStage, stMainMenu);
              EXPECT_FALSE(Form->SoundEnabled) << "the choice holds for the rest of the run";
              EXPECT_EQ(IniText(), FileText());
            }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsDiskFull, ::testing::Values(TDiskFull::Tmpfs, TDiskFull::Injected),
                         [](const auto& info) {
                           return std::string(info.param == TDiskFull::Tmpfs ? "Tmpfs" : "Injected");
                         });

// Things that are no settings file: the start neither hangs nor runs out of memory, the defaults
// hold with one message, and nothing is ever written over them.
struct HostileCase {
  const char* name;
  // Puts the object at a path where nothing exists yet; it runs in SetUp, before the form is
  // created.
  std::function<void(const fs::path&)> make;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsHostileFile : public Settings, public ::testing::WithParamInterface<HostileCase> {
 public:
  // Replaces the inherited SetUp instead of calling it, so that the first form is created under
  // the alarm and with the object already in place.
  void SetUp() override {
    Settings::PrepareData();
    GetParam().make(IniPath());
    Before = Snapshot();
    alarm(20);  // a start that blocks ends the run here rather than hanging it
    CreateForm();
    // A pending alarm would otherwise kill whatever test is running when the 20 seconds are up.
    alarm(0);
  }
  // What the path is: its kind, where a link points, and a regular file's bytes.
  std::string Snapshot() const {
    // Looks at the link itself, not its target. Only a regular file is read further down, because
    // reading the pipe could block and reading /dev/zero would not end.
    const auto status = fs::symlink_status(IniPath());
    std::string s = std::to_string(static_cast<int>(status.type()));
    if (fs::is_symlink(status)) s += " -> " + fs::read_symlink(IniPath()).string();
    if (fs::is_regular_file(status)) s += " " + IniText();
    return s;
  }
  std::string Before;
};

TEST_P(SettingsHostileFile, GivesDefaultsOneMessageAndIsNeverWrittenOver) {
  EXPECT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_THAT(Dialogs().TopText(), HasSubstr("could not be read"));
  EXPECT_TRUE(Form->MusicEnabled);
  EXPECT_TRUE(Form->SoundEnabled);
  EXPECT_FALSE(Form->FullScreenEnabled);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  Dialogs().Answer(mrOk);

  // A change is made on purpose, so that both leaving and closing have something to save and must
  // still hold back.
  OpenSettings();
  Form->SettingsFrame->MusicSwitch->Click();
  LeaveSettings();
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  Form->FormDestroy(nullptr);
  EXPECT_EQ(Snapshot(), Before);
}

// Opening a pipe to read waits for a writer, and /dev/zero has no end, so these two would catch a
// form that opens or reads before it checks what the path is.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsHostileFile,
    ::testing::Values(HostileCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
                      HostileCase{"LinkToDevZero",
                                  [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
                      HostileCase{"TooLarge",
                                  [](const fs::path& p) {
                                    // The two lines take 28 bytes, so the file is 28 bytes over
                                    // the limit. They are valid and turn music off, so using even
                                    // the start of the file would break the test's expectation
                                    // that music is on.
                                    std::ofstream(p, std::ios::binary)
                                        << "[Settings]\r\nMusicEnabled=0\r\n"
                                        << std::string(TMemIniFile::kMaxFileBytes, ';');
                                  }},
                      HostileCase{"MalformedUtf16",
                                  [](const fs::path& p) {
                                    // The length of 8 is needed because the text contains null
                                    // bytes; without it the string would end after three.
                                    std::ofstream(p, std::ios::binary)
                                        << std::string("\xFF\xFE[\0S\0\x00\xDC", 8);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qi::test
