/*
 * Turns the program's arguments into one TCommandLine and answers the requests that need no game.
 * ParseCommandLine walks the arguments once, left to right, with Action as the state that decides
 * what a later argument may still change; once it is Unknown it stays so. Options that only
 * qualify a command are judged after the walk. AnswerCommandLine then takes the result and either
 * prints and gives an exit code, or gives -1 so that its caller carries on.
 */
#include "shell/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "scene/Rules.h"

#ifndef QI_VERSION
// Used when the build defines no version of its own.
#define QI_VERSION "0.0.0"
#endif

namespace qi {

namespace {

// A place in the list: digits only, from 1.
bool ParseScoreNumber(std::string_view text, int& number) {
  // Nine digits make at most 999999999, which fits a 32-bit int, so the sum below cannot overflow.
  // Length counts leading zeros too: "0000000001" is refused.
  if (text.empty() || text.size() > 9) return false;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // "12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
    n = n * 10 + (c - '0');
  }
  // "0" and "000" are all digits but no place in the list. On every refusal number keeps its old
  // value.
  if (n < 1) return false;
  number = n;
  return true;
}

constexpr std::string_view kFrameLog = "--frame-log";

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  using TAction = TCommandLine::TAction;
  // A mistake outranks everything else: nothing is started or printed on a guess.
  auto mistake = [&line](std::string_view arg, std::string text = {}) {
    // The first mistake is the one reported; later ones leave its text alone. An empty text makes
    // AnswerCommandLine fall back to its "unknown option" wording.
    if (line.Action != TAction::Unknown) {
      line.Unknown = std::string(arg);
      line.Mistake = std::move(text);
    }
    line.Action = TAction::Unknown;
  };
  // The replay commands each stand alone; help and version give way to them.
  auto command = [&](std::string_view arg, TAction action) {
    if (line.Action == TAction::Unknown) return false;
    // Run, Help and Version may be replaced, a replay command may not, not even by itself given
    // twice.
    if (line.Action == TAction::VerifyReplays || line.Action == TAction::ExportReplay || line.Action == TAction::Replay) {
      std::string text = "'";
      text.append(arg).append("' cannot go with another replay command");
      mistake(arg, std::move(text));
      return false;
    }
    line.Action = action;
    return true;
  };
  // Held until the loop ends, so that either may stand before its command, as in "--verify
  // --replay FILE".
  bool verify = false, force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    // Moves i past the value, so the loop does not read it as an option. Whatever follows is
    // taken, even with a leading dash; at the end i stays put and the answer is null.
    auto next = [&]() -> const char* { return i + 1 < argc && argv[i + 1] ? argv[++i] : nullptr; };
    if (arg == kFrameLog || arg.starts_with("--frame-log=")) {
      const bool joined = arg.size() > kFrameLog.size();
      // For "--frame-log=a.txt" the name is 11 characters and 1 more skips the '=', so the value
      // starts at index 12. Nothing after the '=' leaves an empty value, a mistake like a missing
      // one.
      const char* value = joined ? argv[i] + kFrameLog.size() + 1 : next();
      if (!value || !*value)
        mistake(kFrameLog, "option '--frame-log' needs a file name");
      else
        line.FrameLog = value;
    } else if (arg == "--no-smooth") {
      line.Smooth = false;
    } else if (arg == "--help" || arg == "-h") {
      // Only Run gives way, so of help and version the first given wins.
      if (line.Action == TAction::Run) line.Action = TAction::Help;
    } else if (arg == "--version") {
      if (line.Action == TAction::Run) line.Action = TAction::Version;
    } else if (arg == "--verbose") {
      line.Verbose = true;
    } else if (arg == "--verify-replays") {
      command(arg, TAction::VerifyReplays);
    } else if (arg == "--export-replay") {
      // Both values are consumed before either is judged, so a bad number does not leave FILE to
      // be read as an option.
      const char* number = next();
      const char* file = next();
      int n = 0;
      if (!number || !file) {
        mistake(arg, "--export-replay needs the score's place in the list and a file name");
      } else if (!ParseScoreNumber(number, n)) {
        mistake(arg, "--export-replay: '" + std::string(number) + "' is not a place in the list (1, 2, ...)");
      } else if (!*file) {
        mistake(arg, "--export-replay needs a file name");
      } else if (command(arg, TAction::ExportReplay)) {
        line.ScoreNumber = n;
        line.ReplayFile = file;
      }
    } else if (arg == "--replay") {
      const char* file = next();
      if (!file || !*file) {
        mistake(arg, "--replay needs a file name");
      } else if (command(arg, TAction::Replay)) {
        line.ReplayFile = file;
      }
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg == "--force") {
      force = true;
    } else {
      mistake(arg);
    }
  }
  // A mistake already found is kept. One found here sets Unknown, which skips the check of --force
  // too.
  if (verify && line.Action != TAction::Unknown) {
    if (line.Action == TAction::Replay)
      line.Verify = true;
    else
      mistake("--verify", "--verify goes with --replay FILE");
  }
  if (force && line.Action != TAction::Unknown) {
    if (line.Action == TAction::ExportReplay)
      line.Force = true;
    else
      mistake("--force", "--force goes with --export-replay N FILE");
  }
  return line;
}

const char* GameVersion() {
  return QI_VERSION;
}

std::string UsageText() {
  return std::string(
             "Usage: QuorpleInvader [--verbose] [--no-smooth] [--frame-log FILE]\n"
             "       QuorpleInvader --help | --version\n"
             "       QuorpleInvader --verify-replays\n"
             "       QuorpleInvader --export-replay N FILE [--force]\n"
             "       QuorpleInvader --replay FILE [--verify]\n"
             "An arcade shooter: steer the ship along the bottom and stop the marching aliens.\n"
             "\n"
             "  --verbose            also log what the game finds and loads (to standard error)\n"
             "  --no-smooth          draw only when the game moves (about 28 times a second)\n"
             "                       instead of gliding at the display's rate\n"
             "  --frame-log FILE     write a line to FILE for every frame shown: when it was\n"
             "                       shown (microseconds, monotonic clock), the ticks run so far,\n"
             "                       and, on the first frame after the tick that applied an input,\n"
             "                       when that input arrived\n"
             "  --help               show this help and exit\n"
             "  --version            show the version and exit\n"
             "  --verify-replays     play every stored game back and check it reaches its score\n"
             "  --export-replay N FILE  write the recording of the N-th score in the list to FILE\n"
             "                       (a new file, in a folder that exists)\n"
             "  --force              with --export-replay: replace FILE when it exists\n"
             "  --replay FILE        watch a recorded game in the window (FILE may be a pipe,\n"
             "                       such as /dev/stdin)\n"
             "  --replay FILE --verify  play a recording back and print the score it reaches\n"
             "\n"
             "Keys in play: Left/Right or A/D move, Space/Up/W/Z fire, P or Pause pauses,\n"
             "Escape asks to leave the game, Shift+J skips the level (") +
         std::to_string(kLevelSkipPoints) + " points).\n";
}

namespace {

// An answer that did not reach its reader (a full disk, a closed pipe) is a failure like any
// other: said on err and in the exit code.
// errno is what the failed write left, when the C library sets it.
int Delivered(std::FILE* out, std::FILE* err) {
  // Saved first, because the flush may overwrite it. The callers clear errno before printing, so
  // an older error is not blamed.
  const int written = errno;
  errno = 0;
  // Output is buffered, so a failure may show only at the flush; ferror catches one that happened
  // earlier, while printing.
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  const int error = errno ? errno : written;
  std::fprintf(err, "QuorpleInvader: cannot write to standard output: %s\n",
               error ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

int AnswerCommandLine(const TCommandLine& line, std::FILE* out, std::FILE* err) {
  switch (line.Action) {
    case TCommandLine::TAction::Run:
    case TCommandLine::TAction::VerifyReplays:
    case TCommandLine::TAction::ExportReplay:
    case TCommandLine::TAction::Replay:
      // Negative, so it cannot be confused with the exit codes 0, 1 and 2 given below.
      return -1;
    case TCommandLine::TAction::Help:
      errno = 0;
      std::fputs(UsageText().c_str(), out);
      return Delivered(out, err);
    case TCommandLine::TAction::Version:
      errno = 0;
      std::fprintf(out, "QuorpleInvader %s\n", GameVersion());
      return Delivered(out, err);
    case TCommandLine::TAction::Unknown:
      if (!line.Mistake.empty())
        std::fprintf(err, "QuorpleInvader: %s\n%s", line.Mistake.c_str(), UsageText().c_str());
      else
        std::fprintf(err, "QuorpleInvader: unknown option '%s'\n%s", line.Unknown.c_str(), UsageText().c_str());
      return 2;
  }
  return 2;
}

}  // namespace qi
