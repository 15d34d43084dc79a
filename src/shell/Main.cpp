#include <SDL_main.h>  // where the system starts a program elsewhere (WinMain), SDL's start calls this main

#include "shell/Application.h"

int main(int argc, char** argv) {
  return qi::RunGame(argc, argv);
}
