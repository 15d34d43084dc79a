#pragma once

// Shared by the fuzz targets: a failed property stops the run loudly, so both libFuzzer and the
// corpus replay report the input that broke it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace qi::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

#define QI_FUZZ_CHECK(cond)                                   \
  do {                                                        \
    if (!(cond)) ::qi::fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)

// A private scratch folder for this process, emptied at exit by the operating system's tmp
// cleaning only; each input overwrites what the last one left.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("qi-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
  }();
  return dir;
}

// Reads the input front to back; past the end everything is zero or empty.
class TReader {
 public:
  TReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

  bool Empty() const { return FPos >= FSize; }
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return U16() | (static_cast<std::uint32_t>(U16()) << 16); }
  std::uint64_t U64() { return U32() | (static_cast<std::uint64_t>(U32()) << 32); }
  // Up to `max` bytes, the length taken from the input.
  std::string Bytes(std::size_t max) {
    const std::size_t n = std::min<std::size_t>(U16() % (max + 1), FSize - std::min(FPos, FSize));
    std::string out(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return out;
  }
  std::string Rest() {
    std::string out;
    if (FPos < FSize) out.assign(reinterpret_cast<const char*>(FData + FPos), FSize - FPos);
    FPos = FSize;
    return out;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

}  // namespace qi::fuzz
