/*
 * These tests check where the program looks for the user's documents folder and its own
 * executable. The documents folder comes from an environment variable first, then from the XDG
 * user-dirs file, then from Documents under the home folder, and from the current directory when
 * HOME is not set. Each fixture test gets an empty temporary home and adds only the file or
 * variable it is about. Every expected result ends in exactly one slash.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "support/EnvGuard.h"
#include "support/LogCapture.h"

namespace qi {
namespace {

namespace fs = std::filesystem;

struct DocumentsFixture : ::testing::Test {
  // Built before SetUp runs, so the guards are made while the three variables still have their
  // outside values.
  EnvGuard home{"HOME"}, docs{"XDG_DOCUMENTS_DIR"}, config{"XDG_CONFIG_HOME"};
  fs::path dir;

  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("qi_home_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same name may have left; a missing folder is no
    // error.
    fs::remove_all(dir);
    fs::create_directories(dir / ".config");
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { fs::remove_all(dir); }
  void WriteUserDirs(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream replaces the old content and closes at the end of the statement, so the
    // text is on disk before the lookup.
    std::ofstream(file) << text;
  }
  std::string Home() const { return dir.string() + "/"; }
};

TEST_F(DocumentsFixture, DefaultsToDocumentsInHome) {
  EXPECT_EQ(DocumentsFolder(), Home() + "Documents/");
}

TEST_F(DocumentsFixture, ReadsUserDirsWithHomeExpanded) {
  WriteUserDirs(dir / ".config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                "#XDG_DOCUMENTS_DIR=\"$HOME/Wrong\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  EXPECT_EQ(DocumentsFolder(), Home() + "Dokumente/");
}

// A slash already at the end is not doubled, and a carriage return is not taken into the path. The
// second answer differs from the first, so the file must be read again on each call.
TEST_F(DocumentsFixture, AbsolutePathAndBracedHome) {
  WriteUserDirs(dir / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n");
  EXPECT_EQ(DocumentsFolder(), "/srv/papers/");
  WriteUserDirs(dir / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"\r\n");
  EXPECT_EQ(DocumentsFolder(), Home() + "Docs/");
}

// Both files exist, so a lookup in the default place would give InDefault.
TEST_F(DocumentsFixture, ConfigHomeIsWhereTheFileIsLookedFor) {
  WriteUserDirs(dir / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/InDefault\"\n");
  WriteUserDirs(dir / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/InCustom\"\n");
  setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  EXPECT_EQ(DocumentsFolder(), Home() + "InCustom/");
}

TEST_F(DocumentsFixture, EnvironmentVariableWins) {
  WriteUserDirs(dir / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromFile\"\n");
  setenv("XDG_DOCUMENTS_DIR", "/data/mydocs", 1);
  EXPECT_EQ(DocumentsFolder(), "/data/mydocs/");
}

TEST_F(DocumentsFixture, WithoutHomeFallsBackToTheCurrentDirectory) {
  unsetenv("HOME");
  std::string expected = fs::current_path().string();
  // The root directory already ends in a slash.
  if (expected.back() != '/') expected += '/';
  EXPECT_EQ(DocumentsFolder(), expected);
}

TEST_F(DocumentsFixture, WithoutHomeOneWarningSaysWhereTheFilesGo) {
  unsetenv("HOME");
  test::LogCapture log(false);
  const std::string folder = DocumentsFolder();
  const auto lines = log.LinesWith("QuorpleInvader");
  ASSERT_EQ(lines.size(), 1u) << log.Stop();
  EXPECT_NE(lines[0].find("[app] warning: HOME is not set; settings and high scores go to " + folder),
            std::string::npos)
      << lines[0];
}

TEST(ExecutableFolder, IsTheFolderOfThisTestWithASeparator) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The test program goes by one of two names, depending on the build.
  EXPECT_TRUE(fs::exists(fs::path(folder) / "tests_platform") ||
              fs::exists(fs::path(folder) / "tests_platform_san"));
}

}  // namespace
}  // namespace qi
