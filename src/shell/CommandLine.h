#pragma once

#include <cstdio>
#include <string>

namespace qi {

struct TCommandLine {
  enum class TAction { Run, Help, Version, Unknown, VerifyReplays, ExportReplay, Replay };
  TAction Action = TAction::Run;
  bool Verbose = false;
  bool Smooth = true;      // frames at the display's rate with motion between ticks
  std::string FrameLog;    // where to log every presented frame; empty for nowhere
  std::string Unknown;     // the first argument not understood
  std::string Mistake;     // what is wrong with an option's values, when that is the mistake
  int ScoreNumber = 0;     // --export-replay: the score's place in the list, from 1
  std::string ReplayFile;  // --export-replay and --replay
  bool Verify = false;     // --replay FILE --verify
  bool Force = false;      // --export-replay N FILE --force: an existing FILE may be replaced
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

const char* GameVersion();
std::string UsageText();

// Prints what the command line asks for (help and version to out, a mistake and the usage to
// err) and answers the exit code; -1 when the game should run (to watch a recording too) or a
// replay command is asked for.
// Help or version that cannot be written (a full disk) is said on err and answers 1.
int AnswerCommandLine(const TCommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace qi
