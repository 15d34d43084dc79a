/*
 * Finds the folders the program runs from and reads its data from. ExecutableFolder asks SDL and
 * falls back to CurrentFolder; its result is meant to be passed to DataFolder, which probes two
 * candidates on disk. Returned paths go through WithSeparator, so callers can append a file name
 * directly.
 */
#include "platform/KnownFolders.h"

#include <SDL.h>

#include <filesystem>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace qi {

std::string WithSeparator(std::string path) {
  if (path.empty()) return "./";
  // The system's own separator, so a path the game shows reads as the system writes it.
  constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  // Either slash counts as an ending, so none is doubled.
  if (path.back() != '/' && path.back() != '\\') path += separator;
  return path;
}

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string("./") : WithSeparator(Utf8FromPath(p));
}

namespace {

// One of the two entries is enough. The error_code overloads turn a missing folder into false
// instead of an exception.
bool HoldsGameData(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder / "Levels", ec) ||
         std::filesystem::is_regular_file(folder / "music.wav", ec);
}

}  // namespace

// Expects the trailing separator: without it "/usr/games" would lose one level too many and give
// "/share/quorple-invader".
std::string DataFolder(const std::string& executableFolder) {
  const std::filesystem::path own = PathFromUtf8(executableFolder);
  // "/usr/games/" has the parent path "/usr/games"; its parent is the prefix.
  const std::filesystem::path shared =
      (own.parent_path().parent_path() / "share" / "quorple-invader").lexically_normal();
  std::string found;
  if (HoldsGameData(own))
    found = WithSeparator(executableFolder);
  else if (HoldsGameData(shared))
    found = WithSeparator(Utf8FromPath(shared));
  if (found.empty()) {
    SDL_LogWarn(LogApp, "No game data in %s nor in %s; playing on the built-in pictures and without music",
                WithSeparator(executableFolder).c_str(), WithSeparator(Utf8FromPath(shared)).c_str());
    return WithSeparator(executableFolder);
  }
  SDL_LogDebug(LogApp, "Data folder: %s", found.c_str());
  return found;
}

std::string ExecutableFolder() {
  char* base = SDL_GetBasePath();
  if (!base) return CurrentFolder();
  std::string path = base;
  // SDL hands over ownership of the buffer, so it is freed once copied.
  SDL_free(base);
  return WithSeparator(path);
}

}  // namespace qi
