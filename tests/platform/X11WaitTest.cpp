// The loop's wait on an X11 display: a display of its own (Xvfb), a window on it, and a second
// connection that sends the window events the way another client or the server would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/EventWait.h"
#include "support/EnvGuard.h"

extern char** environ;

namespace qi {
namespace {

// An X server of the test's own on a free display number.
class TVirtualDisplay {
 public:
  TVirtualDisplay() {
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 20 && !FDisplay; ++attempt) {
      const int number = 300 + static_cast<int>(pick() % 400);
      const std::string name = ":" + std::to_string(number);
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
      if (posix_spawnp(&FPid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
      for (int i = 0; i < 100 && !FDisplay; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) break;  // the number was taken after all
        FDisplay = XOpenDisplay(name.c_str());
      }
      if (FDisplay) {
        FName = name;
      } else {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = 0;
      }
    }
  }
  ~TVirtualDisplay() {
    if (FDisplay) XCloseDisplay(FDisplay);
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  const std::string& Name() const { return FName; }
  // The other client's connection.
  Display* Other() const { return FDisplay; }

 private:
  pid_t FPid = 0;
  Display* FDisplay = nullptr;
  std::string FName;
};

struct X11Wait : ::testing::Test {
  static inline TVirtualDisplay* Server = nullptr;
  static inline SDL_Window* Window = nullptr;
  static inline Display* Dpy = nullptr;
  static inline ::Window XWindow = 0;
  // What the suites after this one in the same process find again.
  static inline std::optional<EnvGuard> OldDisplay, OldDriver;

  static void SetUpTestSuite() {
    OldDisplay.emplace("DISPLAY");
    OldDriver.emplace("SDL_VIDEODRIVER");
    Server = new TVirtualDisplay;
    if (Server->Name().empty()) return;
    setenv("DISPLAY", Server->Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    Window = SDL_CreateWindow("Wait", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (Window && SDL_GetWindowWMInfo(Window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      Dpy = info.info.x11.display;
      XWindow = info.info.x11.window;
    }
  }
  static void TearDownTestSuite() {
    if (Window) SDL_DestroyWindow(Window);
    SDL_Quit();
    delete Server;
    Server = nullptr;
    OldDisplay.reset();
    OldDriver.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(Server->Name().empty()) << "Xvfb would not start (apt-get install xvfb)";
    ASSERT_NE(Dpy, nullptr) << "no X11 window: " << SDL_GetError();
    // Whatever showing the window brought (SDL holds a focus change back for a moment).
    SDL_Delay(250);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // What another client sends: the window has to be drawn again.
  static void SendExpose(Display* from) {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.window = XWindow;
    e.xexpose.width = 10;
    e.xexpose.height = 10;
    XSendEvent(from, XWindow, False, NoEventMask, &e);
    // The server has passed it on once it answers.
    XSync(from, False);
  }
  static bool Exposed(const SDL_Event& e) {
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
  }
  // Waits as the loop does and takes all that the wait brought in: whether an exposure was there.
  static bool WaitForExposure(int timeoutMs) {
    SDL_Event e;
    if (!WaitForEvent(Window, e, timeoutMs)) return false;
    bool exposed = Exposed(e);
    while (TakeQueuedEvent(e)) exposed = exposed || Exposed(e);
    return exposed;
  }
};

TEST_F(X11Wait, AnEventArrivingDuringTheWaitEndsIt) {
  // Its own connection: Xlib connections are not shared between threads here.
  Display* late = XOpenDisplay(Server->Name().c_str());
  ASSERT_NE(late, nullptr);
  std::thread sender([late] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendExpose(late);
  });
  // The window is quiet but for that event: the wait ends with it (or, without it, empty after
  // ten seconds).
  const bool exposed = WaitForExposure(10'000);
  sender.join();
  XCloseDisplay(late);
  EXPECT_TRUE(exposed);
}

TEST_F(X11Wait, EventsAReplyBroughtInAreTakenThoughTheConnectionIsQuiet) {
  SDL_Event e;
  WaitForEvent(Window, e, 0);  // just looked
  SendExpose(Server->Other());
  // A round trip on the window's own connection (as presenting a frame makes) reads the event
  // into Xlib's queue: nothing is left to read on the connection itself.
  XSync(Dpy, False);
  ASSERT_GT(QLength(Dpy), 0);
  EXPECT_TRUE(WaitForExposure(20));
}

TEST_F(X11Wait, QueuedEventsComeFirstAndDrainingReadsNothingNew) {
  SDL_Event mine{};
  mine.type = SDL_USEREVENT;
  mine.user.code = 7;
  SDL_PushEvent(&mine);
  SDL_Event e;
  // Already queued: no wait, however long it may be.
  ASSERT_TRUE(WaitForEvent(Window, e, -1));
  EXPECT_EQ(e.type, static_cast<Uint32>(SDL_USEREVENT));
  EXPECT_EQ(e.user.code, 7);

  // An event still on the connection is not read by draining, and is by the next wait.
  SendExpose(Server->Other());
  EXPECT_FALSE(TakeQueuedEvent(e));
  EXPECT_TRUE(WaitForExposure(0));
  // Nothing more came: a short wait ends empty.
  EXPECT_FALSE(WaitForEvent(Window, e, 30));
}

}  // namespace
}  // namespace qi
#endif
