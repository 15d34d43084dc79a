#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/Console.h"
#include "platform/windows/WindowsText.h"

namespace qi {

namespace {

// A stream the parent handed over: a console, a pipe or a file it redirected to.
bool Connected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::wstring LogPath(const char* program) {
  PWSTR base = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)) && base) {
    path = std::wstring(base) + L"\\" + WideFromUtf8(program);
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\" + WideFromUtf8(program) + L".log";
  }
  CoTaskMemFree(base);
  return path;
}

}  // namespace

void ConnectStandardStreams(const char* program) {
  const bool out = Connected(STD_OUTPUT_HANDLE), err = Connected(STD_ERROR_HANDLE);
  if (out && err) return;
  // Started from a console (cmd, PowerShell): print there, as a console program would.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    return;
  }
  // Started from Explorer or the Start menu: nobody would see the lines, so they are kept.
  const std::wstring log = LogPath(program);
  if (log.empty()) return;
  const HANDLE fresh = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fresh == INVALID_HANDLE_VALUE) return;
  CloseHandle(fresh);
  // Both append, so their lines follow each other instead of overwriting.
  if (!err && _wfreopen(log.c_str(), L"a", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (!out) _wfreopen(log.c_str(), L"a", stdout);
}

}  // namespace qi
