#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/KnownFolders.h"
#include "platform/MediaPlayer.h"
#include "scene/Scene.h"
#include "support/BuildPaths.h"
#include "support/GameFixture.h"

// The game as a player gets it: installed with `cmake --install` into a temporary DESTDIR,
// then started from elsewhere.

namespace qi::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kId = "io.github.quorpleinvader.QuorpleInvader";

struct TRun {
  int ExitCode = -1;  // -1 when killed by a signal other than the one we sent
  std::string Out, Err;
  bool Stopped = false;  // the awaited line appeared and the game was asked to close
};

// Runs a program with extra environment variables in the given folder. When `closeOn` is not
// empty, the program is asked to close (SIGTERM, as the desktop does at log-out) once a line
// containing it reaches stderr. A program that hangs is killed after a minute.
TRun RunProgram(const std::vector<std::string>& argv, const fs::path& cwd,
                const std::vector<std::string>& env, const std::string& closeOn = "") {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  TRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool outOpen = true, errOpen = true, killed = false;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 200);
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      (i == 0 ? r.Out : r.Err).append(buffer, static_cast<size_t>(n));
    }
    if (!closeOn.empty() && !r.Stopped && r.Err.find(closeOn) != std::string::npos) {
      r.Stopped = true;
      kill(pid, SIGTERM);
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      killed = true;
      kill(pid, SIGKILL);
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
  return r;
}

class Installed : public ::testing::Test {
 public:
  static inline std::unique_ptr<TempDir> Dest;
  static inline TRun Install;

  static void SetUpTestSuite() {
    Dest = std::make_unique<TempDir>();
    Install = RunProgram({CMakeCommand(), "--install", BuildDir(), "--prefix", "/usr"}, Dest->Path(),
                         {"DESTDIR=" + Dest->Path().string()});
  }
  static void TearDownTestSuite() { Dest.reset(); }

  void SetUp() override {
    // Headless in this process too: the music is decoded on the dummy sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(Install.ExitCode, 0) << Install.Out << Install.Err;
    Home.MakeDir("Documents");
  }

  fs::path Usr() const { return Dest->Path() / "usr"; }
  std::string Exe() const { return (Usr() / "bin" / "QuorpleInvader").string(); }
  std::string Share() const { return (Usr() / "share" / "quorple-invader").string() + "/"; }

  // Headless, with its own home, from a folder that has nothing to do with the game.
  TRun Play(const std::string& exe, const std::vector<std::string>& args, const std::string& closeOn = "",
            const std::string& audioDriver = "dummy") {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(
        argv, Elsewhere.Path(),
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=" + audioDriver, "HOME=" + Home.Path().string(),
         "XDG_CONFIG_HOME=" + Home.Folder() + ".config", "XDG_DOCUMENTS_DIR=" + Home.Folder() + "Documents"},
        closeOn);
  }

  TempDir Home, Elsewhere;
};

TEST_F(Installed, LaysOutEveryFileWhereTheDesktopLooksForIt) {
  std::vector<std::string> files{"bin/QuorpleInvader",
                                 std::string("share/applications/") + kId + ".desktop",
                                 std::string("share/metainfo/") + kId + ".metainfo.xml",
                                 std::string("share/icons/hicolor/scalable/apps/") + kId + ".svg",
                                 "share/man/man6/QuorpleInvader.6.gz",
                                 "share/doc/quorple-invader/copyright",
                                 "share/quorple-invader/music.wav"};
  for (const char* effect :
       {"fire.wav", "explosion.wav", "fail.wav", "win.wav", "alien.wav", "collect.wav"}) {
    files.push_back(std::string("share/quorple-invader/") + effect);
    files.push_back(std::string("share/quorple-invader/Levels/1/Audio/") + effect);
  }
  for (const char* file :
       {"AlienBug1.png", "AlienBug2.png", "AlienBug3.png", "5000.png", "background.png", "Audio/music.mp3"})
    files.push_back(std::string("share/quorple-invader/Levels/1/") + file);
  for (const auto& f : files) EXPECT_TRUE(fs::is_regular_file(Usr() / f)) << f;
  EXPECT_TRUE((fs::status(Usr() / "bin/QuorpleInvader").permissions() & fs::perms::others_exec) !=
              fs::perms::none);
}

TEST_F(Installed, IconsAreDrawnAtTheSizeTheirFolderNames) {
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const fs::path png = Usr() / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                         "apps" / (std::string(kId) + ".png");
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header)) << png;
    ASSERT_EQ(std::string(reinterpret_cast<char*>(header) + 12, 4), "IHDR") << png;
    const auto be32 = [&](int at) {
      return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(be32(16), size) << png;
    EXPECT_EQ(be32(20), size) << png;
  }
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
  const fs::path desktop = Usr() / "share/applications" / (std::string(kId) + ".desktop");
  const TRun entry = RunProgram({"/usr/bin/desktop-file-validate", desktop.string()}, Elsewhere.Path(), {});
  EXPECT_EQ(entry.ExitCode, 0) << entry.Out << entry.Err;
  EXPECT_EQ(entry.Out + entry.Err, "") << "not even a hint";

  const fs::path metainfo = Usr() / "share/metainfo" / (std::string(kId) + ".metainfo.xml");
  const TRun meta =
      RunProgram({"/usr/bin/appstreamcli", "validate", "--no-net", metainfo.string()}, Elsewhere.Path(), {});
  EXPECT_EQ(meta.ExitCode, 0) << meta.Out << meta.Err;
}

TEST_F(Installed, DesktopEntryMetadataAndIconNameEachOther) {
  std::ifstream in(Usr() / "share/applications" / (std::string(kId) + ".desktop"));
  std::string line, exec, icon;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
  }
  EXPECT_TRUE(fs::is_regular_file(Usr() / "bin" / exec.substr(0, exec.find(' ')))) << exec;
  EXPECT_EQ(icon, kId);
  std::ifstream meta(Usr() / "share/metainfo" / (std::string(kId) + ".metainfo.xml"));
  const std::string xml((std::istreambuf_iterator<char>(meta)), std::istreambuf_iterator<char>());
  EXPECT_THAT(xml, HasSubstr(std::string("<id>") + kId + "</id>"));
  EXPECT_THAT(xml,
              HasSubstr(std::string("<launchable type=\"desktop-id\">") + kId + ".desktop</launchable>"));
}

struct CommandLineCase {
  const char* Name;
  const char* Arg;
  int ExitCode;
  const char* Out;  // a fragment of stdout, or "" for none at all
  const char* Err;  // a fragment of stderr, or "" for none at all
};

class InstalledCommandLine : public Installed, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(InstalledCommandLine, AnswersWithoutOpeningAWindow) {
  const CommandLineCase& c = GetParam();
  const TRun r = Play(Exe(), {c.Arg});
  EXPECT_EQ(r.ExitCode, c.ExitCode);
  if (*c.Out)
    EXPECT_THAT(r.Out, HasSubstr(c.Out));
  else
    EXPECT_EQ(r.Out, "");
  if (*c.Err)
    EXPECT_THAT(r.Err, HasSubstr(c.Err));
  else
    EXPECT_EQ(r.Err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, InstalledCommandLine,
    ::testing::Values(CommandLineCase{"Help", "--help", 0, "Usage: QuorpleInvader", ""},
                      CommandLineCase{"Version", "--version", 0, "QuorpleInvader 1.0.0\n", ""},
                      CommandLineCase{"Unknown", "--cheat", 2, "",
                                      "unknown option '--cheat'\nUsage: QuorpleInvader"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Installed, StartedFromElsewhereFindsItsLevelPacksAndMusic) {
  int packs = 0;
  while (fs::is_directory(fs::path(BuildDir()) / "Levels" / std::to_string(packs + 1))) ++packs;
  ASSERT_GT(packs, 0);
  const std::string menuMusic = "Menu music " + Share() + "music.wav loaded";
  const TRun r = Play(Exe(), {"--verbose"}, menuMusic);
  EXPECT_TRUE(r.Stopped) << r.Err;
  EXPECT_EQ(r.ExitCode, 0) << "closes cleanly when asked to\n" << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("[app] debug: Data folder: " + Share() + "\n"));
  EXPECT_THAT(r.Err, HasSubstr("[levels] debug: " + std::to_string(packs) + " level folder(s) in " + Share() +
                               "Levels/\n"));
  EXPECT_THAT(r.Err, ::testing::Not(HasSubstr("warning")));
}

TEST_F(Installed, WithoutAnyDataItPlaysOnAndOneLineNamesThePlacesSearched) {
  TempDir alone;
  alone.MakeDir("bin");
  const fs::path exe = alone.Path() / "bin" / "QuorpleInvader";
  fs::copy_file(Exe(), exe);
  const std::string searched =
      "No game data in " + alone.Folder() + "bin/ nor in " + alone.Folder() + "share/quorple-invader/";
  const TRun r = Play(exe.string(), {}, searched);
  EXPECT_TRUE(r.Stopped) << r.Err;
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err.find("[app] warning: " + searched), r.Err.rfind("[app] warning: " + searched)) << r.Err;
}

TEST_F(Installed, WithoutASoundDeviceItPlaysSilentAndSaysSoOnce) {
  const std::string line = "[audio] warning: No sound device, playing silent";
  const TRun r = Play(Exe(), {}, line, "no-such-sound-device");
  EXPECT_TRUE(r.Stopped) << r.Err;
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err.find(line), r.Err.rfind(line)) << r.Err;
}

// The installed executable's own lookup, followed into a game: level 1 shows the installed pack's
// pictures, not the built-in ones, and its music opens in the real player.
TEST_F(Installed, LevelOneComesFromTheInstalledPack) {
  const std::string data = DataFolder((Usr() / "bin").string() + "/");
  ASSERT_EQ(data, Share());

  TManualClock clock;
  TScheduler scheduler(clock);
  TRandom random(7);
  FakePlatform platform;
  FakeWaveSoundPlayer waves;
  {
    TMixerMediaPlayer music;
    TGameForm form(
        TGameEnvironment{scheduler, random, platform, music, waves, Home.Folder() + "Documents/", data});
    form.FormCreate();
    form.MainMenuFramePlayBTNClick(nullptr);
    form.InstructionsFrameContinueBTNClick(nullptr);
    ASSERT_EQ(form.CurrentStage, stPlaying);

    struct Picture {
      const TBitmap& Shown;
      const char* PackFile;
      const char* BuiltIn;
    };
    for (const Picture& p : {Picture{form.AnimateEnemy1->AnimationBitmap, "AlienBug1.png", "alien1.svg"},
                             Picture{form.AnimateEnemy3->AnimationBitmap, "AlienBug3.png", "alien3.svg"}}) {
      TBitmap pack;
      pack.LoadFromFile(data + "Levels/1/" + p.PackFile);
      const TBitmap builtIn = LoadArt(p.BuiltIn, 150, 100);
      ASSERT_EQ(p.Shown.PixelWidth(), pack.PixelWidth()) << p.PackFile;
      ASSERT_EQ(p.Shown.PixelHeight(), pack.PixelHeight()) << p.PackFile;
      const size_t n = static_cast<size_t>(pack.PixelWidth()) * static_cast<size_t>(pack.PixelHeight());
      EXPECT_TRUE(std::equal(pack.Pixels(), pack.Pixels() + n, p.Shown.Pixels())) << p.PackFile;
      const bool sameAsBuiltIn = builtIn.PixelWidth() == pack.PixelWidth() &&
                                 builtIn.PixelHeight() == pack.PixelHeight() &&
                                 std::equal(pack.Pixels(), pack.Pixels() + n, builtIn.Pixels());
      EXPECT_FALSE(sameAsBuiltIn) << p.PackFile << " would not tell the pack from the built-in picture";
    }
    EXPECT_EQ(music.FileName(), data + "Levels/1/Audio/music.mp3");
    EXPECT_TRUE(music.HasMedia());
    EXPECT_TRUE(TAudioDevice::IsOpen()) << "the music was decoded, not just found";
    form.FormDestroy(form.Root.get());
  }
  TAudioDevice::Close();
}

}  // namespace
}  // namespace qi::test
