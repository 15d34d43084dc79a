#include "shell/CommandLine.h"

#include <string_view>

#ifndef QI_VERSION
#define QI_VERSION "0.0.0"
#endif

namespace qi {

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--help" || arg == "-h") {
      if (line.Action == TCommandLine::TAction::Run) line.Action = TCommandLine::TAction::Help;
    } else if (arg == "--version") {
      if (line.Action == TCommandLine::TAction::Run) line.Action = TCommandLine::TAction::Version;
    } else if (arg == "--verbose") {
      line.Verbose = true;
    } else {
      // A mistake outranks everything else: nothing is started or printed on a guess.
      if (line.Action != TCommandLine::TAction::Unknown) line.Unknown = std::string(arg);
      line.Action = TCommandLine::TAction::Unknown;
    }
  }
  return line;
}

const char* GameVersion() {
  return QI_VERSION;
}

std::string UsageText() {
  return "Usage: QuorpleInvader [--verbose]\n"
         "       QuorpleInvader --help | --version\n"
         "An arcade shooter: steer the ship along the bottom and stop the marching aliens.\n"
         "\n"
         "  --verbose  also log what the game finds and loads (to standard error)\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n";
}

int AnswerCommandLine(const TCommandLine& line, std::FILE* out, std::FILE* err) {
  switch (line.Action) {
    case TCommandLine::TAction::Run:
      return -1;
    case TCommandLine::TAction::Help:
      std::fputs(UsageText().c_str(), out);
      return 0;
    case TCommandLine::TAction::Version:
      std::fprintf(out, "QuorpleInvader %s\n", GameVersion());
      return 0;
    case TCommandLine::TAction::Unknown:
      std::fprintf(err, "QuorpleInvader: unknown option '%s'\n%s", line.Unknown.c_str(), UsageText().c_str());
      return 2;
  }
  return 2;
}

}  // namespace qi
