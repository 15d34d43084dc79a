// The file and folder services of platform/FileSystem.h on POSIX systems (Linux and its kin).

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Log.h"

namespace qi {

namespace {

namespace fs = std::filesystem;

std::error_code ErrnoCode(int error) {
  return {error, std::generic_category()};
}

// --- the Documents folder, as the XDG user directories name it ---

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvironmentValue("HOME");
  if (home.empty()) {
    SDL_LogWarn(LogApp, "HOME is not set; settings and high scores go to %s", CurrentFolder().c_str());
    return CurrentFolder();
  }
  return WithSeparator(home);
}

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

// --- saving ---

// The file a chain of symbolic links ends at (which may not exist yet).
fs::path FinalTarget(const fs::path& path, std::error_code& error) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return {};
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  error = ErrnoCode(ELOOP);
  return {};
}

int WriteAll(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t put = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += put;
  }
  return 0;
}

// ".<name>.<16 hex digits>.tmp" beside the target.
fs::path UniqueTempPath(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  return target.parent_path() / ("." + target.filename().string() + suffix);
}

// A name UniqueTempPath makes for the file `name`.
bool IsOurTempName(const std::string& candidate, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (candidate.size() != prefix.size() + 16 + 4 || !candidate.starts_with(prefix) ||
      !candidate.ends_with(".tmp"))
    return false;
  return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end() - 4,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Creates a file that did not exist before, so a clash with another writer cannot clobber it,
// and locks it while this save is alive. Returns -1 with the error in error.
int CreateTempFile(const fs::path& target, mode_t mode, fs::path& tempPath, int& error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempPath = UniqueTempPath(target);
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      flock(fd, LOCK_EX | LOCK_NB);  // marks it as in use; see RemoveLeftoverTempFiles
      return fd;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  return -1;
}

// A save killed midway leaves its temporary file. A live save holds a lock on its own, so a file
// that can be locked is left over and goes.
void RemoveLeftoverTempFiles(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> leftovers;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsOurTempName(it->path().filename().string(), name)) leftovers.push_back(it->path());
  }
  for (const fs::path& path : leftovers) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
}

// For a folder that takes no new files. Room is reserved first, so a full disk fails before
// the old text is touched.
std::error_code WriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ErrnoCode(errno);
  int error = 0;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    close(fd);
    return TFileError::NotRegular;
  } else if (static_cast<std::uintmax_t>(info.st_size) < bytes.size()) {
    const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (reserved == ENOSPC || reserved == EFBIG || reserved == EDQUOT) error = reserved;
  }
  if (!error) error = WriteAll(fd, bytes);
  if (!error && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  close(fd);
  return error ? ErrnoCode(error) : std::error_code();
}

void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string DocumentsFolder() {
  try {
    const std::string home = HomeFolder();
    if (std::string dir = EnvironmentValue("XDG_DOCUMENTS_DIR"); !dir.empty())
      return WithSeparator(ExpandHome(dir, home));
    if (EnvironmentValue("HOME").empty()) return home;  // the current directory
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty()) config = home + ".config";
    if (std::string dir = ReadUserDirs(WithSeparator(config) + "user-dirs.dirs", home); !dir.empty())
      return WithSeparator(dir);
    return home + "Documents/";
  } catch (...) {
    SDL_LogWarn(LogApp, "The Documents folder could not be worked out; using the current folder");
    return "./";
  }
}

// Saving makes a missing Documents folder (ReplaceFile makes the folders on the way).
TPlayerFilesFolder PlayerFilesFolder(const char*) {
  return {DocumentsFolder(), {}};
}

TFileKind KindOfFile(const std::string& path, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = ErrnoCode(errno);
    return TFileKind::Missing;
  }
  if (S_ISREG(info.st_mode)) return TFileKind::Regular;
  if (S_ISDIR(info.st_mode)) return TFileKind::Directory;
  return TFileKind::Other;
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return TFileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

// Opened non-blocking, so a FIFO or a device put in place of the file cannot stall the caller.
std::error_code ReadWhole(const std::string& path, std::size_t maxBytes, std::string& bytes, bool pipes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::make_error_code(std::errc::no_such_file_or_directory);
    return ErrnoCode(errno);
  }
  std::error_code result;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    result = ErrnoCode(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(info.st_mode) && !(pipes && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    result = TFileError::NotRegular;
  } else if (!S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // A pipe is read to its end: opened without waiting for a writer, then read waiting for data.
    result = ErrnoCode(errno);
  } else if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    result = TFileError::TooLarge;
  } else {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        result = ErrnoCode(errno);
        break;
      }
      // The file may grow while it is read.
      if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
        result = TFileError::TooLarge;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return result;
}

}  // namespace

std::error_code ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  return ReadWhole(path, maxBytes, bytes, false);
}

std::error_code ReadFileOrPipe(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  return ReadWhole(path, maxBytes, bytes, true);
}

std::error_code ReplaceFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  const fs::path target = FinalTarget(path, ec);
  if (ec) return ec;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  if (ec) return ec;

  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return ErrnoCode(errno);
  if (exists && S_ISDIR(old.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (exists && !S_ISREG(old.st_mode)) return TFileError::NotRegular;

  RemoveLeftoverTempFiles(folder, target.filename().string());
  fs::path tempPath;
  int error = 0;
  // A new file gets the usual permissions; a replaced one keeps its own, set before the rename.
  const int fd = CreateTempFile(target, exists ? 0600 : 0666, tempPath, error);
  if (fd < 0) {
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) return WriteInPlace(target, bytes);
    return ErrnoCode(error);
  }
  if (exists) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) (void)!fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
  }
  error = WriteAll(fd, bytes);
  if (!error && fsync(fd) != 0) error = errno;
  if (!error && rename(tempPath.c_str(), target.c_str()) != 0) error = errno;
  if (error) unlink(tempPath.c_str());
  close(fd);
  if (error) return ErrnoCode(error);
  SyncFolder(folder);
  return {};
}

bool GraphicsDeviceAccessible() {
  if (access("/dev/nvidiactl", R_OK | W_OK) == 0) return true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("renderD") || name.starts_with("card")) &&
        access(entry.path().c_str(), R_OK | W_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace qi
