#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace qi::test {

// A file's bytes, or nothing when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A fresh folder under the system's temporary folder, removed again at the end of the test.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    FPath = parent / ("qi-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(FPath);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(FPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // The folder as the game keeps it: with the system's separator at its end.
  std::string Folder() const { return FPath.string() + kSeparator; }
  // A folder below it, named with the system's separators throughout and one at its end.
  std::string Folder(const std::string& relative) const {
    return (FPath / relative).make_preferred().string() + kSeparator;
  }

  std::filesystem::path Write(const std::string& relative, const std::string& content) const {
    const auto p = FPath / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(FPath / relative); }

 private:
  static constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::filesystem::path FPath;
};

}  // namespace qi::test
