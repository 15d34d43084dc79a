/*
 * Converts text between UTF-8 and UTF-16 and wraps Windows error numbers as std::error_code.
 * WindowsErrorCode only pairs a number with one shared category object; the category does its work
 * later, when a caller asks for the message or compares the code with a std::errc. The system's
 * messages arrive as UTF-16 and go through Utf8FromWide, so error texts rely on the conversions
 * too.
 */
#include "platform/windows/WindowsText.h"

namespace qi {

namespace {

class TWindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int value) const override {
    switch (static_cast<DWORD>(value)) {
      // The same words as on other systems, and plain ones for what only Windows does.
      case ERROR_ACCESS_DENIED:
        return "Permission denied";
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return "Another program has the file open";
      default:
        break;
    }
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast. On failure
    // length is 0 and text stays null, which LocalFree accepts.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(value), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    // System messages end in a full stop and a line break: "The handle is invalid.\r\n" becomes
    // "The handle is invalid".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                               result.back() == '.'))
      result.pop_back();
    return result.empty() ? "Windows error " + std::to_string(value) : result;
  }

  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<DWORD>(value)) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return std::errc::no_such_file_or_directory;
      case ERROR_ACCESS_DENIED:
      case ERROR_WRITE_PROTECT:
        return std::errc::permission_denied;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::device_or_resource_busy;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ERROR_DIRECTORY:
        return std::errc::not_a_directory;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return std::errc::not_enough_memory;
      case ERROR_FILENAME_EXCED_RANGE:
        return std::errc::filename_too_long;
      default:
        // An unlisted number stays in this category and so equals no std::errc.
        return {value, *this};
    }
  }
};

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only counts the UTF-16 units, the second writes them. The size is passed
  // because a string_view need not end in a zero.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::error_code WindowsErrorCode(DWORD error) {
  // An error_code points to its category and compares it by address, so one object must serve
  // every call.
  static const TWindowsCategory category;
  return {static_cast<int>(error), category};
}

}  // namespace qi
