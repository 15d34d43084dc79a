// The settings file reader and writer on any bytes: what is read survives a save unchanged, the
// three settings read back as written, and a second save changes nothing.

#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "shell/IniFile.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kSection = "Settings";
constexpr const char* kKeys[] = {"MusicEnabled", "SoundEnabled", "FullScreenEnabled"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qi::TIniLoadStatus;
  using qi::TMemIniFile;
  const auto path = qi::fuzz::Scratch() / "QuorpleInvader.ini";
  std::filesystem::remove(path);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  TMemIniFile first(path);
  if (first.Load() != TIniLoadStatus::Loaded) return 0;  // unreadable files are never written
  bool values[3];
  for (int i = 0; i < 3; ++i) values[i] = first.ReadBool(kSection, kKeys[i], i != 2);

  // What the game does on a save: flip nothing but the three keys.
  for (int i = 0; i < 3; ++i) first.WriteBool(kSection, kKeys[i], !values[i]);
  const std::string expected = first.Text();
  first.UpdateFile();

  TMemIniFile second(path);
  QI_FUZZ_CHECK(second.Load() == TIniLoadStatus::Loaded);
  for (int i = 0; i < 3; ++i) QI_FUZZ_CHECK(second.ReadBool(kSection, kKeys[i], values[i]) == !values[i]);
  // Every other section and key survived the save as it was read.
  QI_FUZZ_CHECK(second.Text() == expected);

  const std::string saved = Slurp(path);
  second.UpdateFile();
  QI_FUZZ_CHECK(Slurp(path) == saved);
  return 0;
}
