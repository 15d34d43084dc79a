/*
 * Drives TMemIniFile against real files in a temporary folder and compares the exact bytes it
 * leaves there. A typical test writes a file, calls Load, reads or writes flags in memory, calls
 * UpdateFile and then checks the file's bytes, the folder listing or a second object that loads
 * the result. Writes change only the object, so nothing reaches the disk before UpdateFile. The
 * tests of failure check that Load reports Unreadable or UpdateFile throws, and that what stood at
 * the path is still there. Cases that depend on permission bits run inside RunUnprivileged,
 * because root passes such checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/IniFile.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace qi {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::string_literals;
using test::ReadBytes;
using test::HandToUnprivileged;
using test::RunUnprivileged;

// The spelling used for lookups and for a section that has to be added. Several inputs spell it
// differently, such as "[ settings ]" or "[SETTINGS]", and must still be found under this name.
const std::string kSection = "Settings";

// A fresh folder per test, removed afterwards even when permissions were changed.
class IniFileTest : public ::testing::Test {
 public:
  // Must run before dir_ is used. The random number keeps apart processes that run at the same
  // time, the counter keeps apart tests within one process, and the test name helps a reader who
  // finds the folder.
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qi_ini_") + std::to_string(std::random_device{}()) + "_" +
                       std::to_string(counter++) + "_" + info->name();
    // The name of a parameterized test contains a slash, as in
    // "ReadsFlagsAndWritesExpectedText/NoFile", which would otherwise make a nested folder instead
    // of one flat name.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / name;
    fs::create_directories(dir_);
  }
  // Removing an entry needs write permission on the folder that holds it, which some tests take
  // away. Owner rights are therefore added back to the entries and to dir_ before remove_all.
  // Errors go into ec and are ignored, so a failed permission change does not stop the removal
  // from being tried.
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Binary mode keeps "\r\n", lone "\r" and NUL bytes as given. The stream closes on return, so a
  // Load that follows sees all the bytes. It is static so that the case tables can call it without
  // a fixture object.
  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // Gives bare names, without descending into subfolders. Comparing the result with a set of one
  // name shows both that the file exists and that no temporary file was left beside it.
  static std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// What the game does at start and on change: read the three flags, write them back, save.
struct TFlags {
  // The cases fill this struct by position, so the order of the members matters: {false, true,
  // true} means music off, sound on, full screen on.
  bool Music;
  bool Sound;
  bool FullScreen;
  bool operator==(const TFlags&) const = default;
};

// The defaults are true, true, false. An absent, unreadable or unparsable file therefore gives
// {true, true, false}, the value many tests use to show that nothing was taken from the file.
TFlags ReadFlags(const TMemIniFile& ini) {
  return {ini.ReadBool(kSection, "MusicEnabled", true), ini.ReadBool(kSection, "SoundEnabled", true),
          ini.ReadBool(kSection, "FullScreenEnabled", false)};
}

// The order of these writes is the order in which absent keys are added. A file that has only
// MusicEnabled gets SoundEnabled and then FullScreenEnabled, and the expected texts rely on that.
void WriteFlags(TMemIniFile& ini, const TFlags& flags) {
  ini.WriteBool(kSection, "MusicEnabled", flags.Music);
  ini.WriteBool(kSection, "SoundEnabled", flags.Sound);
  ini.WriteBool(kSection, "FullScreenEnabled", flags.FullScreen);
}

// The text of a Settings section written from nothing: "\r\n" line ends and a blank line after the
// last key. SettingsOut(1, 1, 0) is what the defaults produce when there was no file.
std::string SettingsOut(int music, int sound, int full) {
  return "[Settings]\r\nMusicEnabled=" + std::to_string(music) + "\r\nSoundEnabled=" + std::to_string(sound) +
         "\r\nFullScreenEnabled=" + std::to_string(full) + "\r\n\r\n";
}

// A byte-order mark and the text in UTF-16, little- or big-endian.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  // The mark is encoded like the rest of the text, so it comes out as FF FE for little-endian and
  // FE FF for big-endian. Units are copied one by one without checking pairs, which lets a case
  // pass in a lone surrogate on purpose.
  for (char16_t unit : u"\uFEFF"s + std::u16string(text)) {
    // For '[' (0x005B) low is 5B and high is 00, so little-endian appends 5B 00 and big-endian 00
    // 5B.
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct RoundTripCase {
  const char* Name;
  std::optional<std::string> In;  // nullopt: no file
  // What must be read after Load. The same flags are then written back, so the save has to keep
  // lines whose value text already matches.
  TFlags Flags;
  // The complete expected file, byte for byte, including line ends and any byte-order mark.
  std::string Out;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the contents of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.Name;
}

class IniRoundTrip : public IniFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Writing back the flags just read still changes a file whose value text differs from "0" or "1".
// "MusicEnabled=0x0" reads as false and is saved as "MusicEnabled=0", while " MusicEnabled = 0 "
// already holds "0" and keeps its spaces. "SoundEnabled=yes" is no number, so the default true is
// read and "1" is saved.
TEST_P(IniRoundTrip, ReadsFlagsAndWritesExpectedText) {
  const RoundTripCase& c = GetParam();
  fs::path path = dir_ / "QuorpleInvader.ini";
  if (c.In) WriteFile(path, *c.In);

  TMemIniFile ini(path);
  // An absent file has its own status, distinct from Unreadable, since a first start without
  // settings is no error.
  EXPECT_EQ(ini.Load(), c.In ? TIniLoadStatus::Loaded : TIniLoadStatus::Missing);
  TFlags flags = ReadFlags(ini);
  EXPECT_EQ(flags, c.Flags);
  WriteFlags(ini, flags);
  ini.UpdateFile();

  EXPECT_EQ(ReadBytes(path), c.Out);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

// Every line of the file stays as it was; only values that differ are rewritten, and keys the
// file lacks are added after the last key of their section.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRoundTrip,
    ::testing::Values(
        RoundTripCase{"NoFile", std::nullopt, {true, true, false}, SettingsOut(1, 1, 0)},
        RoundTripCase{"ZeroAndOne",
                      "[Settings]\nMusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=1\n",
                      {false, true, true},
                      "[Settings]\nMusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=1\n"},
        RoundTripCase{
            "SpacesAndCrLf",
            "  [ Settings ]  \r\n MusicEnabled = 0 \r\nSoundEnabled\t=\t0\r\n",
            {false, false, false},
            "  [ Settings ]  \r\n MusicEnabled = 0 \r\nSoundEnabled\t=\t0\r\nFullScreenEnabled=0\r\n"},
        RoundTripCase{"NotANumberGivesDefault",
                      "[Settings]\nMusicEnabled=\nSoundEnabled=yes\nFullScreenEnabled=12abc\n",
                      {true, true, false},
                      "[Settings]\nMusicEnabled=1\nSoundEnabled=1\nFullScreenEnabled=0\n"},
        RoundTripCase{"HexZeroX",
                      "[Settings]\nMusicEnabled=0x0\nFullScreenEnabled=0x10\n",
                      {false, true, true},
                      "[Settings]\nMusicEnabled=0\nFullScreenEnabled=1\nSoundEnabled=1\n"},
        RoundTripCase{"HexDollar",
                      "[Settings]\nFullScreenEnabled=$1F\nMusicEnabled=$0\n",
                      {false, true, true},
                      "[Settings]\nFullScreenEnabled=1\nMusicEnabled=0\nSoundEnabled=1\n"},
        RoundTripCase{
            "CommentsOrphansAndOtherSectionsKept",
            "Orphan=1\n; a comment\n[Settings]\n;MusicEnabled=1\nMusicEnabled=0\n\n[Other]\nName = Some "
            "Value\nLoneKey\nEmpty=\n",
            {false, true, false},
            "Orphan=1\n; a comment\n[Settings]\n;MusicEnabled=1\n"
            "MusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=0\n\n"
            "[Other]\nName = Some Value\nLoneKey\nEmpty=\n"},
        RoundTripCase{
            "RepeatedSectionContinues",
            "[Settings]\nMusicEnabled=0\n[Other]\nA=1\n[ settings ]\nFullScreenEnabled=1\n",
            {false, true, true},
            "[Settings]\nMusicEnabled=0\n[Other]\nA=1\n[ settings ]\nFullScreenEnabled=1\nSoundEnabled=1\n"},
        RoundTripCase{"MixedCaseKeepsSpelling",
                      "[SETTINGS]\nmusicenabled=0\nSOUNDENABLED=0\n",
                      {false, false, false},
                      "[SETTINGS]\nmusicenabled=0\nSOUNDENABLED=0\nFullScreenEnabled=0\n"},
        RoundTripCase{"FirstOfDuplicateKeysWins",
                      "[Settings]\nMusicEnabled=0\nMusicEnabled=1\n",
                      {false, true, false},
                      "[Settings]\nMusicEnabled=0\nMusicEnabled=1\nSoundEnabled=1\nFullScreenEnabled=0\n"},
        // Editors add a UTF-8 mark; it stays, and the section after it is read.
        RoundTripCase{
            "Utf8MarkSkippedAndKept",
            "\xEF\xBB\xBF[Settings]\r\nMusicEnabled=0\r\nFullScreenEnabled=1\r\n",
            {false, true, true},
            "\xEF\xBB\xBF[Settings]\r\nMusicEnabled=0\r\nFullScreenEnabled=1\r\nSoundEnabled=1\r\n"},
        RoundTripCase{"CarriageReturnsOnly",
                      "[Settings]\rMusicEnabled=0\rSoundEnabled=0\r[Other]\rA=1\r",
                      {false, false, false},
                      "[Settings]\rMusicEnabled=0\rSoundEnabled=0\rFullScreenEnabled=0\r\n[Other]\rA=1\r"},
        RoundTripCase{"MixedLineEnds",
                      "[Settings]\r\nMusicEnabled=0\rSoundEnabled=0\nFullScreenEnabled=1\n\r",
                      {false, false, true},
                      "[Settings]\r\nMusicEnabled=0\rSoundEnabled=0\nFullScreenEnabled=1\n\r"},
        RoundTripCase{"NoEndOnTheLastLine",
                      "; mine\n[Settings]\nMusicEnabled=0",
                      {false, true, false},
                      "; mine\n[Settings]\nMusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=0\n"},
        RoundTripCase{"NewSectionAfterABlankLine",
                      "[Other]\nA=1",
                      {true, true, false},
                      "[Other]\nA=1\n\n[Settings]\nMusicEnabled=1\nSoundEnabled=1\nFullScreenEnabled=0\n\n"},
        RoundTripCase{
            "CommentAfterHeader",
            "[Other] ; note\nA=1\n[Settings]\t;x]\nMusicEnabled=0\n[a;b] ;c\nB=2\n",
            {false, true, false},
            "[Other] ; note\nA=1\n[Settings]\t;x]\nMusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=0\n"
            "[a;b] ;c\nB=2\n"},
        RoundTripCase{
            "BracketLineWithTextAfterIsAKey",
            "[Settings]\nMusicEnabled=0\n[Other] x\n[Y]=1 ; z\n",
            {false, true, false},
            "[Settings]\nMusicEnabled=0\n[Other] x\n[Y]=1 ; z\nSoundEnabled=1\nFullScreenEnabled=0\n"},
        // A UTF-16 file is read, and written back in the same form.
        RoundTripCase{"Utf16LittleEndian",
                      Utf16(u"[Settings]\r\nMusicEnabled=0\r\n[Other]\r\nName=Caf\u00e9 \u2603\r\n", false),
                      {false, true, false},
                      Utf16(u"[Settings]\r\nMusicEnabled=0\r\nSoundEnabled=1\r\nFullScreenEnabled=0\r\n"
                            u"[Other]\r\nName=Caf\u00e9 \u2603\r\n",
                            false)},
        RoundTripCase{"Utf16BigEndianWithSurrogatePair",
                      Utf16(u"[\U0001F47E]\nK=\U0001F47E\n[Settings]\nSoundEnabled=0\n", true),
                      {true, false, false},
                      Utf16(u"[\U0001F47E]\nK=\U0001F47E\n[Settings]\nSoundEnabled=0\n"
                            u"MusicEnabled=1\nFullScreenEnabled=0\n",
                            true)}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.Name); });

// A value that changes is rewritten in its own line: what stands before it stays, and the lines
// around it are untouched.
struct RewriteCase {
  // Placed inside [Settings] between fixed lines. In each case its value is something other than
  // "0", so writing false has to change it.
  const char* Line;
  // The same line after false was written.
  const char* Written;
};
void PrintTo(const RewriteCase& c, std::ostream* os) {
  *os << "line '" << c.Line << "'";
}
class IniRewrite : public IniFileTest, public ::testing::WithParamInterface<RewriteCase> {};

// Everything up to the value stays, including the key's spelling and the blanks around the equals
// sign, while blanks after the value go: "  MusicEnabled = 1  " becomes "  MusicEnabled = 0". A
// key with no equals sign gets one, so " MusicEnabled " becomes " MusicEnabled=0".
TEST_P(IniRewrite, ChangesOnlyTheValue) {
  const fs::path path = dir_ / "a.ini";
  WriteFile(path, std::string("; before\r\n[Settings]\r\n") + GetParam().Line + "\r\n; after\r\nB=2\r\n");
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  ini.WriteBool(kSection, "MusicEnabled", false);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path),
            std::string("; before\r\n[Settings]\r\n") + GetParam().Written + "\r\n; after\r\nB=2\r\n");
  // A second object proves that the rewritten line can be parsed. Its default is true, so false
  // can only have come from the file.
  TMemIniFile reread(path);
  ASSERT_EQ(reread.Load(), TIniLoadStatus::Loaded);
  EXPECT_FALSE(reread.ReadBool(kSection, "MusicEnabled", true));
}

INSTANTIATE_TEST_SUITE_P(Lines, IniRewrite,
                         ::testing::Values(RewriteCase{"MusicEnabled=1", "MusicEnabled=0"},
                                           RewriteCase{"  MusicEnabled = 1  ", "  MusicEnabled = 0"},
                                           RewriteCase{"musicenabled\t=\t$1", "musicenabled\t=\t0"},
                                           RewriteCase{"MusicEnabled=", "MusicEnabled=0"},
                                           RewriteCase{" MusicEnabled ", " MusicEnabled=0"}));

struct BoolCase {
  // The text after "K=", which may be empty.
  const char* Value;
  std::optional<bool> Expected;  // nullopt: the default
};

void PrintTo(const BoolCase& c, std::ostream* os) {
  *os << "value=" << c.Value;
}

class IniReadBool : public IniFileTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(IniReadBool, ParsesWholeNumbersOnly) {
  const BoolCase& c = GetParam();
  fs::path path = dir_ / "a.ini";
  WriteFile(path, std::string("[S]\nK=") + c.Value + "\n");
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  // Trying both defaults separates a parsed value from a fallback. "0" must give false both times,
  // whereas "12abc" must give false and then true, following the default. The lookup uses "s" and
  // "k" for [S] and K, so it also checks that case is ignored.
  for (bool fallback : {false, true}) {
    EXPECT_EQ(ini.ReadBool("s", "k", fallback), c.Expected.value_or(fallback))
        << "value '" << c.Value << "', default " << fallback;
  }
}

// Any number other than zero is true, negative ones included. Hex may start with "0x", "0X" or "$"
// and needs at least one digit. $FFFFFFFF still fits in 32 bits and is accepted; $100000000 and
// 4294967296 are both one more than that and give the default.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadBool,
    ::testing::Values(BoolCase{"0", false}, BoolCase{"1", true}, BoolCase{"-1", true}, BoolCase{"+0", false},
                      BoolCase{"007", true}, BoolCase{"0x10", true}, BoolCase{"0X0", false},
                      BoolCase{"$1F", true}, BoolCase{"$0", false}, BoolCase{"$FFFFFFFF", true},
                      BoolCase{"2147483647", true}, BoolCase{"-2147483648", true},
                      BoolCase{"yes", std::nullopt}, BoolCase{"1.5", std::nullopt},
                      BoolCase{"12abc", std::nullopt}, BoolCase{"", std::nullopt},
                      BoolCase{"-", std::nullopt}, BoolCase{"0x", std::nullopt}, BoolCase{"$", std::nullopt},
                      BoolCase{"$1G", std::nullopt}, BoolCase{"- 1", std::nullopt},
                      BoolCase{"$100000000", std::nullopt}, BoolCase{"4294967296", std::nullopt}));

// A key without a value counts as present with an empty string, so ReadString returns "" and not
// its default. ReadBool finds no number in that empty string and does use its default.
TEST_F(IniFileTest, KeyWithoutValueReadsEmptyAndBoolDefault) {
  fs::path path = dir_ / "a.ini";
  WriteFile(path, "[S]\nLone\n");
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  EXPECT_EQ(ini.ReadString("S", "Lone", "default"), "");
  EXPECT_EQ(ini.ReadString("S", "Absent", "default"), "default");
  EXPECT_TRUE(ini.ReadBool("S", "Lone", true));
  EXPECT_FALSE(ini.ReadBool("S", "Lone", false));
}

TEST_F(IniFileTest, BinaryGarbageGivesDefaultsAndAStableRewrite) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  // The fixed seed produces the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(random() & 0xFF);
  // Adds malformed headers and keys, then two NUL bytes. The s suffix makes this a std::string
  // with its full length; a plain literal would end at the first NUL.
  garbage += "\n[=]\n=\n[\n]\n[]\n\0\0"s;
  WriteFile(path, garbage);

  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  EXPECT_EQ(ReadFlags(ini), (TFlags{true, true, false}));
  WriteFlags(ini, {false, true, true});
  ini.UpdateFile();

  std::string written = ReadBytes(path);
  // None of the garbage serves as a Settings section, so a complete one must appear in the saved
  // text.
  EXPECT_THAT(written, HasSubstr(SettingsOut(0, 1, 1)));
  TMemIniFile reread(path);
  ASSERT_EQ(reread.Load(), TIniLoadStatus::Loaded);
  EXPECT_EQ(ReadFlags(reread), (TFlags{false, true, true}));
  // Loading the saved bytes and producing the text again must change nothing; otherwise the file
  // would alter with each save.
  EXPECT_EQ(reread.Text(), written);
}

// Two folder levels are absent. Load must treat that as Missing rather than Unreadable, and
// UpdateFile must create both levels before it writes.
TEST_F(IniFileTest, MissingFolderIsCreated) {
  fs::path path = dir_ / "a" / "b" / "QuorpleInvader.ini";
  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Missing);
  WriteFlags(ini, ReadFlags(ini));
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), SettingsOut(1, 1, 0));
}

// A read-only folder cannot take the temporary file; a file that is itself writable is then
// written in place, and a read-only one is left alone with the reason given.
struct ReadOnlyFolderCase {
  const char* Name;
  // The mode set on the file before the save, which must be unchanged afterwards whether or not
  // the save succeeds.
  fs::perms FilePerms;
  // True if UpdateFile must succeed by writing in place, false if it must throw and leave the
  // bytes alone.
  bool Saved;
};

void PrintTo(const ReadOnlyFolderCase& c, std::ostream* os) {
  *os << c.Name;
}

class IniReadOnlyFolder : public IniFileTest, public ::testing::WithParamInterface<ReadOnlyFolderCase> {};

// Each of the three values shrinks from six characters to one, so the new text is 15 bytes
// shorter. If the file were not cut to its new length, 15 old bytes would remain after "; tail".
TEST_P(IniReadOnlyFolder, WritesInPlaceOnlyWhenTheFileAllowsIt) {
  const ReadOnlyFolderCase& c = GetParam();
  fs::path path = dir_ / "QuorpleInvader.ini";
  // The values get shorter, so the file written in place must lose its old tail.
  const std::string original =
      "[Settings]\nMusicEnabled=0x0000\nSoundEnabled=0x0001\nFullScreenEnabled=0x0000\n[Other]\nA=1\n; "
      "tail\n";
  WriteFile(path, original);
  fs::permissions(path, c.FilePerms);
  HandToUnprivileged(dir_);
  // Read and execute let a process list the folder and open files in it, but not create, rename or
  // remove names there. This comes last because the steps before it still prepare the folder's
  // contents.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(RunUnprivileged([&] {
              TMemIniFile ini(path);
              ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
              // The file holds false, true, false, so each flag is the opposite of what was loaded
              // and every value has to be rewritten.
              WriteFlags(ini, {true, false, true});
              if (c.Saved) {
                EXPECT_NO_THROW(ini.UpdateFile());
                EXPECT_EQ(ReadBytes(path),
                          "[Settings]\nMusicEnabled=1\nSoundEnabled=0\nFullScreenEnabled=1\n[Other]\nA=1\n; "
                          "tail\n");
              } else {
                try {
                  ini.UpdateFile();
                  ADD_FAILURE() << "UpdateFile wrote a read-only file in a read-only folder";
                } catch (const std::runtime_error& e) {
                  // The message must name both the file and the system's reason, so that a user
                  // can tell what to change.
                  EXPECT_THAT(e.what(), HasSubstr(path.string()));
                  EXPECT_THAT(e.what(), HasSubstr(std::generic_category().message(EACCES)));
                }
                EXPECT_EQ(ReadBytes(path), original);
              }
              EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
            }),
            0);
  EXPECT_EQ(fs::status(path).permissions(), c.FilePerms);
}

INSTANTIATE_TEST_SUITE_P(Files, IniReadOnlyFolder,
                         ::testing::Values(ReadOnlyFolderCase{"WritableFile",
                                                              fs::perms::owner_read | fs::perms::owner_write,
                                                              true},
                                           ReadOnlyFolderCase{"ReadOnlyFile", fs::perms::owner_read, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Treating a file that may not be opened as absent would hide the problem behind defaults. Load
// must say Unreadable and give the path and the reason.
TEST_F(IniFileTest, UnreadableFileIsReportedNotMissing) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  WriteFile(path, "[Settings]\nMusicEnabled=0\n");
  fs::permissions(path, fs::perms::none);
  HandToUnprivileged(dir_);

  EXPECT_EQ(RunUnprivileged([&] {
              TMemIniFile ini(path);
              EXPECT_EQ(ini.Load(), TIniLoadStatus::Unreadable);
              EXPECT_THAT(ini.LoadError(), HasSubstr(path.string()));
              EXPECT_THAT(ini.LoadError(), HasSubstr(std::generic_category().message(EACCES)));
              // The file says 0, so true shows that the default was used.
              EXPECT_TRUE(ini.ReadBool(kSection, "MusicEnabled", true));
            }),
            0);
}

TEST_F(IniFileTest, DirectoryInPlaceOfFileIsUnreadableAndWriteDoesNoHarm) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  fs::create_directory(path);
  // Makes the directory non-empty, so a save that cleared or replaced it would show.
  WriteFile(path / "keep.txt", "x");

  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Unreadable);
  EXPECT_THAT(ini.LoadError(), HasSubstr(path.string()));
  EXPECT_EQ(ReadFlags(ini), (TFlags{true, true, false}));

  // Puts values into the object after the failed load, so that UpdateFile has something to save
  // and has to refuse because of the directory itself.
  WriteFlags(ini, ReadFlags(ini));
  try {
    ini.UpdateFile();
    FAIL() << "UpdateFile replaced a directory";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(path.string()));
  }
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadBytes(path / "keep.txt"), "x");
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

// Things that are no settings file a person wrote: read as unreadable, at once, and never grow the
// memory past the size limit.
struct HostileCase {
  const char* Name;
  // Called with a path where nothing exists yet, and creates the object to be tested there. It
  // returns void because ASSERT_EQ can only be used in such functions.
  std::function<void(const fs::path&)> Make;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.Name;
}

class IniHostileFile : public IniFileTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(IniHostileFile, IsUnreadableAtOnceAndKeepsTheDefaults) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  GetParam().Make(path);
  // symlink_status looks at the link itself, not at its target, so the comparison at the end
  // notices a link that was replaced by a file.
  const auto before = fs::symlink_status(path).type();

  alarm(20);  // a read that blocks ends the run here rather than hanging it
  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Unreadable);
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
  EXPECT_THAT(ini.LoadError(), HasSubstr(path.string()));
  // The TooLarge and Utf16LoneSurrogate inputs contain MusicEnabled=0 ahead of the part that makes
  // them unreadable. Music being true shows that no half-read contents were kept, and the empty
  // text below confirms it.
  EXPECT_EQ(ReadFlags(ini), (TFlags{true, true, false}));
  EXPECT_EQ(ini.Text(), "");
  EXPECT_EQ(fs::symlink_status(path).type(), before);
}

// Opening a FIFO that has no writer can block, and /dev/zero never reaches an end, so reading
// until the end of the file would not finish. The two UTF-16 cases are regular files whose bytes
// cannot be decoded: the extra "x" leaves half a unit at the end.
INSTANTIATE_TEST_SUITE_P(
    Files, IniHostileFile,
    ::testing::Values(
        HostileCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        HostileCase{"LinkToDevZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        HostileCase{"LinkToFifo",
                    [](const fs::path& p) {
                      ASSERT_EQ(mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
                      // The link is relative and resolves within its own folder, where the FIFO
                      // was just made.
                      fs::create_symlink(p.filename().string() + ".fifo", p);
                    }},
        HostileCase{"TooLarge",
                    [](const fs::path& p) {
                      // The two lines take 26 bytes, so the file is 26 bytes over the limit.
                      IniFileTest::WriteFile(
                          p, "[Settings]\nMusicEnabled=0\n" + std::string(TMemIniFile::kMaxFileBytes, ';'));
                    }},
        HostileCase{
            "Utf16OddLength",
            [](const fs::path& p) { IniFileTest::WriteFile(p, Utf16(u"[Settings]\n", false) + "x"); }},
        HostileCase{"Utf16LoneSurrogate",
                    [](const fs::path& p) {
                      // 0xD800 is the first half of a surrogate pair, but a line end follows
                      // instead of the second half.
                      IniFileTest::WriteFile(p, Utf16(u"[Settings]\nMusicEnabled=0\n\xD800\n", true));
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The limit is inclusive: a file of exactly kMaxFileBytes loads, and one that would become larger
// is not saved.
TEST_F(IniFileTest, FileAtTheSizeLimitIsReadButNotGrownBeyondIt) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  std::string text = "[Settings]\nMusicEnabled=0\n";
  // Fills the file with many small sections. A header such as "[123]\n" is the digits plus three
  // bytes, at most 13 for an int, so stopping within 16 bytes of the limit cannot overshoot it.
  // The resize then pads the rest with semicolons, which form a comment line, to reach the exact
  // size.
  for (int i = 0; text.size() + 16 < TMemIniFile::kMaxFileBytes; ++i) text += "[" + std::to_string(i) + "]\n";
  text.resize(TMemIniFile::kMaxFileBytes, ';');
  WriteFile(path, text);
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  EXPECT_FALSE(ini.ReadBool(kSection, "MusicEnabled", true));

  // Written back with the two keys it lacks it would outgrow the limit, and then no longer read.
  WriteFlags(ini, {true, true, false});
  try {
    ini.UpdateFile();
    FAIL() << "saved a file too large to read back";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("too large"));
  }
  // The save must be refused before the existing file is touched.
  EXPECT_EQ(ReadBytes(path), text);
}

// Saving never replaces what is not a regular file.
TEST_F(IniFileTest, SavingOverAFifoFailsAndKeepsIt) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // No Load comes first: an object can be written to and saved without one. UpdateFile must notice
  // the FIFO and throw, not open it and wait for a reader.
  TMemIniFile ini(path);
  WriteFlags(ini, {true, true, false});
  EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
  EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

TEST_F(IniFileTest, ReloadDropsPreviousContents) {
  fs::path path = dir_ / "a.ini";
  WriteFile(path, "[Settings]\nMusicEnabled=0\n");
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  fs::remove(path);
  // The second Load on the same object finds no file and must also forget the earlier text;
  // otherwise a later save would bring the deleted settings back.
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Missing);
  EXPECT_EQ(ini.Text(), "");
}

}  // namespace
}  // namespace qi
