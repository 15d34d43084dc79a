#include "shell/Application.h"

int main(int argc, char** argv) {
  return qi::RunGame(argc, argv);
}
