#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qi {

// One line per presented frame: when it was presented (microseconds on the monotonic clock),
// how many ticks had run, and, on the first frame after the tick that applied an input, when
// each such input arrived:
//   <presented> <ticks> [<input arrived> ...]
class TFrameLog {
 public:
  TFrameLog() = default;
  ~TFrameLog() { Close(); }
  TFrameLog(const TFrameLog&) = delete;
  TFrameLog& operator=(const TFrameLog&) = delete;

  // Creates or empties the file. On failure returns false with a reason in `error`.
  bool Open(const std::string& path, std::string& error);
  void Close();
  bool IsOpen() const { return FFile != nullptr; }

  void Frame(std::int64_t presented, std::uint64_t ticks, const std::vector<std::int64_t>& inputs);

 private:
  std::FILE* FFile = nullptr;
};

}  // namespace qi
