#include "platform/Log.h"

#include <cstdio>

#include "platform/Console.h"

namespace qi {

namespace {

const char* PriorityName(SDL_LogPriority priority) {
  switch (priority) {
    case SDL_LOG_PRIORITY_VERBOSE:
      return "verbose";
    case SDL_LOG_PRIORITY_DEBUG:
      return "debug";
    case SDL_LOG_PRIORITY_INFO:
      return "info";
    case SDL_LOG_PRIORITY_WARN:
      return "warning";
    case SDL_LOG_PRIORITY_ERROR:
      return "error";
    case SDL_LOG_PRIORITY_CRITICAL:
      return "critical";
    default:
      return "log";
  }
}

void WriteToStderr(void* program, int category, SDL_LogPriority priority, const char* message) {
  // One write per line, so lines from the picture workers do not interleave.
  std::fprintf(stderr, "%s [%s] %s: %s\n", static_cast<const char*>(program), LogCategoryName(category),
               PriorityName(priority), message);
  std::fflush(stderr);
}

}  // namespace

const char* LogCategoryName(int category) {
  switch (category) {
    case LogApp:
      return "app";
    case LogVideo:
      return "video";
    case LogAudio:
      return "audio";
    case LogLevels:
      return "levels";
    case LogScores:
      return "scores";
    case LogSettings:
      return "settings";
    default:
      return "sdl";
  }
}

void SetupLog(const char* program, bool verbose) {
  ConnectStandardStreams(program);
  if (verbose) {
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_DEBUG);
    // SDL echoes every error it records here at debug level, also those it meets on purpose while
    // probing (a call before its video system runs, a music decoder tried and passed over). They
    // read as failures that are none; a real failure reaches the log through the caller.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_ERROR, SDL_LOG_PRIORITY_WARN);
  } else {
    SDL_LogResetPriorities();
    for (int c = LogApp; c < LogCategoryEnd; ++c) SDL_LogSetPriority(c, SDL_LOG_PRIORITY_WARN);
  }
  // The name must outlive the log: callers pass a literal.
  SDL_LogSetOutputFunction(WriteToStderr, const_cast<char*>(program));
}

}  // namespace qi
