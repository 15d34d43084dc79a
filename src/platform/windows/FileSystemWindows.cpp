// The file and folder services of platform/FileSystem.h on Windows. Every path is UTF-8 in the
// game and UTF-16 at each call into the system, so any user or folder name works.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Log.h"
#include "platform/windows/WindowsText.h"

#include <shlobj.h>

namespace qi {

namespace {

// --- what a path names ---

// A handle that closes itself.
class THandle {
 public:
  explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : FHandle(h) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Close() { Reset(INVALID_HANDLE_VALUE); }
  void Reset(HANDLE h) {
    if (Valid()) CloseHandle(FHandle);
    FHandle = h;
  }

 private:
  HANDLE FHandle;
};

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY;
}

// Opens what path names (a folder too) for asking about it, sharing it with everyone.
THandle OpenForQuery(const std::wstring& path, DWORD access = 0) {
  return THandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

struct TOpenedKind {
  TFileKind Kind = TFileKind::Missing;
  BY_HANDLE_FILE_INFORMATION Info{};
};

// What an open handle is: a folder, a file on a disk, or something else (a console, a pipe, a
// device such as NUL or COM1).
TOpenedKind KindOfHandle(HANDLE h) {
  TOpenedKind result;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    result.Kind = TFileKind::Other;
    return result;
  }
  if (!GetFileInformationByHandle(h, &result.Info)) {
    result.Kind = TFileKind::Other;
    return result;
  }
  result.Kind = (result.Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TFileKind::Directory : TFileKind::Regular;
  return result;
}

// --- saving ---

// ".<name>.<16 hex digits>.tmp" beside the target.
std::wstring UniqueTempPath(const std::wstring& folder, const std::wstring& name) {
  static std::mt19937_64 random{std::random_device{}()};
  wchar_t suffix[32];
  std::swprintf(suffix, 32, L".%016llx.tmp", static_cast<unsigned long long>(random()));
  return folder + L"." + name + suffix;
}

bool IsOurTempName(const std::wstring& candidate, const std::wstring& name) {
  const std::wstring prefix = L"." + name + L".";
  if (candidate.size() != prefix.size() + 16 + 4 || candidate.compare(0, prefix.size(), prefix) != 0 ||
      candidate.compare(candidate.size() - 4, 4, L".tmp") != 0)
    return false;
  return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end() - 4,
                     [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// A save killed midway leaves its temporary file. A live save holds its own open without sharing,
// so one that can be deleted is left over.
void RemoveLeftoverTempFiles(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"." + name + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> leftovers;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsOurTempName(found.cFileName, name))
      leftovers.push_back(folder + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& path : leftovers) DeleteFileW(path.c_str());
}

DWORD WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data(), chunk, &put, nullptr)) return GetLastError();
    bytes.remove_prefix(put);
  }
  return 0;
}

// For a folder that takes no new files. Room is reserved first, so a full disk fails before the
// old text is touched.
std::error_code WriteInPlace(const std::wstring& target, std::string_view bytes) {
  THandle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return WindowsErrorCode(GetLastError());
  if (KindOfHandle(h.Get()).Kind != TFileKind::Regular) return TFileError::NotRegular;
  LARGE_INTEGER size{};
  DWORD error = 0;
  if (!GetFileSizeEx(h.Get(), &size)) {
    error = GetLastError();
  } else if (static_cast<std::uint64_t>(size.QuadPart) < bytes.size()) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes.size());
    if (!SetFileInformationByHandle(h.Get(), FileAllocationInfo, &room, sizeof room)) {
      const DWORD e = GetLastError();
      if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) error = e;
    }
  }
  if (!error) error = WriteAll(h.Get(), bytes);
  if (!error && !SetEndOfFile(h.Get())) error = GetLastError();
  if (!error && !FlushFileBuffers(h.Get())) error = GetLastError();
  return error ? WindowsErrorCode(error) : std::error_code();
}

// The folder part of a path, with its separator; "" for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L"";
  return path.substr(0, cut + 1);
}

std::error_code MakeFolders(const std::wstring& folder) {
  if (folder.empty()) return {};
  std::wstring trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  const DWORD attributes = GetFileAttributesW(trimmed.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::error_code()
                                                   : std::make_error_code(std::errc::not_a_directory);
  const std::wstring parent = FolderOf(trimmed);
  if (!parent.empty() && parent != folder) {
    if (std::error_code ec = MakeFolders(parent)) return ec;
  }
  if (!CreateDirectoryW(trimmed.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return WindowsErrorCode(GetLastError());
  return {};
}

// A known folder's path as the system names it, whether or not it is there; empty when it names none.
std::wstring KnownFolder(REFKNOWNFOLDERID id, DWORD flags) {
  PWSTR wide = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &wide)) && wide) result = wide;
  CoTaskMemFree(wide);
  while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
  return result;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct TNamedDocuments {
  std::wstring Named;  // what the system names, empty for nothing
  bool Usable = false;
};

// The system's own answer follows the folder wherever it was moved (another drive, OneDrive) and
// whatever it is called in the user's language. It may name a folder that is not there (moved to
// a drive since removed, or never made): one whose parent is there is made, as a save would; one
// on a missing drive or share is not guessed at.
TNamedDocuments NamedDocuments() {
  TNamedDocuments result;
  result.Named = KnownFolder(FOLDERID_Documents, KF_FLAG_DONT_VERIFY);
  if (result.Named.empty()) return result;
  if (IsFolder(result.Named)) {
    result.Usable = true;
  } else if (IsFolder(FolderOf(result.Named)) && CreateDirectoryW(result.Named.c_str(), nullptr)) {
    SDL_LogInfo(LogApp, "Made the Documents folder %s, which Windows names but was missing",
                Utf8FromWide(result.Named).c_str());
    result.Usable = true;
  }
  return result;
}

}  // namespace

std::string DocumentsFolder() {
  const TNamedDocuments documents = NamedDocuments();
  if (documents.Usable) return WithSeparator(Utf8FromWide(documents.Named));
  const std::string here = CurrentFolder();
  SDL_LogWarn(LogApp, "Windows names no Documents folder that can be used; settings and high scores go to %s",
              here.c_str());
  return here;
}

TPlayerFilesFolder PlayerFilesFolder(const char* program) {
  const TNamedDocuments documents = NamedDocuments();
  if (documents.Usable) return {WithSeparator(Utf8FromWide(documents.Named)), {}};
  const std::string why = documents.Named.empty()
                              ? std::string("Windows does not say where your Documents folder is.")
                              : "Windows names " + Utf8FromWide(documents.Named) +
                                    " as your Documents folder, but it is not there and cannot be made.";
  const std::wstring local = KnownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE);
  std::string instead;
  if (!local.empty()) {
    const std::wstring own = local + L"\\" + WideFromUtf8(program);
    if (!MakeFolders(own)) instead = WithSeparator(Utf8FromWide(own));
  }
  if (instead.empty()) instead = CurrentFolder();
  SDL_LogWarn(LogApp, "%s Settings and high scores go to %s", why.c_str(), instead.c_str());
  return {instead, why + " Your settings and high scores are kept in " + instead + " instead."};
}

TFileKind KindOfFile(const std::string& path, std::error_code& error) {
  error.clear();
  const THandle h = OpenForQuery(WideFromUtf8(path));
  if (!h.Valid()) {
    const DWORD e = GetLastError();
    if (IsMissingError(e)) return TFileKind::Missing;
    // Held open without sharing, or not ours to open: something is there.
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TFileKind::Directory : TFileKind::Regular;
    error = WindowsErrorCode(e);
    return TFileKind::Missing;
  }
  return KindOfHandle(h.Get()).Kind;
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
  const THandle h = OpenForQuery(WideFromUtf8(path));
  if (!h.Valid()) return std::nullopt;
  const TOpenedKind kind = KindOfHandle(h.Get());
  if (kind.Kind != TFileKind::Regular && kind.Kind != TFileKind::Directory) return std::nullopt;
  return TFileIdentity{kind.Info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(kind.Info.nFileIndexHigh) << 32) | kind.Info.nFileIndexLow};
}

namespace {

std::error_code ReadWhole(const std::string& path, std::size_t maxBytes, std::string& bytes, bool pipes) {
  bytes.clear();
  const THandle h = OpenForQuery(WideFromUtf8(path), GENERIC_READ);
  if (!h.Valid()) {
    const DWORD e = GetLastError();
    if (IsMissingError(e)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return WindowsErrorCode(e);
  }
  const TOpenedKind kind = KindOfHandle(h.Get());
  if (kind.Kind == TFileKind::Directory) return std::make_error_code(std::errc::is_a_directory);
  const bool pipe = pipes && GetFileType(h.Get()) == FILE_TYPE_PIPE;
  if (kind.Kind != TFileKind::Regular && !pipe) return TFileError::NotRegular;
  const std::uint64_t size =
      pipe ? 0 : (static_cast<std::uint64_t>(kind.Info.nFileSizeHigh) << 32) | kind.Info.nFileSizeLow;
  if (size > maxBytes) return TFileError::TooLarge;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.Get(), buffer, sizeof buffer, &got, nullptr)) {
      // A pipe's writer closing its end is the pipe's end.
      if (pipe && GetLastError() == ERROR_BROKEN_PIPE) break;
      return WindowsErrorCode(GetLastError());
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + got > maxBytes) {
      bytes.clear();
      return TFileError::TooLarge;
    }
    bytes.append(buffer, got);
  }
  return {};
}

}  // namespace

std::error_code ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  return ReadWhole(path, maxBytes, bytes, false);
}

std::error_code ReadFileOrPipe(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  return ReadWhole(path, maxBytes, bytes, true);
}

std::error_code ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = WideFromUtf8(path);
  if (target.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const std::wstring folder = FolderOf(target);
  if (std::error_code ec = MakeFolders(folder)) return ec;

  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && !IsMissingError(GetLastError())) return WindowsErrorCode(GetLastError());
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::is_a_directory);
  if (exists) {
    const THandle h = OpenForQuery(target);
    if (h.Valid() && KindOfHandle(h.Get()).Kind != TFileKind::Regular) return TFileError::NotRegular;
  }
  // A file marked read-only is one its owner asked to keep as it is.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return WindowsErrorCode(ERROR_ACCESS_DENIED);
  // A file another program holds open without sharing cannot be replaced: said before anything is
  // written, as the replace call may leave a file of its own behind when it fails (Wine does).
  if (exists) {
    const THandle probe = OpenForQuery(target, DELETE);
    if (!probe.Valid() && GetLastError() == ERROR_SHARING_VIOLATION)
      return WindowsErrorCode(ERROR_SHARING_VIOLATION);
  }

  // What the replace call carries over is set on the new file too, so it holds wherever the
  // call is only a rename underneath.
  const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
                            : 0;
  const std::wstring name = target.substr(folder.size());
  RemoveLeftoverTempFiles(folder, name);
  std::wstring tempPath;
  THandle temp;
  DWORD error = 0;
  for (int attempt = 0; attempt < 16 && !temp.Valid(); ++attempt) {
    tempPath = UniqueTempPath(folder, name);
    // Unshared while this save lives, which tells a later save it is no leftover.
    temp.Reset(CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr));
    error = temp.Valid() ? 0 : GetLastError();
    if (error && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (!temp.Valid()) {
    if (exists && error == ERROR_ACCESS_DENIED) return WriteInPlace(target, bytes);
    return WindowsErrorCode(error);
  }
  error = WriteAll(temp.Get(), bytes);
  if (!error && !FlushFileBuffers(temp.Get())) error = GetLastError();
  temp.Close();
  if (!error) {
    // The replace call keeps the old file's attributes, security and creation time; a new file
    // is simply moved into place.
    const BOOL moved = exists ? ReplaceFileW(target.c_str(), tempPath.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                             nullptr, nullptr)
                              : MoveFileExW(tempPath.c_str(), target.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) error = GetLastError();
  }
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file was moved aside but the new one not into its place: the new text is whole in
    // the temporary file, so it goes in by a plain move, and stays there if even that fails.
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
      return {};
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return WindowsErrorCode(error);
  }
  if (error) {
    DeleteFileW(tempPath.c_str());
    // "The old file could not be moved aside": another program holds it open.
    if (error == ERROR_UNABLE_TO_REMOVE_REPLACED) error = ERROR_SHARING_VIOLATION;
    return WindowsErrorCode(error);
  }
  return {};
}

// Windows always has a display driver; the emulated-OpenGL worry is the X server's.
bool GraphicsDeviceAccessible() { return true; }

}  // namespace qi
