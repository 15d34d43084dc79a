#include "platform/Console.h"

namespace qi {

// A program started from a terminal has it as its streams; one started from a desktop menu has
// whatever the session gives it (its journal, usually), which is where its lines belong.
void ConnectStandardStreams(const char*) {}

}  // namespace qi
