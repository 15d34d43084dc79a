#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Application.h"
#include "platform/AudioDevice.h"
#include "platform/MediaPlayer.h"
#include "shell/Application.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What reaches stderr (the file descriptor, where SDL's helpers write too) while body runs.
std::string StderrOf(const std::function<void()>& body) {
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(sink), 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) text += static_cast<char>(c);
  std::fclose(sink);
  return text;
}

// Starts the game with no display to be found, the way a player's shell would, and no video
// driver asked for. Runs in a child, as it leaves SDL started; a game that keeps running is
// stopped by the alarm and counts as a failure.
struct NoDisplayCase {
  const char* Name;
  const char* Display;  // null: unset
};
void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.Name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, TheGameSaysSoAndExitsNonZero) {
  TempDir home;
  home.MakeDir("Documents");
  const int child = RunInChild([&] {
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (GetParam().Display)
      setenv("DISPLAY", GetParam().Display, 1);
    else
      unsetenv("DISPLAY");
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home.Folder() + "Documents").c_str(), 1);
    alarm(60);
    int code = 0;
    const std::string err = StderrOf([&] {
      char program[] = "QuorpleInvader";
      char* argv[] = {program, nullptr};
      code = RunGame(1, argv);
    });
    alarm(0);
    EXPECT_NE(code, 0);
    EXPECT_THAT(err, HasSubstr("QuorpleInvader [video] critical: Cannot open the game window: no display could be "
                               "opened"));
  });
  EXPECT_EQ(child, 0) << "the child failed (142: it was still running after a minute)";
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(NoDisplayCase{"Unset", nullptr},
                                           NoDisplayCase{"NoServerThere", ":77"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A driver asked for by name is what the user wants, off-screen ones included.
TEST(NamedVideoDriver, OpensWithoutADisplay) {
  const int child = RunInChild([] {
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TApplication app;
    std::string error;
    EXPECT_TRUE(app.Open("Quorple Invader", 598, 335, error)) << error;
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
  });
  EXPECT_EQ(child, 0);
}

// A tenth of a second of quiet 16-bit mono sound as a WAV file.
std::string QuietWav() {
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::uint32_t rate = 22050, samples = rate / 10;
  return "RIFF" + le(36 + samples * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
         le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4) + std::string(samples * 2, '\0');
}

// --verbose shows what the game and SDL did, not the error texts SDL records while it probes
// (a call made before its video system ran, the music decoders it passes over).
TEST(VerboseStartUp, ShowsNoLeftoverErrorTexts) {
  TempDir data;
  const std::string tune = data.Write("music.wav", QuietWav()).string();
  LogCapture log(true);
  {
    TApplication app;
    RegisterRenderingSetup(app);
    std::string error;
    ASSERT_TRUE(app.Open("Quorple Invader", 598, 335, error)) << error;
    ASSERT_TRUE(TAudioDevice::Open()) << TAudioDevice::Error();
    TMixerMediaPlayer music;
    music.SetFileName(tune);
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "a line of SDL's own");
    SDL_SetError("an error text nobody reported");
  }
  TAudioDevice::Close();
  const std::string text = log.Stop();
  EXPECT_THAT(text, Not(HasSubstr("has not been initialized")));
  EXPECT_THAT(text, Not(HasSubstr("Mix_SetMusicCMD")));
  EXPECT_THAT(text, Not(HasSubstr("an error text nobody reported")));
  EXPECT_THAT(text, HasSubstr("QuorpleInvader [sdl] debug: a line of SDL's own")) << "SDL's own lines still show";
}

// The rendering setup runs where SDL keeps it: once its video system runs, before the window.
TEST(RenderingSetup, RunsOnceVideoRunsAndBeforeTheWindow) {
  TApplication app;
  int calls = 0, accepted = -1;
  bool windowYet = true;
  app.OnPrepareRendering = [&] {
    ++calls;
    windowYet = app.Window() != nullptr;
    accepted = SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  };
  std::string error;
  ASSERT_TRUE(app.Open("Quorple Invader", 598, 335, error)) << error;
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(windowYet);
  EXPECT_EQ(accepted, 0) << SDL_GetError();
}

}  // namespace
}  // namespace qi::test
