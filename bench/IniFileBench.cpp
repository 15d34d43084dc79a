// Reading and saving a settings file of many sections, as a hand-edited or generated file may be.
// Both should grow linearly with the number of sections: compare the per-section times.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "shell/IniFile.h"
#include "support/TempDir.h"

namespace {

// Short sections, so that 80,000 of them stay within the size limit of a settings file.
std::string ManySections(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "[" + std::to_string(i) + "]\r\nK\r\n";
  return text + "[Settings]\r\nMusicEnabled=0\r\n";
}

void BM_LoadSettingsFile(benchmark::State& state) {
  qi::test::TempDir dir;
  const auto path = dir.Path() / "QuorpleInvader.ini";
  std::ofstream(path, std::ios::binary) << ManySections(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qi::TMemIniFile ini(path);
    if (ini.Load() != qi::TIniLoadStatus::Loaded) state.SkipWithError("the file was not read");
    benchmark::DoNotOptimize(ini.ReadBool("Settings", "MusicEnabled", true));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadSettingsFile)
    ->RangeMultiplier(4)
    ->Range(1250, 80000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// What every save does: load, set the three keys, write the whole file back.
void BM_SaveSettingsFile(benchmark::State& state) {
  qi::test::TempDir dir;
  const auto path = dir.Path() / "QuorpleInvader.ini";
  std::ofstream(path, std::ios::binary) << ManySections(static_cast<int>(state.range(0)));
  bool music = false;
  for (auto _ : state) {
    qi::TMemIniFile ini(path);
    if (ini.Load() != qi::TIniLoadStatus::Loaded) state.SkipWithError("the file was not read");
    music = !music;
    ini.WriteBool("Settings", "MusicEnabled", music);
    ini.WriteBool("Settings", "SoundEnabled", true);
    ini.WriteBool("Settings", "FullScreenEnabled", false);
    ini.UpdateFile();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveSettingsFile)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
