#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "shell/IniFile.h"

namespace qi {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::string_literals;

const std::string kSection = "Settings";

// A fresh folder per test, removed afterwards even when permissions were changed.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qi_ini_") + std::to_string(std::random_device{}()) + "_" +
                       std::to_string(counter++) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / name;
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // Root (or a process with CAP_DAC_OVERRIDE) ignores permission bits.
  static bool CanCreateIn(const fs::path& folder) {
    fs::path probe = folder / "probe";
    bool created = static_cast<bool>(std::ofstream(probe));
    std::error_code ec;
    fs::remove(probe, ec);
    return created;
  }

  fs::path dir_;
};

// What the game does at start and on change: read the three flags, write them back, save.
struct TFlags {
  bool Music;
  bool Sound;
  bool FullScreen;
  bool operator==(const TFlags&) const = default;
};

TFlags ReadFlags(const TMemIniFile& ini) {
  return {ini.ReadBool(kSection, "MusicEnabled", true), ini.ReadBool(kSection, "SoundEnabled", true),
          ini.ReadBool(kSection, "FullScreenEnabled", false)};
}

void WriteFlags(TMemIniFile& ini, const TFlags& flags) {
  ini.WriteBool(kSection, "MusicEnabled", flags.Music);
  ini.WriteBool(kSection, "SoundEnabled", flags.Sound);
  ini.WriteBool(kSection, "FullScreenEnabled", flags.FullScreen);
}

std::string SettingsOut(int music, int sound, int full) {
  return "[Settings]\r\nMusicEnabled=" + std::to_string(music) + "\r\nSoundEnabled=" + std::to_string(sound) +
         "\r\nFullScreenEnabled=" + std::to_string(full) + "\r\n\r\n";
}

struct RoundTripCase {
  const char* Name;
  std::optional<std::string> In;  // nullopt: no file
  TFlags Flags;
  std::string Out;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.Name;
}

class IniRoundTrip : public IniFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(IniRoundTrip, ReadsFlagsAndWritesExpectedText) {
  const RoundTripCase& c = GetParam();
  fs::path path = dir_ / "QuorpleInvader.ini";
  if (c.In) WriteFile(path, *c.In);

  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), c.In ? TIniLoadStatus::Loaded : TIniLoadStatus::Missing);
  TFlags flags = ReadFlags(ini);
  EXPECT_EQ(flags, c.Flags);
  WriteFlags(ini, flags);
  ini.UpdateFile();

  EXPECT_EQ(ReadFile(path), c.Out);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRoundTrip,
    ::testing::Values(
        RoundTripCase{"NoFile", std::nullopt, {true, true, false}, SettingsOut(1, 1, 0)},
        RoundTripCase{"ZeroAndOne",
                      "[Settings]\nMusicEnabled=0\nSoundEnabled=1\nFullScreenEnabled=1\n",
                      {false, true, true},
                      SettingsOut(0, 1, 1)},
        RoundTripCase{"SpacesAndCrLf",
                      "  [ Settings ]  \r\n MusicEnabled = 0 \r\nSoundEnabled\t=\t0\r\n",
                      {false, false, false},
                      SettingsOut(0, 0, 0)},
        RoundTripCase{"NotANumberGivesDefault",
                      "[Settings]\nMusicEnabled=\nSoundEnabled=yes\nFullScreenEnabled=12abc\n",
                      {true, true, false},
                      SettingsOut(1, 1, 0)},
        RoundTripCase{"HexZeroX",
                      "[Settings]\nMusicEnabled=0x0\nFullScreenEnabled=0x10\n",
                      {false, true, true},
                      "[Settings]\r\nMusicEnabled=0\r\nFullScreenEnabled=1\r\nSoundEnabled=1\r\n\r\n"},
        RoundTripCase{"HexDollar",
                      "[Settings]\nFullScreenEnabled=$1F\nMusicEnabled=$0\n",
                      {false, true, true},
                      "[Settings]\r\nFullScreenEnabled=1\r\nMusicEnabled=0\r\nSoundEnabled=1\r\n\r\n"},
        RoundTripCase{
            "OtherSectionKeptCommentsAndOrphansDropped",
            "Orphan=1\n; a comment\n[Settings]\n;MusicEnabled=1\nMusicEnabled=0\n\n[Other]\nName = Some "
            "Value\nLoneKey\nEmpty=\n",
            {false, true, false},
            SettingsOut(0, 1, 0) + "[Other]\r\nName=Some Value\r\nLoneKey\r\nEmpty=\r\n\r\n"},
        RoundTripCase{"RepeatedSectionContinues",
                      "[Settings]\nMusicEnabled=0\n[Other]\nA=1\n[ settings ]\nFullScreenEnabled=1\n",
                      {false, true, true},
                      "[Settings]\r\nMusicEnabled=0\r\nFullScreenEnabled=1\r\nSoundEnabled=1\r\n\r\n[Other]"
                      "\r\nA=1\r\n\r\n"},
        RoundTripCase{"MixedCaseKeepsSpelling",
                      "[SETTINGS]\nmusicenabled=0\nSOUNDENABLED=0\n",
                      {false, false, false},
                      "[SETTINGS]\r\nmusicenabled=0\r\nSOUNDENABLED=0\r\nFullScreenEnabled=0\r\n\r\n"},
        RoundTripCase{"FirstOfDuplicateKeysWins",
                      "[Settings]\nMusicEnabled=0\nMusicEnabled=1\n",
                      {false, true, false},
                      "[Settings]\r\nMusicEnabled=0\r\nMusicEnabled=1\r\nSoundEnabled=1\r\nFullScreenEnabled="
                      "0\r\n\r\n"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.Name); });

struct BoolCase {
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
  for (bool fallback : {false, true}) {
    EXPECT_EQ(ini.ReadBool("s", "k", fallback), c.Expected.value_or(fallback))
        << "value '" << c.Value << "', default " << fallback;
  }
}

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
  std::mt19937 random(12345);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(random() & 0xFF);
  garbage += "\n[=]\n=\n[\n]\n[]\n\0\0"s;
  WriteFile(path, garbage);

  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  EXPECT_EQ(ReadFlags(ini), (TFlags{true, true, false}));
  WriteFlags(ini, {false, true, true});
  ini.UpdateFile();

  std::string written = ReadFile(path);
  EXPECT_THAT(written, HasSubstr(SettingsOut(0, 1, 1)));
  TMemIniFile reread(path);
  ASSERT_EQ(reread.Load(), TIniLoadStatus::Loaded);
  EXPECT_EQ(ReadFlags(reread), (TFlags{false, true, true}));
  EXPECT_EQ(reread.Text(), written);
}

TEST_F(IniFileTest, MissingFolderIsCreated) {
  fs::path path = dir_ / "a" / "b" / "QuorpleInvader.ini";
  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Missing);
  WriteFlags(ini, ReadFlags(ini));
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(path), SettingsOut(1, 1, 0));
}

TEST_F(IniFileTest, ReadOnlyFolderFailsAndLeavesTheFileAlone) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  const std::string original = "[Settings]\nMusicEnabled=0\n";
  WriteFile(path, original);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  if (CanCreateIn(dir_)) GTEST_SKIP() << "running with privileges that ignore folder permissions (root?)";

  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  ini.WriteBool(kSection, "MusicEnabled", true);
  try {
    ini.UpdateFile();
    FAIL() << "UpdateFile wrote into a read-only folder";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(path.string()));
    EXPECT_THAT(e.what(), HasSubstr(std::generic_category().message(EACCES)));
  }
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

TEST_F(IniFileTest, UnreadableFileIsReportedNotMissing) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  WriteFile(path, "[Settings]\nMusicEnabled=0\n");
  fs::permissions(path, fs::perms::none);
  if (std::ifstream(path)) GTEST_SKIP() << "running with privileges that ignore file permissions (root?)";

  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Unreadable);
  EXPECT_THAT(ini.LoadError(), HasSubstr(path.string()));
  EXPECT_TRUE(ini.ReadBool(kSection, "MusicEnabled", true));
}

TEST_F(IniFileTest, DirectoryInPlaceOfFileIsUnreadableAndWriteDoesNoHarm) {
  fs::path path = dir_ / "QuorpleInvader.ini";
  fs::create_directory(path);
  WriteFile(path / "keep.txt", "x");

  TMemIniFile ini(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Unreadable);
  EXPECT_THAT(ini.LoadError(), HasSubstr(path.string()));
  EXPECT_EQ(ReadFlags(ini), (TFlags{true, true, false}));

  WriteFlags(ini, ReadFlags(ini));
  try {
    ini.UpdateFile();
    FAIL() << "UpdateFile replaced a directory";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(path.string()));
  }
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadFile(path / "keep.txt"), "x");
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"QuorpleInvader.ini"});
}

TEST_F(IniFileTest, ReloadDropsPreviousContents) {
  fs::path path = dir_ / "a.ini";
  WriteFile(path, "[Settings]\nMusicEnabled=0\n");
  TMemIniFile ini(path);
  ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
  fs::remove(path);
  EXPECT_EQ(ini.Load(), TIniLoadStatus::Missing);
  EXPECT_EQ(ini.Text(), "");
}

}  // namespace
}  // namespace qi
