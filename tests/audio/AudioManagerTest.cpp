/*
 * Checks the sound list of TAudioManager: adding, finding by index or name, deleting, and the
 * errors that come out. Each test gets a new manager wired to a FakeWaveSoundPlayer, whose Played
 * list shows which paths it was asked to play, so no sound device or real file is needed. Lookups
 * that find nothing show up as an unchanged Played or SoundsCount. The OnPlay hook makes the fake
 * throw, which shows how errors travel from the player through the manager to the caller.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "platform/Exception.h"
#include "support/FakeAudio.h"

namespace qi {
namespace {

using Paths = std::vector<std::string>;

// Only Exception is turned into text; another type escapes and fails the calling test. The marker
// returned when nothing is thrown differs from the expected messages, so a missing error cannot
// pass.
template <class TAction>
std::string GeneralErrorOf(TAction action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

class AudioManagerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so player_ has to stay above manager_, which is
  // constructed from it.
  FakeWaveSoundPlayer player_;
  TAudioManager manager_{player_};
};

TEST_F(AudioManagerTest, EmptyListIgnoresPlayAndDelete) {
  EXPECT_NO_THROW(manager_.PlaySound(0));
  EXPECT_NO_THROW(manager_.PlaySound(7));
  EXPECT_NO_THROW(manager_.PlaySound("fire"));
  EXPECT_NO_THROW(manager_.DeleteSound(0));
  EXPECT_NO_THROW(manager_.DeleteSound("fire"));
  EXPECT_TRUE(player_.Played.empty());
  EXPECT_EQ(manager_.SoundsCount(), 0);
}

struct NameCase {
  const char* Label;
  std::string Path;
  std::string Name;
  std::string NameExt;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.Label;
}

class AudioManagerNames : public AudioManagerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AudioManagerNames, SplitsFolderAndLastExtension) {
  const NameCase& c = GetParam();
  // Fills index 0, so the expected result of 1 shows that AddSound returns the new position and
  // not a constant zero.
  manager_.AddSound("first.wav");
  ASSERT_EQ(manager_.AddSound(c.Path), 1);
  const TSoundRec& rec = *manager_.SoundsList().at(1);
  EXPECT_EQ(rec.SFilename, c.Path);
  EXPECT_EQ(rec.SName, c.Name);
  EXPECT_EQ(rec.SNameExt, c.NameExt);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AudioManagerNames,
    ::testing::Values(NameCase{"UnixPath", "/home/p/Levels/1/Audio/fire.wav", "fire", "fire.wav"},
                      NameCase{"WindowsPath", "C:\\Game\\Levels\\1\\Audio\\fire.wav", "fire", "fire.wav"},
                      NameCase{"MixedSeparators", "Levels\\2/Audio\\alien.wav", "alien", "alien.wav"},
                      NameCase{"TwoDots", "boom.big.wav", "boom.big", "boom.big.wav"},
                      NameCase{"DotInFolderOnly", "folder.d/noext", "noext", "noext"},
                      NameCase{"OnlyExtension", "Audio/.wav", "", ".wav"},
                      NameCase{"NoFileName", "Audio/", "", ""},
                      NameCase{"FileNotLookedAt", "does/not/exist.ogg", "exist", "exist.ogg"}));

TEST_F(AudioManagerTest, PlaysByIndexAndByNameIgnoringAsciiCase) {
  manager_.AddSound("Levels/1/Audio/fire.wav");
  manager_.AddSound("Levels/1/Audio/Explosion.wav");

  manager_.PlaySound(1);
  manager_.PlaySound("FIRE");
  manager_.PlaySound("explosion");
  // With two sounds the valid indexes are 0 and 1, so 2 is ignored. The three names after it also
  // miss: a match needs the whole name without extension, not a prefix or a trailing blank.
  manager_.PlaySound(2);
  manager_.PlaySound("fire.wav");
  manager_.PlaySound("fir");
  manager_.PlaySound("fire ");
  EXPECT_EQ(player_.Played, (Paths{"Levels/1/Audio/Explosion.wav", "Levels/1/Audio/fire.wav",
                                   "Levels/1/Audio/Explosion.wav"}));
}

TEST_F(AudioManagerTest, OnlyAsciiLettersFoldCase) {
  manager_.AddSound("a/\xC3\x89t\xC3\xA9.wav");  // "Été" in UTF-8
  manager_.AddSound("a/\xC9.wav");               // "É" in Latin-1
  manager_.AddSound("a/[.wav");

  manager_.PlaySound("\xC3\xA9T\xC3\xA9");  // "éTé": É and é differ in their second byte
  // 0xC9 and 0xE9 differ by 0x20, just like an ASCII case pair, yet must stay distinct.
  manager_.PlaySound("\xE9");               // Latin-1 "é"
  manager_.PlaySound("{");                  // '[' | 0x20, which a bitwise fold would match
  EXPECT_TRUE(player_.Played.empty());

  manager_.PlaySound("\xC3\x89T\xC3\xA9");
  manager_.PlaySound("\xC9");
  EXPECT_EQ(player_.Played, (Paths{"a/\xC3\x89t\xC3\xA9.wav", "a/\xC9.wav"}));
}

TEST_F(AudioManagerTest, DeleteByNameRemovesOnlyTheFirstMatch) {
  manager_.AddSound("x/fire.wav");
  manager_.AddSound("y/FIRE.wav");
  manager_.AddSound("x/fire.wav");
  // The first and third sounds share a path, so only the record addresses can show which one was
  // removed.
  const TSoundRec* second = manager_.SoundsList()[1].get();
  const TSoundRec* third = manager_.SoundsList()[2].get();

  manager_.DeleteSound("Fire");
  ASSERT_EQ(manager_.SoundsCount(), 2);
  EXPECT_EQ(manager_.SoundsList()[0].get(), second);
  EXPECT_EQ(manager_.SoundsList()[1].get(), third);

  manager_.DeleteSound("nothing");
  EXPECT_EQ(manager_.SoundsCount(), 2);
}

TEST_F(AudioManagerTest, DeleteByIndexMovesLaterSoundsDown) {
  manager_.AddSound("a.wav");
  manager_.AddSound("b.wav");
  manager_.AddSound("c.wav");

  // An index equal to the count is past the end and ignored.
  manager_.DeleteSound(3);
  EXPECT_EQ(manager_.SoundsCount(), 3);
  manager_.DeleteSound(0);
  ASSERT_EQ(manager_.SoundsCount(), 2);

  manager_.PlaySound(0);
  manager_.PlaySound(1);
  // Two sounds remain, so index 2 and the name "a" both find nothing.
  manager_.PlaySound(2);
  manager_.PlaySound("a");
  EXPECT_EQ(player_.Played, (Paths{"b.wav", "c.wav"}));
}

TEST_F(AudioManagerTest, NegativeIndexRaisesTheRangeErrorWithTheOperationName) {
  manager_.AddSound("a.wav");
  // Too large an index is ignored, but a negative one raises. The prefix depends on the overload:
  // playing by index reports Unknown Name, deleting by index its own method name.
  EXPECT_EQ(GeneralErrorOf([&] { manager_.PlaySound(-1); }), "[Unknown Name] : Argument out of range");
  EXPECT_EQ(GeneralErrorOf([&] { manager_.DeleteSound(-1); }),
            "[TAudioManager.DeleteSound] : Argument out of range");
  EXPECT_EQ(manager_.SoundsCount(), 1);
  EXPECT_TRUE(player_.Played.empty());
}

TEST_F(AudioManagerTest, GeneralErrorsFromThePlayerGetThePrefix) {
  manager_.AddSound("a/fire.wav");
  player_.OnPlay = [](const std::string&) { throw Exception("device lost"); };
  EXPECT_EQ(GeneralErrorOf([&] { manager_.PlaySound(0); }), "[Unknown Name] : device lost");
  EXPECT_EQ(GeneralErrorOf([&] { manager_.PlaySound("fire"); }), "[TAudioManager.PlaySound] : device lost");
}

TEST_F(AudioManagerTest, OtherErrorKindsPassThroughUnchanged) {
  manager_.AddSound("a/fire.wav");
  player_.OnPlay = [](const std::string&) { throw std::runtime_error("not ours"); };
  // One pass for each PlaySound overload, by index and by name.
  for (int byName = 0; byName < 2; ++byName) {
    try {
      byName ? manager_.PlaySound("fire") : manager_.PlaySound(0);
      ADD_FAILURE() << "nothing thrown";
    } catch (const Exception& e) {
      ADD_FAILURE() << "rewrapped as a general error: " << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "not ours");
    }
  }
}

}  // namespace
}  // namespace qi
