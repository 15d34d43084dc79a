#include "platform/KnownFolders.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Log.h"

#if defined(_WIN32)
#include <shlobj.h>
#include <windows.h>
#endif

namespace qi {

namespace {

std::string WithSeparator(std::string path) {
  if (path.empty()) return "./";
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string("./") : WithSeparator(p.string());
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

[[maybe_unused]] std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    SDL_LogWarn(LogApp, "HOME is not set; settings and high scores go to %s", CurrentFolder().c_str());
    return CurrentFolder();
  }
  return WithSeparator(home);
}

#if !defined(_WIN32) && !defined(__APPLE__) && !defined(__ANDROID__)
// Replaces a leading $HOME or ${HOME}; user-dirs.dirs allows nothing else.
std::string ExpandHome(const std::string& value, const std::string& home) {
  std::string rest;
  if (value.rfind("${HOME}", 0) == 0)
    rest = value.substr(7);
  else if (value.rfind("$HOME", 0) == 0)
    rest = value.substr(5);
  else
    return value;
  std::string base = home;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + rest;
}

// The XDG_DOCUMENTS_DIR entry of a user-dirs.dirs file, or empty.
std::string ReadUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  if (!in) return {};
  std::string line, found;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    static const std::string key = "XDG_DOCUMENTS_DIR";
    if (line.compare(start, key.size(), key) != 0) continue;
    size_t eq = line.find_first_not_of(" \t", start + key.size());
    if (eq == std::string::npos || line[eq] != '=') continue;
    std::string value = line.substr(eq + 1);
    const size_t a = value.find_first_not_of(" \t");
    value = a == std::string::npos ? std::string() : value.substr(a);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) found = ExpandHome(value, home);  // the last entry wins
  }
  return found;
}
#endif

}  // namespace

std::string DocumentsFolder() {
  try {
#if defined(_WIN32)
    PWSTR wide = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &wide))) {
      const std::u8string u8 = std::filesystem::path(wide).u8string();
      result.assign(reinterpret_cast<const char*>(u8.data()), u8.size());
    }
    CoTaskMemFree(wide);
    if (!result.empty()) return WithSeparator(result);
    return CurrentFolder();
#elif defined(__ANDROID__)
    if (const char* p = SDL_AndroidGetInternalStoragePath()) return WithSeparator(p);
    return CurrentFolder();
#elif defined(__APPLE__)
    return HomeFolder() + "Documents/";
#else
    const std::string home = HomeFolder();
    if (std::string dir = Env("XDG_DOCUMENTS_DIR"); !dir.empty()) return WithSeparator(ExpandHome(dir, home));
    if (Env("HOME").empty()) return home;  // the current directory
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = home + ".config";
    if (std::string dir = ReadUserDirs(WithSeparator(config) + "user-dirs.dirs", home); !dir.empty())
      return WithSeparator(dir);
    return home + "Documents/";
#endif
  } catch (...) {
    SDL_LogWarn(LogApp, "The Documents folder could not be worked out; using the current folder");
    return "./";
  }
}

namespace {

bool HoldsGameData(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder / "Levels", ec) ||
         std::filesystem::is_regular_file(folder / "music.wav", ec);
}

}  // namespace

std::string DataFolder(const std::string& executableFolder) {
  const std::filesystem::path own(executableFolder);
  // "/usr/games/" has the parent path "/usr/games"; its parent is the prefix.
  const std::filesystem::path shared =
      (own.parent_path().parent_path() / "share" / "quorple-invader").lexically_normal();
  std::string found;
  if (HoldsGameData(own))
    found = WithSeparator(executableFolder);
  else if (HoldsGameData(shared))
    found = WithSeparator(shared.string());
  if (found.empty()) {
    SDL_LogWarn(LogApp, "No game data in %s nor in %s; playing on the built-in pictures and without music",
                WithSeparator(executableFolder).c_str(), WithSeparator(shared.string()).c_str());
    return WithSeparator(executableFolder);
  }
  SDL_LogDebug(LogApp, "Data folder: %s", found.c_str());
  return found;
}

std::string ExecutableFolder() {
  char* base = SDL_GetBasePath();
  if (!base) return CurrentFolder();
  std::string path = base;
  SDL_free(base);
  return WithSeparator(path);
}

}  // namespace qi
