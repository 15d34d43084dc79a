#include "platform/windows/ConsoleWindows.h"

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

// <local application data>\<program>, made where missing; empty when the system names none.
std::wstring LogFolder(const char* program) {
  PWSTR base = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)) && base) {
    folder = std::wstring(base) + L"\\" + WideFromUtf8(program);
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  CoTaskMemFree(base);
  return folder;
}

// The first line of a run in the log: two copies may write one log, and a run reads apart from
// the one before.
void MarkRunStart(std::FILE* log, const char* program) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::fprintf(log, "%s started %04u-%02u-%02u %02u:%02u:%02u, process %lu\n", program, now.wYear, now.wMonth,
               now.wDay, now.wHour, now.wMinute, now.wSecond,
               static_cast<unsigned long>(GetCurrentProcessId()));
  std::fflush(log);
}

}  // namespace

std::wstring PrepareRunLog(const std::wstring& folder, const std::wstring& program) {
  const std::wstring log = folder + L"\\" + program + L".log";
  const std::wstring old = folder + L"\\" + program + L".old.log";
  // Another copy that still writes the log holds it open, shared for reading and writing but not
  // for deleting (as the C runtime opens it): the move fails, and this run adds to that log.
  MoveFileExW(log.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
  return log;
}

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
  const std::wstring folder = LogFolder(program);
  if (folder.empty()) return;
  const std::wstring log = PrepareRunLog(folder, WideFromUtf8(program));
  // Both append, so their lines follow each other instead of overwriting.
  std::FILE* marked = nullptr;
  if (!err && _wfreopen(log.c_str(), L"a", stderr)) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    marked = stderr;
  }
  if (!out && _wfreopen(log.c_str(), L"a", stdout) && !marked) marked = stdout;
  if (marked) MarkRunStart(marked, program);
}

}  // namespace qi
