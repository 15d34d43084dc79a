#pragma once

#include <exception>
#include <string>

namespace qi {

class TApplication;

// Asks the renderer for the plain 2D surface the game needs, once the application's video system
// has started; call before the window opens.
void RegisterRenderingSetup(TApplication& app);

// Runs the whole game: window, event loop, until the window closes. Returns the exit code.
// An exception that escapes start-up or a handler ends it with a message and a non-zero code.
int RunGame(int argc, char** argv);

// Says what went wrong on stderr and in a message box (show; a test passes its own), and
// returns the exit code for it.
int ReportFatalError(std::exception_ptr error, void (*show)(const std::string& text) = nullptr);

}  // namespace qi
