#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/IniFile.h"
#include "support/ChildProcess.h"
#include "support/DiskFull.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Our temporary files: "." + the file's name + "." + 16 hex digits + ".tmp".
std::set<std::string> OurTemporaryFiles(const fs::path& folder) {
  std::set<std::string> names;
  for (const std::string& name : Listing(folder)) {
    if (name.rfind(".QuorpleInvader.ini.", 0) == 0 && name.size() > 4 && name.ends_with(".tmp"))
      names.insert(name);
  }
  return names;
}

// Loads the file, flips the music flag and saves, as the game does on every save.
void FlipMusicAndSave(const fs::path& path) {
  TMemIniFile ini(path);
  if (ini.Load() == TIniLoadStatus::Unreadable) throw std::runtime_error(ini.LoadError());
  ini.WriteBool("Settings", "MusicEnabled", !ini.ReadBool("Settings", "MusicEnabled", true));
  ini.UpdateFile();
}

const std::string kOld = "[Settings]\r\nMusicEnabled=0\r\n\r\n[Other]\r\nKey=Value\r\n\r\n";
const std::string kNew = "[Settings]\r\nMusicEnabled=1\r\n\r\n[Other]\r\nKey=Value\r\n\r\n";

class IniSave : public ::testing::Test {
 public:
  TempDir Dir;
  fs::path Path = Dir.Path() / "QuorpleInvader.ini";
};

class IniSaveKeepsPermissions : public IniSave, public ::testing::WithParamInterface<fs::perms> {};

TEST_P(IniSaveKeepsPermissions, OfTheFileItReplaces) {
  WriteFile(Path, kOld);
  fs::permissions(Path, GetParam());
  FlipMusicAndSave(Path);
  EXPECT_EQ(ReadBytes(Path), kNew);
  EXPECT_EQ(fs::status(Path).permissions(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IniSaveKeepsPermissions,
    ::testing::Values(fs::perms::owner_read | fs::perms::owner_write,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                      fs::perms::owner_read | fs::perms::others_read,
                      fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all));

// A settings file that is a link (to a file kept with other dotfiles, say) stays a link: the
// file it points to takes the new text.
struct LinkCase {
  const char* Name;
  bool TargetExists;
  bool AbsoluteChain;  // QuorpleInvader.ini -> an absolute link -> the file
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.Name;
}

class IniSaveThroughLink : public IniSave, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(IniSaveThroughLink, WritesTheTargetAndKeepsTheLink) {
  const LinkCase& c = GetParam();
  Dir.MakeDir("real");
  const fs::path target = Dir.Path() / "real" / "settings.ini";
  if (c.TargetExists) {
    WriteFile(target, kOld);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  }
  fs::path linkTarget = "real/settings.ini";
  if (c.AbsoluteChain) {
    fs::create_symlink(target, Dir.Path() / "hop");
    linkTarget = "hop";
  }
  fs::create_symlink(linkTarget, Path);

  FlipMusicAndSave(Path);
  ASSERT_TRUE(fs::is_symlink(Path));
  EXPECT_EQ(fs::read_symlink(Path), linkTarget);
  EXPECT_EQ(ReadBytes(target), c.TargetExists ? kNew : "[Settings]\r\nMusicEnabled=0\r\n\r\n");
  if (c.TargetExists) {
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(Listing(Dir.Path() / "real"), std::set<std::string>{"settings.ini"});
  EXPECT_TRUE(OurTemporaryFiles(Dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, IniSaveThroughLink,
                         ::testing::Values(LinkCase{"Relative", true, false},
                                           LinkCase{"ChainWithAnAbsoluteLink", true, true},
                                           LinkCase{"TargetNotYetThere", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IniSave, RemovesTemporaryFilesThatAKilledSaveLeftButNoOtherFiles) {
  WriteFile(Path, kOld);
  const std::string stale = ".QuorpleInvader.ini.0123456789abcdef.tmp";
  const std::string live = ".QuorpleInvader.ini.fedcba9876543210.tmp";
  const std::set<std::string> others = {".QuorpleInvader.ini.tmp", ".QuorpleInvader.ini.0123456789abcdeg.tmp",
                                        "notes.0123456789abcdef.tmp", ".Other.ini.0123456789abcdef.tmp"};
  for (const std::string& name : others) WriteFile(Dir.Path() / name, "keep");
  WriteFile(Dir.Path() / stale, "[Settings]\r\nMusicEn");
  // Another copy of the game saving at this very moment holds a lock on its file.
  WriteFile(Dir.Path() / live, "[Settings]\r\n");
  const int liveFd = open((Dir.Path() / live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);

  FlipMusicAndSave(Path);
  close(liveFd);

  std::set<std::string> expected = others;
  expected.insert({"QuorpleInvader.ini", live});
  EXPECT_EQ(Listing(Dir.Path()), expected);
  EXPECT_EQ(ReadBytes(Path), kNew);
}

class IniSaveDiskFull : public IniSave, public ::testing::WithParamInterface<TDiskFull> {};

TEST_P(IniSaveDiskFull, FailsWithTheReasonAndLeavesTheOldFileWhole) {
  EXPECT_EQ(RunInChild([&] {
              const std::string how = MakeDiskFull(GetParam(), Dir.Path(), [&] { WriteFile(Path, kOld); });
              ASSERT_FALSE(how.empty()) << "could not make the disk full";
              SCOPED_TRACE(how);
              try {
                FlipMusicAndSave(Path);
                ADD_FAILURE() << "saving on a full disk was reported as done";
              } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), HasSubstr(Path.string()));
                EXPECT_THAT(e.what(), HasSubstr(std::generic_category().message(ENOSPC)));
              }
              EXPECT_EQ(ReadBytes(Path), kOld);
              EXPECT_TRUE(OurTemporaryFiles(Dir.Path()).empty());
            }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Ways, IniSaveDiskFull, ::testing::Values(TDiskFull::Tmpfs, TDiskFull::Injected),
                         [](const auto& info) {
                           return std::string(info.param == TDiskFull::Tmpfs ? "Tmpfs" : "Injected");
                         });

// A process that saves over and over is killed at random moments. Whenever it dies, the file is
// the old or the new text, whole; the next save clears what the killed one left.
TEST(IniSaveKilled, LeavesTheOldOrTheNewFile) {
  // In memory where there is such a folder: a kill is no power cut, and a save that need not wait
  // for the disk keeps 200 rounds quick.
  const bool inMemory = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0;
  TempDir Dir(inMemory ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path Path = Dir.Path() / "QuorpleInvader.ini";
  // Enough sections that a save takes a while, so the kills land inside saves too.
  std::string padding;
  for (int i = 0; i < 400; ++i) padding += "[Section " + std::to_string(i) + "]\r\nKey=Value\r\n\r\n";
  const std::string old = kOld + padding;
  const std::string updated = kNew + padding;
  WriteFile(Path, old);

  // From the moment a save starts: up to about twice the time one save takes here, measured on a
  // copy beside it (a sanitizer build on a busy machine saves many times slower than a plain one).
  const fs::path probe = Dir.Path() / "probe.ini";
  WriteFile(probe, old);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    TMemIniFile ini(probe);
    ASSERT_EQ(ini.Load(), TIniLoadStatus::Loaded);
    ini.WriteBool("Settings", "MusicEnabled", i % 2 == 0);
    ini.UpdateFile();
  }
  const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 3;
  fs::remove(probe);
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> delayMicros(0, std::clamp(2 * static_cast<int>(perSave.count()), 600, 50'000));
  int leftBehind = 0;
  constexpr int kKills = 200;
  for (int i = 0; i < kKills; ++i) {
    int saving[2];
    ASSERT_EQ(pipe(saving), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(saving[0]);
      fcntl(saving[1], F_SETFL, O_NONBLOCK);
      try {
        // The first save only warms the child up: a fresh fork of a large process pays for
        // copying its pages first, and a kill timed from that save would land before it writes.
        for (bool warm = false;; warm = true) {
          TMemIniFile ini(Path);
          if (ini.Load() != TIniLoadStatus::Loaded) _exit(3);
          ini.WriteBool("Settings", "MusicEnabled", !ini.ReadBool("Settings", "MusicEnabled", true));
          if (warm) (void)!write(saving[1], "s", 1);
          ini.UpdateFile();
        }
      } catch (...) {
        _exit(3);
      }
    }
    close(saving[1]);
    char byte;
    ASSERT_EQ(read(saving[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    kill(pid, SIGKILL);
    close(saving[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself, status " << status;

    const std::string text = ReadBytes(Path);
    ASSERT_TRUE(text == old || text == updated) << "after kill " << i << " the file holds:\n" << text;
    if (!OurTemporaryFiles(Dir.Path()).empty()) ++leftBehind;

    FlipMusicAndSave(Path);
    ASSERT_EQ(Listing(Dir.Path()), std::set<std::string>{"QuorpleInvader.ini"}) << "after kill " << i;
  }
  EXPECT_GT(leftBehind, 0) << "no kill landed inside a save, so the test proved nothing";
  RecordProperty("KillsInsideASave", leftBehind);
}

}  // namespace
}  // namespace qi::test
