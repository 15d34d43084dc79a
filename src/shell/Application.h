#pragma once

#include <exception>
#include <string>

namespace qi {

// Asks the renderer for the plain 2D surface the game needs; call before the window opens.
void RegisterRenderingSetup();

// Runs the whole game: window, event loop, until the window closes. Returns the exit code.
// An exception that escapes start-up or a handler ends it with a message and a non-zero code.
int RunGame(int argc, char** argv);

// Says what went wrong on stderr and in a message box (show; a test passes its own), and
// returns the exit code for it.
int ReportFatalError(std::exception_ptr error, void (*show)(const std::string& text) = nullptr);

}  // namespace qi
