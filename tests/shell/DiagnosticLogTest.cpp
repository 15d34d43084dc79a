#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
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
class RealMusicGame : public GameFixture {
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

class DamagedDataFile : public RealMusicGame, public ::testing::WithParamInterface<DamagedFileCase> {};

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
  EXPECT_EQ(Form->CurrentStage, stPlaying) << "the level is played all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDataFile,
    ::testing::Values(DamagedFileCase{"LevelMusic", "Levels/1/Audio/music.mp3", "audio", "Music"},
                      DamagedFileCase{"MenuMusic", "music.wav", "audio", "Menu music"},
                      DamagedFileCase{"AlienPicture", "Levels/1/AlienBug2.png", "levels", "Picture"},
                      DamagedFileCase{"Background", "Levels/1/background.png", "levels", "Picture"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A second of a 440 Hz tone as a 16-bit mono WAV file.
std::string ToneWav() {
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::uint32_t rate = 22050;
  std::string samples;
  for (std::uint32_t i = 0; i < rate; ++i)
    samples += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.1254))), 2);
  return "RIFF" + le(36 + rate * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
         le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(rate * 2, 4) + samples;
}

struct LevelMusicCase {
  const char* Name;
  std::function<std::string()> Bytes;
  const char* Says;  // why the music cannot be played
};
void PrintTo(const LevelMusicCase& c, std::ostream* os) {
  *os << c.Name;
}

class UnplayableLevelMusic : public RealMusicGame, public ::testing::WithParamInterface<LevelMusicCase> {};

// However long the level runs, a music file that cannot be played is named once, in the game's
// own words, and nothing of the decoder's reaches the terminal.
TEST_P(UnplayableLevelMusic, IsNamedOnceAndTheDecoderStaysQuiet) {
  Data.MakeDir("Levels/1/Audio");
  Data.Write("Levels/1/Audio/music.mp3", GetParam().Bytes());
  const std::string path = Data.Folder() + "Levels/1/Audio/music.mp3";

  LogCapture log(false);
  CreateFormWithRealMusic();
  StartGame();
  for (int i = 0; i < 25 && Form->CurrentStage == 2; ++i) {
    Tick();
    SDL_Delay(36);
  }
  const std::string text = log.Stop();
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_THAT(line, ::testing::StartsWith("QuorpleInvader [")) << "not through the game's log";
  EXPECT_EQ(count, 1) << text;
  EXPECT_THAT(text, HasSubstr("[audio] warning: Music " + path + " failed to load: "));
  EXPECT_THAT(text, HasSubstr(GetParam().Says));
  ASSERT_EQ(Form->Dialogs().OpenCount(), 1);
  EXPECT_THAT(Form->Dialogs().TopText(), HasSubstr(GetParam().Says));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnplayableLevelMusic,
    ::testing::Values(LevelMusicCase{"AWavRenamed", ToneWav, "it holds no MP3 sound (it looks like a WAV file)"},
                      LevelMusicCase{"AText", [] { return std::string("this is not what the name says\n"); },
                                     "it holds no MP3 sound (it looks like text)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without --verbose a game that finds all it needs writes nothing; with it, what was loaded.
class HealthyDataFolder : public RealMusicGame {};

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
