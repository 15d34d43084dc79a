#pragma once

#include <cstdio>
#include <string>

namespace qi {

struct TCommandLine {
  enum class TAction { Run, Help, Version, Unknown };
  TAction Action = TAction::Run;
  bool Verbose = false;
  std::string Unknown;  // the first argument not understood
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

const char* GameVersion();
std::string UsageText();

// Prints what the command line asks for (help and version to out, a mistake and the usage to
// err) and answers the exit code; -1 when the game should run.
int AnswerCommandLine(const TCommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace qi
