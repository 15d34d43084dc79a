#include "platform/FrameLog.h"

#include <cerrno>
#include <cstring>

namespace qi {

bool TFrameLog::Open(const std::string& path, std::string& error) {
  Close();
  FFile = std::fopen(path.c_str(), "wb");  // the same bytes on every system: one \n per line
  if (!FFile) {
    error = std::strerror(errno);
    return false;
  }
  // Written in large pieces, so logging does not show in the figures it records.
  std::setvbuf(FFile, nullptr, _IOFBF, 1 << 16);
  return true;
}

void TFrameLog::Close() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
}

void TFrameLog::Frame(std::int64_t presented, std::uint64_t ticks, const std::vector<std::int64_t>& inputs) {
  if (!FFile) return;
  std::fprintf(FFile, "%lld %llu", static_cast<long long>(presented), static_cast<unsigned long long>(ticks));
  for (const std::int64_t at : inputs) std::fprintf(FFile, " %lld", static_cast<long long>(at));
  std::fputc('\n', FFile);
}

}  // namespace qi
