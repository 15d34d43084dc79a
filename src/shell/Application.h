#pragma once

namespace qi {

// Runs the whole game: window, event loop, until the window closes. Returns the exit code.
int RunGame(int argc, char** argv);

}  // namespace qi
