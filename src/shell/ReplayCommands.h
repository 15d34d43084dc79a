#pragma once

#include <cstdio>
#include <string>

#include "shell/CommandLine.h"

namespace qi {

// Answers --verify-replays, --export-replay N FILE and --replay FILE --verify without opening the
// window: reports go to out, failures to err. The high-score table is the one in
// documentsFolder. Returns the exit code: 0 when all is well, 1 on a mismatch or a failure.
int RunReplayCommand(const TCommandLine& line, const std::string& documentsFolder, std::FILE* out,
                     std::FILE* err);

class TGameForm;

// --replay FILE without --verify: the recording is watched in the window, over the main menu; a
// file that cannot be read is said in a message and the game goes on at the main menu.
void WatchReplayFile(TGameForm& form, const std::string& path);

// A name as a terminal may show it: control characters become '?'.
std::string PrintableName(const std::string& name);

}  // namespace qi
