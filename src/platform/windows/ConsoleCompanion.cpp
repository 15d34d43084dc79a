#include "platform/windows/ConsoleCompanion.h"

#include <algorithm>
#include <vector>

#include "platform/windows/WindowsText.h"

namespace qi {

std::wstring ProgramBeside(const std::wstring& self) {
  const std::size_t slash = self.find_last_of(L"\\/");
  const std::size_t dot = self.find_last_of(L'.');
  const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  return (hasExtension ? self.substr(0, dot) : self) + L".exe";
}

std::wstring CommandLineFor(const std::wstring& program, std::wstring_view commandLine) {
  // The program's own name ends at its closing quote, or else at the first blank; the arguments
  // after it go on untouched, so their quotes and backslashes mean what they meant.
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    end = commandLine.find(L'"', 1);
    end = end == std::wstring_view::npos ? commandLine.size() : end + 1;
  } else {
    while (end < commandLine.size() && commandLine[end] != L' ' && commandLine[end] != L'\t') ++end;
  }
  return L"\"" + program + L"\"" + std::wstring(commandLine.substr(end));
}

std::wstring TUtf8Pieces::Take(std::string_view bytes) {
  FPending.append(bytes);
  // Where the last character is still missing bytes, it waits for them.
  std::size_t whole = FPending.size();
  for (std::size_t back = 1; back <= 3 && back <= FPending.size(); ++back) {
    const auto c = static_cast<unsigned char>(FPending[FPending.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) whole = FPending.size() - back;
    break;
  }
  std::wstring text = WideFromUtf8(std::string_view(FPending).substr(0, whole));
  FPending.erase(0, whole);
  return text;
}

std::wstring TUtf8Pieces::Finish() {
  std::wstring text = WideFromUtf8(FPending);
  FPending.clear();
  return text;
}

namespace {

// Ctrl+C and the console's closing arrive on a thread of their own; the child is set before they
// are listened to.
HANDLE gChild = nullptr;
DWORD gChildId = 0;

BOOL CALLBACK CloseWindowOfChild(HWND window, LPARAM closed) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == gChildId && IsWindowVisible(window)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    *reinterpret_cast<bool*>(closed) = true;
  }
  return TRUE;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  bool closed = false;
  EnumWindows(CloseWindowOfChild, reinterpret_cast<LPARAM>(&closed));
  // A command-line run has no window to ask: it ends as a console program ends on Ctrl+C.
  if (!closed) TerminateProcess(gChild, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;  // this process waits for the child and returns its code
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void WriteToConsole(HANDLE console, const std::wstring& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    if (!WriteConsoleW(console, text.data() + done, chunk, &put, nullptr) || put == 0) return;
    done += put;
  }
}

// One of the child's output streams. Where this process's stream is a console, the child writes
// into a pipe and a thread turns what comes into UTF-16; else the child gets this process's
// stream itself.
struct TStream {
  HANDLE Own = INVALID_HANDLE_VALUE;    // this process's stream
  HANDLE Child = INVALID_HANDLE_VALUE;  // what the child gets, inheritable
  HANDLE Read = INVALID_HANDLE_VALUE;   // the pipe's end read here, for a console
  HANDLE Relay = nullptr;               // the thread that reads it
};

DWORD WINAPI RelayToConsole(LPVOID param) {
  TStream& s = *static_cast<TStream*>(param);
  TUtf8Pieces pieces;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(s.Read, buffer, sizeof buffer, &got, nullptr) && got > 0)
    WriteToConsole(s.Own, pieces.Take(std::string_view(buffer, got)));
  WriteToConsole(s.Own, pieces.Finish());
  return 0;
}

HANDLE Inheritable(HANDLE h) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!h || h == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  return copy;
}

TStream Connect(DWORD which) {
  TStream s;
  s.Own = GetStdHandle(which);
  if (IsConsole(s.Own)) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(&s.Read, &s.Child, &inherit, 0)) {
      SetHandleInformation(s.Read, HANDLE_FLAG_INHERIT, 0);
      return s;
    }
    s.Read = s.Child = INVALID_HANDLE_VALUE;
  }
  s.Child = Inheritable(s.Own);
  return s;
}

void Say(HANDLE stream, const std::wstring& text) {
  if (IsConsole(stream)) {
    WriteToConsole(stream, text);
    return;
  }
  const std::string bytes = Utf8FromWide(text);
  DWORD put = 0;
  if (stream && stream != INVALID_HANDLE_VALUE)
    WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

std::wstring OwnPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

int RunCompanion() {
  const std::wstring program = ProgramBeside(OwnPath());
  TStream streams[] = {Connect(STD_OUTPUT_HANDLE), Connect(STD_ERROR_HANDLE)};
  const HANDLE input = Inheritable(GetStdHandle(STD_INPUT_HANDLE));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = streams[0].Child;
  startup.hStdError = streams[1].Child;
  std::wstring line = CommandLineFor(program, GetCommandLineW());
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &child);
  const DWORD error = started ? 0 : GetLastError();
  // The child holds its own copies now; the pipes end when it does.
  for (TStream& s : streams)
    if (s.Child != INVALID_HANDLE_VALUE) CloseHandle(s.Child);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    Say(streams[1].Own,
        L"Cannot start " + program + L": " + WideFromUtf8(WindowsErrorCode(error).message()) + L"\r\n");
    return 1;
  }
  CloseHandle(child.hThread);
  gChild = child.hProcess;
  gChildId = child.dwProcessId;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);

  for (TStream& s : streams) {
    if (s.Read == INVALID_HANDLE_VALUE) continue;
    s.Relay = CreateThread(nullptr, 0, RelayToConsole, &s, 0, nullptr);
    // Unread, the pipe would fill and stop the child: closed, its writes fail instead.
    if (!s.Relay) CloseHandle(s.Read);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  // The last lines are read to the end of each pipe.
  for (TStream& s : streams) {
    if (!s.Relay) continue;
    WaitForSingleObject(s.Relay, INFINITE);
    CloseHandle(s.Relay);
    CloseHandle(s.Read);
  }
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace qi
