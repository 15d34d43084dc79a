#pragma once

namespace qi {

// Asks the renderer for the plain 2D surface the game needs; call before the window opens.
void RegisterRenderingSetup();

// Runs the whole game: window, event loop, until the window closes. Returns the exit code.
int RunGame(int argc, char** argv);

}  // namespace qi
