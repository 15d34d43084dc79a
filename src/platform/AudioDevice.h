#pragma once

#include <string>

namespace qi {

// The one SDL audio output shared by effects and music. Without a usable device everything
// that depends on it stays silent.
class TAudioDevice {
 public:
  // Opens SDL audio and the mixer on the first call; later calls only report the result.
  static bool Open();
  static bool IsOpen();
  // Why the last Open() failed; empty while it has not.
  static const std::string& Error();
  // Call before SDL_Quit. Free chunks and music first; a later Open() tries again.
  static void Close();
};

}  // namespace qi
