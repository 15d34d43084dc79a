#pragma once

#include <SDL_log.h>

namespace qi {

// One log category per subsystem, so every line says where it comes from. Degraded paths log a
// warning; what was found and loaded logs at debug level and shows only with --verbose.
enum TLogCategory : int {
  LogApp = SDL_LOG_CATEGORY_CUSTOM,  // start-up, command line, data folders
  LogVideo,                          // window, fonts, textures, built-in pictures
  LogAudio,                          // sound device, music, effects
  LogLevels,                         // level packs
  LogScores,                         // the high-score table
  LogSettings,                       // the settings file
  LogCategoryEnd
};

// The name a line shows for its category ("app", "video", ...); "sdl" for SDL's own.
const char* LogCategoryName(int category);

// Sends every line to stderr (connected first: see ConnectStandardStreams), prefixed with the
// program's name and the category. Quiet by default (warnings and errors only); verbose shows
// debug lines, SDL's own included, but not SDL's echo of the error texts it records
// (SDL_GetError), which callers report where they matter.
// `program` must outlive the log (a literal).
void SetupLog(const char* program, bool verbose);

}  // namespace qi
