// The sounds and music the build generates: format, length, level, and that the game's
// audio library reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Sounds.h"
#include "support/BuildPaths.h"

namespace qi::test {
namespace {

// Checks the generated sound effects and music in two ways: WAV files are parsed byte by byte with
// readWav, and files are also loaded through SDL_mixer to show that it accepts them. The effect
// tests run for each folder and effect name, the menu music is a WAV tested on its own, and each
// pack's music is an MP3. MP3 levels are measured on samples decoded by the mixer, so openAudio
// has to succeed before such a load. Levels are in dB relative to full scale.
const std::vector<std::string> kEffects = {"fire", "explosion", "fail", "win", "alien", "collect"};
// Has to stay above kEffectDirs, which is built from it: globals in one source file are
// initialised in order of definition.
const std::string kRuntime = RuntimeDir();

// Effect folders: the menu's fallback set beside the executable and each pack's Audio folder.
const std::vector<std::string> kEffectDirs = {kRuntime, kRuntime + "/Levels/1/Audio",
                                              kRuntime + "/Levels/2/Audio", kRuntime + "/Levels/3/Audio"};

using ChunkPtr = std::unique_ptr<Mix_Chunk, void (*)(Mix_Chunk*)>;
using MusicPtr = std::unique_ptr<Mix_Music, void (*)(Mix_Music*)>;

class Effect : public testing::TestWithParam<std::tuple<std::string, std::string>> {
 protected:
  // The tuple holds the folder first and the effect name second, in the order Combine receives
  // them below.
  std::string path() const { return std::get<0>(GetParam()) + "/" + std::get<1>(GetParam()) + ".wav"; }
};

TEST_P(Effect, IsAShortAudibleUnclippedWav) {
  Pcm pcm = readWav(path());
  // Stops on a failed read, where the sample list is empty and back() further down would have
  // nothing to return.
  ASSERT_TRUE(pcm.ok) << path() << ": " << pcm.error;
  EXPECT_TRUE(pcm.rate == 44100 || pcm.rate == 22050);
  EXPECT_LE(pcm.channels, 2);
  EXPECT_GE(pcm.seconds(), 0.1);
  EXPECT_LE(pcm.seconds(), 1.5);
  EXPECT_GT(rmsDb(pcm.samples), -20.0) << "too quiet";
  // -0.5 dB is an amplitude of about 0.94.
  EXPECT_LT(peakDb(pcm.samples), -0.5) << "no headroom";
  EXPECT_EQ(pcm.fullScale, 0u) << "clipped";
  // Sounds start and stop without a click.
  EXPECT_LT(std::fabs(pcm.samples.back()), 0.01f);
}

TEST_P(Effect, LoadsInTheMixer) {
  // SDL_mixer converts a chunk to the device format while loading it, so the device has to be open
  // first.
  ASSERT_TRUE(openAudio()) << Mix_GetError();
  ChunkPtr chunk(Mix_LoadWAV(path().c_str()), Mix_FreeChunk);
  ASSERT_NE(chunk, nullptr) << Mix_GetError();
  EXPECT_GT(chunk->alen, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, Effect,
                         testing::Combine(testing::ValuesIn(kEffectDirs), testing::ValuesIn(kEffects)),
                         [](const auto& info) {
                           std::string dir = std::get<0>(info.param);
                           // The last seven characters of ".../Levels/2/Audio" are "2/Audio", so
                           // the character at size - 7 is the pack number. This holds for
                           // one-digit packs only.
                           std::string where =
                               dir == kRuntime ? "Menu" : "Level" + dir.substr(dir.size() - 7, 1);
                           return where + "_" + std::get<1>(info.param);
                         });

TEST(MenuMusic, IsALoopOfThirtyToNinetySeconds) {
  Pcm pcm = readWav(kRuntime + "/music.wav");
  ASSERT_TRUE(pcm.ok) << pcm.error;
  EXPECT_EQ(pcm.rate, 44100);
  EXPECT_GE(pcm.seconds(), 30.0);
  EXPECT_LE(pcm.seconds(), 90.0);
  EXPECT_EQ(pcm.fullScale, 0u);
  // Sits under the effects: peaks about -6 dBFS, body about -18 dBFS.
  EXPECT_NEAR(rmsDb(pcm.samples), -18.0, 2.0);
  EXPECT_LT(peakDb(pcm.samples), -4.0);
}

TEST(MenuMusic, JoinsEndToStartWithoutAClick) {
  Pcm pcm = readWav(kRuntime + "/music.wav");
  ASSERT_TRUE(pcm.ok) << pcm.error;
  auto ch = static_cast<std::size_t>(pcm.channels);
  // Samples are interleaved: channel c of frame f sits at f * ch + c.
  std::size_t frames = pcm.samples.size() / ch;
  for (std::size_t c = 0; c < ch; ++c) {
    // Sizes of the jumps between neighbouring frames of one channel. They show how fast this music
    // normally moves, which gives the seam something to be compared with.
    std::vector<float> steps;
    for (std::size_t f = 1; f < frames; ++f)
      steps.push_back(std::fabs(pcm.samples[f * ch + c] - pcm.samples[(f - 1) * ch + c]));
    std::sort(steps.begin(), steps.end());
    // The 99.9th percentile, not the maximum, so that a few sharp drum hits do not excuse a click
    // at the seam. In a 30 s tune about 1300 steps lie above it.
    float typical = steps[steps.size() * 999 / 1000];
    // When the tune loops, the first frame follows the last, so this is the step heard at the
    // join.
    float seam = std::fabs(pcm.samples[c] - pcm.samples[(frames - 1) * ch + c]);
    EXPECT_LE(seam, typical) << "channel " << c << " jumps at the loop point";
  }
}

class PackMusic : public testing::TestWithParam<int> {
 protected:
  std::string path() const { return kRuntime + "/Levels/" + std::to_string(GetParam()) + "/Audio/music.mp3"; }
};

TEST_P(PackMusic, IsAnMp3LoopOfThirtyToNinetySeconds) {
  ASSERT_TRUE(openAudio()) << Mix_GetError();
  MusicPtr music(Mix_LoadMUS(path().c_str()), Mix_FreeMusic);
  ASSERT_NE(music, nullptr) << Mix_GetError();
  EXPECT_EQ(Mix_GetMusicType(music.get()), MUS_MP3);
  // SDL_mixer returns a negative duration on failure, which the lower bound below also catches.
  double seconds = Mix_MusicDuration(music.get());
  EXPECT_GE(seconds, 30.0);
  EXPECT_LE(seconds, 90.0);
}

TEST_P(PackMusic, DecodesToItsFullLengthAtMusicLevel) {
  ASSERT_TRUE(openAudio()) << Mix_GetError();
  MusicPtr music(Mix_LoadMUS(path().c_str()), Mix_FreeMusic);
  // The same file is loaded twice: the music object reports the duration, while loading it as a
  // chunk decodes the whole file into memory where its samples can be measured.
  ChunkPtr chunk(Mix_LoadWAV(path().c_str()), Mix_FreeChunk);
  ASSERT_NE(music, nullptr) << Mix_GetError();
  ASSERT_NE(chunk, nullptr) << Mix_GetError();
  std::vector<float> samples = chunkSamples(chunk.get());
  // Two channels at 44100 Hz, the format openAudio asks for: 2646000 samples make 30 s. The
  // tolerance of 0.03 s is little more than one MP3 frame of 1152 samples, about 0.026 s.
  double decoded = static_cast<double>(samples.size()) / 2 / 44100;
  // The encoder's padding is trimmed by the decoder (from the info frame), so the loop has no gap.
  EXPECT_NEAR(decoded, Mix_MusicDuration(music.get()), 0.03);
  EXPECT_NEAR(rmsDb(samples), -18.0, 2.0);
  EXPECT_LT(peakDb(samples), -3.0);
}

TEST_P(PackMusic, SitsBelowThePacksEffects) {
  ASSERT_TRUE(openAudio()) << Mix_GetError();
  ChunkPtr chunk(Mix_LoadWAV(path().c_str()), Mix_FreeChunk);
  ASSERT_NE(chunk, nullptr) << Mix_GetError();
  // Measured once and used as the reference: with music at -18 dB, each effect has to be louder
  // than -15 dB.
  double music = rmsDb(chunkSamples(chunk.get()));
  for (const std::string& effect : kEffects) {
    Pcm pcm = readWav(kRuntime + "/Levels/" + std::to_string(GetParam()) + "/Audio/" + effect + ".wav");
    ASSERT_TRUE(pcm.ok) << effect << ": " << pcm.error;
    EXPECT_GT(rmsDb(pcm.samples), music + 3.0) << effect << " would drown in the music";
  }
}

INSTANTIATE_TEST_SUITE_P(Packs, PackMusic, testing::Values(1, 2, 3),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace qi::test
