#pragma once

// UTF-8, the game's text, to and from UTF-16, the system's; and the system's error numbers as
// std::error_code.

#include <windows.h>
// The system's header names its ANSI/Unicode pair this way; the game's qi::ReplaceFile is meant.
#undef ReplaceFile

#include <string>
#include <string_view>
#include <system_error>

namespace qi {

// Bytes that are no UTF-8 become U+FFFD, so a damaged name can still be shown and fails to open.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// A Windows error number (GetLastError) as an error_code whose message is the system's own text
// in the user's language; the common ones compare equal to their std::errc (access denied to
// errc::permission_denied, a missing file to errc::no_such_file_or_directory...). A file held
// open by another program reads as such.
std::error_code WindowsErrorCode(DWORD error);

}  // namespace qi
