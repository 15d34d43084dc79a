#include "shell/Application.h"

namespace qi {

int RunGame(int, char**) { return 0; }

}  // namespace qi
