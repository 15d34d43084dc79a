#pragma once

// The console companion: a small console program named as the game but ending in ".com", beside the
// game's windowed ".exe". A console (cmd, a batch file) runs the ".com" for the bare name, waits
// for it as for any console program and takes its exit code; the companion starts the game with the
// same arguments, hands on the game's output and gives back the game's exit code. A windowed
// program cannot do this itself: a console neither waits for one nor takes its exit code.

#include <string>
#include <string_view>

namespace qi {

// The program a companion at `self` starts: the same path ending in ".exe".
std::wstring ProgramBeside(const std::wstring& self);

// The command line that starts `program` with the arguments of `commandLine` (a whole command line
// as the system gives it, its own program first), which are passed on exactly as typed.
std::wstring CommandLineFor(const std::wstring& program, std::wstring_view commandLine);

// UTF-8 text arriving in pieces, as UTF-16 for a console; a character cut between two pieces waits
// for its rest. Bytes that are no UTF-8 become U+FFFD.
class TUtf8Pieces {
 public:
  std::wstring Take(std::string_view bytes);
  // What is left at the end (an unfinished character, shown as U+FFFD).
  std::wstring Finish();

 private:
  std::string FPending;
};

// The companion's whole run: starts the program beside this one with this process's arguments and
// waits for it. What it prints reaches this process's console as UTF-16, so any name reads right
// whatever the console's code page; an output redirected to a file or a pipe gets the bytes as
// they come (UTF-8). Ctrl+C or closing the console asks a game window to close (as its close
// button does) and ends a run without one. Returns the program's exit code.
int RunCompanion();

}  // namespace qi
