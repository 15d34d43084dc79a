/*
 * Checks that an exception reaching the outermost catch becomes a message for the player, the same
 * text on stderr and a non-zero exit code. ReportFatalError takes the exception and a function
 * that shows the text; here that function records it in a global list. One group of tests throws
 * directly, the other lets a window handler throw inside the running event loop.
 */
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Widgets.h"
#include "shell/Application.h"

namespace qi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Global because RecordBox is a plain function with no object to store into. Each fixture clears
// it in SetUp, or texts from an earlier test would be counted.
std::vector<std::string> gShown;
void RecordBox(const std::string& text) {
  gShown.push_back(text);
}

struct FatalCase {
  const char* Name;
  std::function<void()> Throw;
  // A part of the expected message, not the whole of it.
  const char* Says;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.Name;
}

class FatalError : public ::testing::TestWithParam<FatalCase> {
 protected:
  void SetUp() override { gShown.clear(); }
};

class FatalErrorInLoop : public ::testing::Test {
 protected:
  void SetUp() override { gShown.clear(); }
};

TEST_P(FatalError, IsShownAndWrittenToStderrAndGivesAFailingExitCode) {
  int code = 0;
  ::testing::internal::CaptureStderr();
  try {
    GetParam().Throw();
  } catch (...) {
    // Called inside the catch block, since std::current_exception returns null once no exception
    // is being handled.
    code = ReportFatalError(std::current_exception(), RecordBox);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  // Stops the test if nothing was shown, because the lines below read the first entry.
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_THAT(gShown[0], HasSubstr("unexpected error"));
  EXPECT_THAT(gShown[0], HasSubstr(GetParam().Says));
  EXPECT_THAT(err, HasSubstr(gShown[0]));
}

// The int is not derived from std::exception and has no what(), so it exercises the branch for an
// unknown kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FatalError,
    ::testing::Values(FatalCase{"StandardException", [] { throw std::runtime_error("the disk caught fire"); },
                                "the disk caught fire"},
                      FatalCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "bad_alloc"},
                      FatalCase{"SomethingElse", [] { throw 42; }, "unknown kind"}),
    [](const auto& info) { return std::string(info.param.Name); });

class ThrowingHandler : public IWindowHandler {
 public:
  void FormKeyDown(std::uint16_t&, char16_t&, unsigned) override {}
  void FormKeyUp(std::uint16_t&, char16_t&, unsigned) override {}
  void FormMouseMove(unsigned, float, float) override {}
  void FormResize() override {}
  void FormClose() override { throw std::runtime_error("close handler failed"); }
  bool HandleAppEvent(TApplicationEvent) override { return true; }
  void OrientationChanged() override {}
  void PadAction(TPadAction) override {}
};

// What a handler throws leaves the event loop, so the game's outermost catch reports it.
TEST_F(FatalErrorInLoop, FromAHandlerLeavesTheEventLoopAndIsReported) {
  // Must be set before the window is opened, as SDL picks its video driver then. The last argument
  // of 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  int code = 0;
  {
    TApplication app;
    TWindowRoot root;
    ThrowingHandler handler;
    std::string error;
    ASSERT_TRUE(app.Open("Quorple Invader", 598, 335, error)) << error;
    app.SetRoot(&root);
    app.SetHandler(&handler);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before Run, so that the loop finds the quit event and calls FormClose, which throws.
    SDL_PushEvent(&quit);
    ::testing::internal::CaptureStderr();
    try {
      app.Run();
    } catch (...) {
      code = ReportFatalError(std::current_exception(), RecordBox);
    }
    ::testing::internal::GetCapturedStderr();
    // The application is declared first and so outlives the root and the handler; both are
    // detached before they are destroyed.
    app.SetHandler(nullptr);
    app.SetRoot(nullptr);
  }
  // The code stays 0 if Run returns without throwing, so that fails here too.
  EXPECT_NE(code, 0);
  EXPECT_THAT(gShown, ElementsAre(HasSubstr("close handler failed")));
}

}  // namespace
}  // namespace qi
