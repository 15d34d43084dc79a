/*
 * Tests the SDL_mixer players for effects and music, and the checks that refuse unfit files before
 * decoding. Sound files are generated: WriteSineWav, PatchBytes and the MP3 helpers build valid
 * and damaged ones in temporary locations. The audio device and mixer channels are shared by the
 * whole process, so MixerTest opens the device before each test and halts all sound after it. The
 * contract tests put the same expectations to TMixerMediaPlayer and FakeMediaPlayer, to keep the
 * fake true to the real one. The last fixture makes the device fail to open and sets a usable
 * driver name again afterwards.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/MediaPlayer.h"
#include "platform/WaveSoundPlayer.h"
#include "support/FakeAudio.h"

namespace qi {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Writes the lowest byte first whatever the byte order of the host: 22050 (0x5622) in 4 bytes
// becomes 22 56 00 00.
void PutLE(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 16-bit mono PCM sine.
void WriteSineWav(const fs::path& path, double seconds, double frequency) {
  const uint32_t rate = 22050;
  // The cast drops a fraction of a sample. One second gives 22050 samples, so 44100 data bytes
  // behind a 44-byte header.
  const uint32_t samples = static_cast<uint32_t>(seconds * rate);
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36, plus the
  // samples. The PatchBytes calls rely on this fixed layout, with the format tag at offset 20, the
  // byte rate at 28 and the data size at 40.
  PutLE(out, 36 + samples * 2, 4);
  out << "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);  // PCM
  PutLE(out, 1, 2);  // mono
  PutLE(out, rate, 4);
  PutLE(out, rate * 2, 4);
  PutLE(out, 2, 2);
  PutLE(out, 16, 2);
  out << "data";
  PutLE(out, samples * 2, 4);
  for (uint32_t i = 0; i < samples; ++i) {
    auto sample = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    PutLE(out, static_cast<uint16_t>(sample), 2);
  }
}

class MixerTest : public ::testing::Test {
 protected:
  // The last argument 0 keeps a driver already set in the environment; otherwise the dummy driver
  // lets the tests run without sound hardware.
  static void SetUpTestSuite() { SDL_setenv("SDL_AUDIODRIVER", "dummy", 0); }
  static void TearDownTestSuite() { TAudioDevice::Close(); }

  void SetUp() override {
    static std::atomic<int> counter{0};
    // The random part separates test processes running at once, the counter separates tests within
    // one process.
    dir_ = fs::temp_directory_path() /
           ("qi_audio_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    // The folder is made before this check because TearDown also runs for a skipped test and
    // removes dir_.
    if (!TAudioDevice::Open()) GTEST_SKIP() << "no audio device: " << TAudioDevice::Error();
  }
  void TearDown() override {
    // Channel -1 means all channels. Sound stops before the files go, since music may still be
    // read from them. A player held as a fixture member is destroyed only after TearDown, so on
    // some systems an open file may resist deletion; the error code keeps that from throwing.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Sine(const char* name, double seconds, double frequency = 440) {
    fs::path path = dir_ / name;
    WriteSineWav(path, seconds, frequency);
    return path.string();
  }
  std::string Garbage(const char* name) {
    fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(random() & 0xFF));
    return path.string();
  }

  fs::path dir_;
};

using MixerWaveSoundPlayerTest = MixerTest;

TEST_F(MixerWaveSoundPlayerTest, MissingOrGarbageFileIsSilent) {
  TMixerWaveSoundPlayer player;
  EXPECT_NO_THROW(player.Play((dir_ / "missing.wav").string()));
  EXPECT_NO_THROW(player.Play(Garbage("garbage.wav")));
  EXPECT_NO_THROW(player.Play(dir_.string()));
  EXPECT_EQ(player.CurrentChunk(), nullptr);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerWaveSoundPlayerTest, PlayReturnsWhileTheSoundPlaysOn) {
  std::string fire = Sine("fire.wav", 5);
  {
    // The inner scope ends the player's life while its effect is playing. The destructor has to
    // stop the channel, as the mixer would otherwise go on reading a chunk that has been freed.
    TMixerWaveSoundPlayer player;
    player.Play(fire);
    ASSERT_NE(player.CurrentChunk(), nullptr);
    EXPECT_EQ(Mix_Playing(TMixerWaveSoundPlayer::EffectChannel), 1);
    EXPECT_EQ(Mix_GetChunk(TMixerWaveSoundPlayer::EffectChannel), player.CurrentChunk());
  }
  EXPECT_EQ(Mix_Playing(-1), 0) << "the player must not leave a freed sound playing";
}

TEST_F(MixerWaveSoundPlayerTest, NewSoundReplacesThePlayingOne) {
  std::string fire = Sine("fire.wav", 5, 440);
  std::string boom = Sine("boom.wav", 5, 220);
  TMixerWaveSoundPlayer player;

  player.Play(fire);
  const Mix_Chunk* fireChunk = player.CurrentChunk();
  player.Play(boom);
  const Mix_Chunk* boomChunk = player.CurrentChunk();
  ASSERT_NE(boomChunk, nullptr);
  EXPECT_NE(boomChunk, fireChunk);
  EXPECT_EQ(Mix_GetChunk(TMixerWaveSoundPlayer::EffectChannel), boomChunk);
  // Channel -1 counts all playing channels, so 1 shows that the first effect was cut off rather
  // than mixed with the second.
  EXPECT_EQ(Mix_Playing(-1), 1) << "only one effect may sound at a time";

  // A file that will not play leaves the current effect alone.
  player.Play((dir_ / "missing.wav").string());
  EXPECT_EQ(player.CurrentChunk(), boomChunk);
  EXPECT_EQ(Mix_Playing(TMixerWaveSoundPlayer::EffectChannel), 1);
}

TEST_F(MixerWaveSoundPlayerTest, DecodesEachFileOnce) {
  std::string fire = Sine("fire.wav", 1);
  std::string boom = Sine("boom.wav", 1);
  TMixerWaveSoundPlayer player;
  player.Play(fire);
  const Mix_Chunk* fireChunk = player.CurrentChunk();

  player.Play(boom);
  player.Play(fire);
  // The same address means the chunk from the first Play was reused: three plays, two files, two
  // decodes.
  EXPECT_EQ(player.CurrentChunk(), fireChunk);
  EXPECT_EQ(Mix_Playing(TMixerWaveSoundPlayer::EffectChannel), 1);
  EXPECT_EQ(player.DecodedCount(), 2u);
}

// A registered file that has since gone plays as silence, though its decoded copy is kept.
TEST_F(MixerWaveSoundPlayerTest, AFileThatHasGoneIsSilent) {
  std::string fire = Sine("fire.wav", 1);
  TMixerWaveSoundPlayer player;
  player.Play(fire);
  ASSERT_NE(player.CurrentChunk(), nullptr);
  // Without this halt the one-second effect from the first Play could still be sounding and spoil
  // the count below.
  Mix_HaltChannel(-1);
  fs::remove(fire);
  player.Play(fire);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerWaveSoundPlayerTest, PreloadDecodesNowAndLetsGoOfTheRest) {
  std::string fire = Sine("fire.wav", 1);
  std::string boom = Sine("boom.wav", 1);
  TMixerWaveSoundPlayer player;
  EXPECT_TRUE(player.Preload({fire, boom}).empty());
  EXPECT_EQ(player.DecodedCount(), 2u) << "decoded before any shot";
  EXPECT_EQ(Mix_Playing(-1), 0);

  player.Play(fire);
  const Mix_Chunk* fireChunk = player.CurrentChunk();
  ASSERT_NE(fireChunk, nullptr);
  // The new set replaces the old one: boom is dropped and the count goes from 2 to 1, while fire,
  // in both sets, keeps its decoded chunk.
  EXPECT_TRUE(player.Preload({fire}).empty());
  EXPECT_EQ(player.DecodedCount(), 1u) << "the next level's set replaces the last one's";
  player.Play(fire);
  EXPECT_EQ(player.CurrentChunk(), fireChunk) << "a sound both levels use is not decoded again";
}

TEST_F(MixerWaveSoundPlayerTest, PreloadRefusesWhatCannotBeAnEffect) {
  std::string fire = Sine("fire.wav", 1);
  std::string long_ = Sine("long.wav", MaxEffectSeconds + 1);
  std::string garbage = Garbage("garbage.wav");
  TMixerWaveSoundPlayer player;
  // Preload returns the refused paths in the order given, and they do not stop the good one from
  // being decoded. Play then keeps the refused file silent too.
  EXPECT_EQ(player.Preload({fire, long_, garbage}), (std::vector<std::string>{long_, garbage}));
  EXPECT_EQ(player.DecodedCount(), 1u);
  player.Play(long_);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

// Overwrites bytes of a file in place (a header field, say).
void PatchBytes(const fs::path& p, std::streamoff at, std::initializer_list<unsigned char> bytes) {
  // Opening for both reading and writing keeps the content; out alone would truncate the file. The
  // file must already exist.
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  for (unsigned char b : bytes) f.put(static_cast<char>(b));
}

// write creates the file at the given path, and verdict is the exact text CheckEffectFile should
// return; an empty one means the file is accepted.
struct EffectFileCase {
  const char* label;
  std::function<void(const fs::path&)> write;
  std::string verdict;
};
void PrintTo(const EffectFileCase& c, std::ostream* os) {
  *os << c.label;
}

class EffectFiles : public MixerTest, public ::testing::WithParamInterface<EffectFileCase> {};

// Judged from the size and the header alone, so a huge file costs nothing to refuse.
TEST_P(EffectFiles, AreJudgedBeforeDecoding) {
  const fs::path path = dir_ / "effect.wav";
  GetParam().write(path);
  EXPECT_EQ(CheckEffectFile(path.string()), GetParam().verdict);
}

// The limit itself is allowed: a file of exactly MaxEffectSeconds passes and half a second more is
// refused. The labels become test names through the last argument, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Limits, EffectFiles,
    ::testing::Values(EffectFileCase{"ShortSine", [](const fs::path& p) { WriteSineWav(p, 1, 440); }, ""},
                      EffectFileCase{"ThirtySeconds",
                                     [](const fs::path& p) { WriteSineWav(p, MaxEffectSeconds, 440); }, ""},
                      EffectFileCase{"LongerThanThirtySeconds",
                                     [](const fs::path& p) { WriteSineWav(p, MaxEffectSeconds + 0.5, 440); },
                                     "it lasts longer than 30 seconds"},
                      EffectFileCase{"SixtyMegabytes",
                                     [](const fs::path& p) {
                                       WriteSineWav(p, 0.1, 440);
                                       // Growing the file leaves the header's claim of 0.1 seconds
                                       // untouched, so the verdict has to come from the size. 60u
                                       // << 20 is 62914560 bytes.
                                       fs::resize_file(p, 60u << 20);
                                     },
                                     "it is larger than 16 MB"},
                      // The length follows from the samples' shape, not from the byte rate a header claims.
                      EffectFileCase{"LongerThanItsClaimedByteRateSays",
                                     [](const fs::path& p) {
                                       WriteSineWav(p, MaxEffectSeconds + 5, 440);
                                       // The bytes read as 0x7FFFFFFF, over two billion bytes per
                                       // second. By that rate the whole piece would seem to last
                                       // under a millisecond; sample rate, channels and sample
                                       // width still give the true length.
                                       PatchBytes(p, 28, {0xFF, 0xFF, 0xFF, 0x7F});
                                     },
                                     "it lasts longer than 30 seconds"},
                      // The decoder would size its buffer by the claim.
                      EffectFileCase{"DataClaimedBeyondTheFile",
                                     [](const fs::path& p) {
                                       WriteSineWav(p, 1, 440);
                                       // The data size becomes 0xF0000000, or 3.75 GiB, while the
                                       // file holds 44100 bytes of samples.
                                       PatchBytes(p, 40, {0x00, 0x00, 0x00, 0xF0});
                                     },
                                     "it is damaged"},
                      // A compressed format can decode to many times its size.
                      EffectFileCase{"CompressedSamples",
                                     [](const fs::path& p) {
                                       WriteSineWav(p, 1, 440);
                                       PatchBytes(p, 20, {0x02, 0x00});
                                     },
                                     "its kind of sound is not supported"},
                      EffectFileCase{"JustTheWordRiff",
                                     [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "RIFF"; },
                                     "it is not a wave file"},
                      EffectFileCase{"AFolder", [](const fs::path& p) { fs::create_directories(p); },
                                     "it is not a regular file"}),
    [](const auto& info) { return std::string(info.param.label); });

// Silent MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz: 417 bytes and 1152 samples each.
std::string SilentMp3Frames(int count) {
  // The explicit length keeps the final zero byte, at which a plain literal would end. At 128
  // kbit/s and 44.1 kHz a frame is 144 * 128000 / 44100 = 417.96 bytes, rounded down to 417
  // without padding.
  std::string frame("\xFF\xFB\x90\x00", 4);
  frame.resize(417, '\0');
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

std::string Id3v2Tag() {
  // The last four header bytes hold the tag's size without the header, here 0x20, which matches
  // the 32 zero bytes that follow. The whole tag is 42 bytes.
  return std::string("ID3\x03\x00\x00\x00\x00\x00\x20", 10) + std::string(32, '\0');
}

std::string NoiseBytes(int count) {
  std::mt19937 random(11);
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(random() & 0xFF);
  return out;
}

std::string WavBytes(double seconds) {
  const fs::path scratch = fs::temp_directory_path() / ("qi_wav_" + std::to_string(std::random_device{}()));
  WriteSineWav(scratch, seconds, 440);
  std::ifstream in(scratch, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Closed before removal, because some systems refuse to delete an open file.
  in.close();
  fs::remove(scratch);
  return bytes;
}

struct Mp3FileCase {
  const char* label;
  std::function<std::string()> bytes;
  std::string verdict;  // empty: fit to play
};
void PrintTo(const Mp3FileCase& c, std::ostream* os) {
  *os << c.label;
}

class Mp3Files : public MixerTest, public ::testing::WithParamInterface<Mp3FileCase> {};

// The decoder writes its opinion of a damaged stream to the terminal itself, every time the piece
// plays; such a file is refused before it gets there, with a reason a player can read. What it is
// quiet about (tags, a last frame cut short) stays playable.
TEST_P(Mp3Files, AreCheckedBeforeTheDecoderSeesThem) {
  const fs::path path = dir_ / "music.mp3";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is checked.
  std::ofstream(path, std::ios::binary) << GetParam().bytes();
  EXPECT_EQ(CheckMp3File(path.string()), GetParam().verdict);

  TMixerMediaPlayer player;
  std::string error;
  ::testing::internal::CaptureStderr();
  // Catching the expected error here lets the stderr capture be ended below in both outcomes.
  try {
    player.SetFileName(path.string());
    player.Play();
    // Gives the mixer's own thread time to decode, so that a complaint from the decoder would fall
    // inside the capture.
    SDL_Delay(150);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the decoder had nothing to say";
  if (GetParam().verdict.empty()) {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(player.HasMedia());
    EXPECT_GT(player.Duration(), 0);
  } else {
    EXPECT_EQ(error, "Cannot open media file '" + path.string() + "': " + GetParam().verdict);
    EXPECT_FALSE(player.HasMedia());
  }
}

// The times in the verdicts count the intact frames before the damage. A frame lasts 1152 / 44100
// s, about 26 ms, so 50 frames give 1.3 seconds and 100 give 2.6. Tags are accepted at the start,
// at the end and between frames, and so is a last frame of 200 out of 417 bytes, but stray text or
// zeros after the last frame count as damage. The ID3v1 tag is 3 + 125 = 128 bytes, the APE one 8
// + 24 = 32.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Mp3Files,
    ::testing::Values(
        Mp3FileCase{"Frames", [] { return SilentMp3Frames(100); }, ""},
        Mp3FileCase{"Id3v2TagFirst", [] { return Id3v2Tag() + SilentMp3Frames(100); }, ""},
        Mp3FileCase{"Id3v1TagLast", [] { return SilentMp3Frames(100) + "TAG" + std::string(125, ' '); }, ""},
        Mp3FileCase{"ApeTagLast",
                    [] { return SilentMp3Frames(100) + "APETAGEX" + std::string(24, '\0'); }, ""},
        Mp3FileCase{"TagBetweenPieces", [] { return SilentMp3Frames(50) + Id3v2Tag() + SilentMp3Frames(50); },
                    ""},
        Mp3FileCase{"LastFrameCutShort", [] { return SilentMp3Frames(100) + SilentMp3Frames(1).substr(0, 200); },
                    ""},
        Mp3FileCase{"AWavRenamed", [] { return WavBytes(1); }, "it holds no MP3 sound (it looks like a WAV file)"},
        Mp3FileCase{"AText", [] { return std::string("this is not what the name says\n"); },
                    "it holds no MP3 sound (it looks like text)"},
        Mp3FileCase{"Noise", [] { return NoiseBytes(5000); }, "it holds no MP3 sound"},
        Mp3FileCase{"Empty", [] { return std::string(); }, "it holds no MP3 sound"},
        Mp3FileCase{"OnlyATag", [] { return Id3v2Tag(); }, "it holds no MP3 sound"},
        Mp3FileCase{"NoiseInTheMiddle",
                    [] { return SilentMp3Frames(50) + NoiseBytes(3000) + SilentMp3Frames(50); },
                    "its MP3 sound is damaged after 1.3 seconds"},
        Mp3FileCase{"JunkAtTheEnd", [] { return SilentMp3Frames(100) + "hello world junk at the end"; },
                    "its MP3 sound is damaged after 2.6 seconds"},
        Mp3FileCase{"ZerosAtTheEnd", [] { return SilentMp3Frames(100) + std::string(1000, '\0'); },
                    "its MP3 sound is damaged after 2.6 seconds"}),
    [](const auto& info) { return std::string(info.param.label); });

// The name ends like a music file, so the check has to look at what the path is, not at its
// extension.
TEST_F(MixerTest, AFolderNamedMp3IsNoMusic) {
  fs::create_directories(dir_ / "music.mp3");
  EXPECT_EQ(CheckMp3File((dir_ / "music.mp3").string()), "it is not a regular file");
}

using MixerMediaPlayerTest = MixerTest;

// MediaTimeScale is the number of time units in a second, so this is one millisecond, which the
// tests use as their tolerance.
constexpr TMediaTime kMillisecond = MediaTimeScale / 1000;

// The same contract for the real player and for the fake other tests rely on.
template <class TPlayer>
class MediaPlayerContract : public MixerTest {
 protected:
  // Built before SetUp opens the device and destroyed after TearDown has halted the sound, so both
  // players must cope with that order.
  TPlayer player_;
};

using MediaPlayers = ::testing::Types<TMixerMediaPlayer, FakeMediaPlayer>;
class MediaPlayerNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeMediaPlayer> ? "Fake" : "Mixer";
  }
};
TYPED_TEST_SUITE(MediaPlayerContract, MediaPlayers, MediaPlayerNames);

TYPED_TEST(MediaPlayerContract, WithoutMediaEverythingReadsNeutral) {
  // The interface reference limits the test to calls both players share; this-> is needed because
  // the base class depends on the type parameter.
  IMediaPlayer& player = this->player_;
  // Setters without media are dropped, not remembered: the volume still reads 1 afterwards.
  player.SetVolume(0.3f);
  player.SetCurrentTime(MediaTimeScale);
  player.Play();
  EXPECT_FALSE(player.HasMedia());
  EXPECT_EQ(player.FileName(), "");
  EXPECT_EQ(player.Volume(), 1.0f);
  EXPECT_EQ(player.CurrentTime(), 0);
  EXPECT_EQ(player.Duration(), 0);
  EXPECT_EQ(player.State(), TMediaState::Stopped);
}

TYPED_TEST(MediaPlayerContract, MissingFileThrowsAndDropsTheOldMedia) {
  IMediaPlayer& player = this->player_;
  std::string music = this->Sine("music.wav", 5);
  player.SetFileName(music);
  ASSERT_TRUE(player.HasMedia());
  EXPECT_EQ(player.FileName(), music);
  EXPECT_GT(player.Duration(), 0);
  player.SetVolume(0.5f);
  player.Play();

  std::string missing = (this->dir_ / "missing.mp3").string();
  try {
    player.SetFileName(missing);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(missing));
  }
  EXPECT_FALSE(player.HasMedia());
  EXPECT_EQ(player.FileName(), "");
  EXPECT_EQ(player.Duration(), 0);
  EXPECT_EQ(player.Volume(), 1.0f);
  EXPECT_EQ(player.State(), TMediaState::Stopped);
}

TYPED_TEST(MediaPlayerContract, VolumeIsClampedAndNewMediaStartsAtFull) {
  IMediaPlayer& player = this->player_;
  player.SetFileName(this->Sine("music.wav", 1));
  player.SetVolume(0.25f);
  EXPECT_EQ(player.Volume(), 0.25f);
  player.SetVolume(7.0f);
  EXPECT_EQ(player.Volume(), 1.0f);
  player.SetVolume(-1.0f);
  EXPECT_EQ(player.Volume(), 0.0f);

  // The volume is 0 here, so a reading of 1 can only come from loading the new file.
  player.SetFileName(this->Sine("other.wav", 1));
  EXPECT_EQ(player.Volume(), 1.0f);
  player.SetVolume(0.5f);
  player.SetFileName("");
  EXPECT_FALSE(player.HasMedia());
  EXPECT_EQ(player.Volume(), 1.0f);
}

TYPED_TEST(MediaPlayerContract, StopPausesAndPlayContinues) {
  IMediaPlayer& player = this->player_;
  player.SetFileName(this->Sine("music.wav", 5));
  EXPECT_EQ(player.CurrentTime(), 0);
  EXPECT_EQ(player.State(), TMediaState::Stopped);
  player.Play();
  EXPECT_EQ(player.State(), TMediaState::Playing);
  player.SetCurrentTime(1 * MediaTimeScale);

  player.Stop();
  EXPECT_EQ(player.State(), TMediaState::Stopped);
  // Only a lower bound is checked around playback, since the position may move on between calls;
  // the millisecond allows for rounding.
  EXPECT_GE(player.CurrentTime(), 1 * MediaTimeScale - kMillisecond);
  player.Play();
  EXPECT_EQ(player.State(), TMediaState::Playing);
  EXPECT_GE(player.CurrentTime(), 1 * MediaTimeScale - kMillisecond) << "Play after Stop must not rewind";

  player.Stop();
  player.SetCurrentTime(3 * MediaTimeScale);
  // The player is stopped, so the position stands still and can be checked from both sides.
  EXPECT_NEAR(static_cast<double>(player.CurrentTime()), 3.0 * MediaTimeScale, kMillisecond);
  player.Play();
  EXPECT_GE(player.CurrentTime(), 3 * MediaTimeScale - kMillisecond);

  // Positions outside the piece are pulled back into it. The piece is still playing, so after a
  // seek before the start the test asks only for less than a second.
  player.SetCurrentTime(-5);
  EXPECT_LT(player.CurrentTime(), MediaTimeScale);
  player.SetCurrentTime(player.Duration() + 99 * MediaTimeScale);
  EXPECT_LE(player.CurrentTime(), player.Duration());
}

TEST_F(MixerMediaPlayerTest, UndecodableFileThrowsLikeAMissingOne) {
  TMixerMediaPlayer player;
  player.SetFileName(Sine("music.wav", 1));
  std::string garbage = Garbage("garbage.mp3");
  try {
    player.SetFileName(garbage);
    ADD_FAILURE() << "no error for an undecodable file";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(garbage));
  }
  EXPECT_FALSE(player.HasMedia());
  EXPECT_EQ(player.Duration(), 0);
}

TEST_F(MixerMediaPlayerTest, DurationMatchesTheFile) {
  TMixerMediaPlayer player;
  std::string music = Sine("music.wav", 2.5);
  player.SetFileName(music);
  EXPECT_TRUE(player.HasMedia());
  EXPECT_EQ(player.FileName(), music);
  EXPECT_NEAR(static_cast<double>(player.Duration()), 2.5 * MediaTimeScale, kMillisecond);
  EXPECT_EQ(player.CurrentTime(), 0);
  EXPECT_EQ(player.State(), TMediaState::Stopped);

  // The length is read once per file: another file has its own.
  player.SetFileName(Sine("shorter.wav", 1.25));
  // 1.25 * 22050 is 27562.5 samples, cut to 27562. The missing half sample is about 23
  // microseconds, well within the tolerance.
  EXPECT_NEAR(static_cast<double>(player.Duration()), 1.25 * MediaTimeScale, kMillisecond);

  player.SetFileName("");
  EXPECT_FALSE(player.HasMedia());
  EXPECT_EQ(player.Duration(), 0);
}

TEST_F(MixerMediaPlayerTest, VolumeReachesTheMixer) {
  TMixerMediaPlayer player;
  player.SetFileName(Sine("music.wav", 5));
  player.SetVolume(0.25f);
  player.Play();
  // An argument of -1 reads the mixer's music volume without changing it. A volume of 0.25 maps to
  // a quarter of MIX_MAX_VOLUME, and 7 is clamped to the full value.
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 4);
  player.SetVolume(7.0f);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
}

TEST_F(MixerMediaPlayerTest, EndedPieceCanBeRewoundAndReplayed) {
  TMixerMediaPlayer player;
  player.SetFileName(Sine("short.wav", 0.2));
  player.Play();
  // Waits for the piece to end; the deadline only guards against a hang.
  for (int waited = 0; player.State() == TMediaState::Playing && waited < 10000; waited += 10) SDL_Delay(10);
  ASSERT_EQ(player.State(), TMediaState::Stopped);
  // An ended piece keeps its position at the end instead of falling back to zero, so the rewind
  // below has something to change.
  EXPECT_NEAR(static_cast<double>(player.CurrentTime()), static_cast<double>(player.Duration()),
              10 * kMillisecond);

  player.SetCurrentTime(0);
  EXPECT_EQ(player.CurrentTime(), 0);
  player.Play();
  EXPECT_EQ(player.State(), TMediaState::Playing);
  EXPECT_LT(player.CurrentTime(), player.Duration());
}

// Forces the device to fail by naming a driver that does not exist.
class NoAudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    savedDriver_ = driver ? driver : "";
    // An open device would keep its driver, so it is closed before the name changes; the next Open
    // then has to start up with the missing driver.
    TAudioDevice::Close();
    SDL_setenv("SDL_AUDIODRIVER", "qi_no_such_driver", 1);
    file_ = fs::temp_directory_path() / ("qi_noaudio_" + std::to_string(std::random_device{}()) + ".wav");
    WriteSineWav(file_, 0.5, 440);
  }
  void TearDown() override {
    // If no driver was set before, dummy takes its place, so later suites in the same process do
    // not inherit the missing one.
    SDL_setenv("SDL_AUDIODRIVER", savedDriver_.empty() ? "dummy" : savedDriver_.c_str(), 1);
    TAudioDevice::Close();
    std::error_code ec;
    fs::remove(file_, ec);
  }
  std::string savedDriver_;
  fs::path file_;
};

TEST_F(NoAudioDeviceTest, PlayersStaySilentAndConsistent) {
  ASSERT_FALSE(TAudioDevice::Open());
  EXPECT_FALSE(TAudioDevice::Error().empty());

  TMixerWaveSoundPlayer effects;
  EXPECT_NO_THROW(effects.Play(file_.string()));
  EXPECT_EQ(effects.CurrentChunk(), nullptr);

  TMixerMediaPlayer music;
  // A missing file is an error even without a device, while the existing file below is accepted
  // with a length of 0.
  EXPECT_THROW(music.SetFileName((file_.parent_path() / "qi_missing_music.mp3").string()),
               std::runtime_error);
  EXPECT_FALSE(music.HasMedia());
  music.SetFileName(file_.string());
  EXPECT_TRUE(music.HasMedia());
  EXPECT_EQ(music.Duration(), 0);
  // Nothing can sound here, yet state and volume follow the calls, so a caller needs no special
  // case for a machine without audio.
  music.Play();
  EXPECT_EQ(music.State(), TMediaState::Playing);
  music.SetVolume(0.5f);
  EXPECT_EQ(music.Volume(), 0.5f);
  music.Stop();
  EXPECT_EQ(music.State(), TMediaState::Stopped);
}

}  // namespace
}  // namespace qi
