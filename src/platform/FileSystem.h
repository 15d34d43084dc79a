#pragma once

// The file and folder services that differ between operating systems. Each system implements
// every function below in a folder of its own (platform/posix/ today); the build picks the folder
// for the target system, and nothing else in the tree asks which system it runs on.
//
// Paths are UTF-8 text. Nothing here throws (short of running out of memory). Failures come back
// as std::error_code: the system's error numbers in std::generic_category(), plus TFileError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qi {

// Failures of the services below that are no error number of the system.
enum class TFileError {
  NotRegular = 1,  // "it is not a regular file": a FIFO, a device, a socket in its place
  TooLarge,        // more bytes than the caller allows
};
const std::error_category& FileErrorCategory();
std::error_code make_error_code(TFileError e);

}  // namespace qi

template <>
struct std::is_error_code_enum<qi::TFileError> : std::true_type {};

namespace qi {

// --- folders ---

// The user's Documents folder, ending in "/". Where it cannot be worked out, the current folder,
// with a log line saying so. On Windows a Documents folder the system names but that is missing is
// made when the folder it would live in is there.
std::string DocumentsFolder();

// Where the player's own files (settings, scores) go, ending in a separator.
struct TPlayerFilesFolder {
  std::string Path;
  // Empty when Path is the Documents folder above. Else, in words for the player, why it could not
  // be used and where the files go instead; the caller says it where the player sees it.
  std::string Notice;
};

// The Documents folder, as above. On Windows, where it cannot be used (the system names none, or
// one that is missing and cannot be made there), a folder of the program's own for this user
// instead, <local application data>\<program>, the same on every run; the current folder (which is
// C:\Windows for some launchers) only where even that cannot be made.
TPlayerFilesFolder PlayerFilesFolder(const char* program);

// --- what a path names ---

enum class TFileKind { Missing, Regular, Directory, Other };

// What path names, following links; Missing also where a folder on the way is missing.
// Any other failure to ask gives Missing with error set.
TFileKind KindOfFile(const std::string& path, std::error_code& error);

// Which file a path names: equal identities, the same file; a file deleted or replaced (a rename
// over it) has another identity from then on.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;  // the file's number on its device (its inode)
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at path, following links; none when nothing is there or it cannot be asked.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

// --- reading and saving whole files ---

// Reads the whole regular file at path into bytes (replacing them), never blocking on a FIFO or
// device. Fails with errc::no_such_file_or_directory when nothing is there (also where a folder on
// the way is missing or a file), errc::is_a_directory, TFileError::NotRegular, TFileError::TooLarge
// when it holds more than maxBytes (also when it grows past them while it is read), else the
// system's error.
std::error_code ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// As ReadRegularFile, but a pipe (a FIFO, or standard input given as /dev/stdin) is read too, to
// its end and within maxBytes. Devices are still refused.
std::error_code ReadFileOrPipe(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Replaces the contents of the file at path by bytes, so that a failed or killed save leaves the
// old file whole and nobody ever reads a mix:
// - a link (or a chain of them) stays as it is and the file it ends at is saved;
// - the file keeps its permissions (and its owner, where the process may keep it);
// - missing folders are made, and what earlier saves that were killed left beside the file goes;
// - where the folder takes no new files but the file may be written, it is written in place,
//   after room for the new contents is reserved, so a full disk fails before the old is touched;
// - anything but a regular file (or nothing) at path is left alone: errc::is_a_directory or
//   TFileError::NotRegular.
std::error_code ReplaceFile(const std::string& path, std::string_view bytes);

// --- devices ---

// Whether this process may open a graphics device's node for reading and writing (Linux's
// /dev/dri/card*, /dev/dri/renderD*, /dev/nvidiactl); false on a system without such nodes.
bool GraphicsDeviceAccessible();

}  // namespace qi
