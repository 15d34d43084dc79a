#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/AudioDevice.h"
#include "platform/MediaPlayer.h"
#include "support/GameFixture.h"
#include "support/LogCapture.h"

namespace qi::test {
namespace {

using ::testing::HasSubstr;

// A damaged file in the data folder: the game goes on, and stderr says which file it skipped.
struct DamagedFileCase {
  const char* Name;
  const char* File;      // relative to the data folder
  const char* Category;  // the subsystem the line is filed under
  const char* Says;      // what the line says before the path
};

// With the real music player, so a damaged file fails the way it does for a player.
class DamagedDataFile : public GameFixture, public ::testing::WithParamInterface<DamagedFileCase> {
 public:
  TMixerMediaPlayer RealMusic;

  // The form is made inside the test, while the log is captured. The player needs a sound
  // device to decode music at all; without one it only checks that the file can be read.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void TearDown() override {
    Form.reset();
    TAudioDevice::Close();
  }
  void CreateFormWithRealMusic() {
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, Platform, RealMusic, Waves, Docs.Folder(), Data.Folder()});
    Form->FormCreate();
  }
};

TEST_P(DamagedDataFile, WritesOneLineNamingTheFileAndPlayGoesOn) {
  const DamagedFileCase& c = GetParam();
  Data.MakeDir("Levels/1/Audio");
  Data.Write(c.File, "this is not what the name says");
  const std::string path = Data.Folder() + c.File;

  LogCapture log(false);
  CreateFormWithRealMusic();
  StartGame();
  const auto lines = log.LinesWith(path);
  ASSERT_EQ(lines.size(), 1u) << log.Stop();
  EXPECT_THAT(lines[0],
              HasSubstr(std::string("QuorpleInvader [") + c.Category + "] warning: " + c.Says + " " + path));
  EXPECT_EQ(Form->CurrentStage, 2) << "the level is played all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDataFile,
    ::testing::Values(DamagedFileCase{"LevelMusic", "Levels/1/Audio/music.mp3", "audio", "Music"},
                      DamagedFileCase{"MenuMusic", "music.wav", "audio", "Menu music"},
                      DamagedFileCase{"AlienPicture", "Levels/1/AlienBug2.png", "levels", "Picture"},
                      DamagedFileCase{"Background", "Levels/1/background.png", "levels", "Picture"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without --verbose a game that finds all it needs writes nothing; with it, what was loaded.
class HealthyDataFolder : public DamagedDataFile {};

TEST_F(HealthyDataFolder, QuietByDefaultAndVerboseNamesWhatWasLoaded) {
  Data.MakeDir("Levels/1/Audio");
  {
    LogCapture quiet(false);
    CreateFormWithRealMusic();
    StartGame();
    EXPECT_EQ(quiet.Stop(), "");
  }
  Form.reset();
  LogCapture verbose(true);
  CreateFormWithRealMusic();
  EXPECT_EQ(verbose.LinesWith("[levels] debug: 1 level folder(s) in " + Data.Folder() + "Levels/").size(), 1u)
      << verbose.Stop();
}

}  // namespace
}  // namespace qi::test
