#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace qi::test {

// Sets the game's log up as the executable does and captures what reaches stderr; puts SDL's
// own log settings back afterwards.
class LogCapture {
 public:
  explicit LogCapture(bool verbose) {
    SDL_LogGetOutputFunction(&FOldOutput, &FOldData);
    SetupLog("QuorpleInvader", verbose);
    ::testing::internal::CaptureStderr();
  }
  ~LogCapture() {
    if (!FStopped) Stop();
    SDL_LogResetPriorities();
    SDL_LogSetOutputFunction(FOldOutput, FOldData);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written to stderr since the capture began.
  std::string Stop() {
    if (!FStopped) FText = ::testing::internal::GetCapturedStderr();
    FStopped = true;
    return FText;
  }

  // The captured lines that contain the fragment.
  std::vector<std::string> LinesWith(const std::string& fragment) {
    std::istringstream in(Stop());
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
      if (line.find(fragment) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  SDL_LogOutputFunction FOldOutput = nullptr;
  void* FOldData = nullptr;
  bool FStopped = false;
  std::string FText;
};

}  // namespace qi::test
