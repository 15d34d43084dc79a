// Laying out one line of a name, past the measure cache (what a new name in the table or each key
// in the name box costs): text in ASCII alone, Latin letters beyond ASCII, and letters the game's
// fonts lack, which come from the system's fallback font (text in ASCII alone skips every look at
// which font has its letters).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/TextEngine.h"
#include "scene/Scene.h"

namespace {

void LayOut(benchmark::State& state, const std::string& name) {
  qi::UseBuiltInFonts();
  const qi::text::TTextFont font = qi::text::FontAt(qi::TFace::Regular, 16);
  if (!font.Font) {
    state.SkipWithError("the game's font cannot be opened");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qi::text::LayoutText(font, name, 0).Width);
}

void BM_LayOutAscii(benchmark::State& state) {
  LayOut(state, "Bob Smith");
}
void BM_LayOutLatin(benchmark::State& state) {
  LayOut(state, "Zoë Ångström");
}
void BM_LayOutCjk(benchmark::State& state) {
  LayOut(state, "日本太郎 김민준");
}

BENCHMARK(BM_LayOutAscii);
BENCHMARK(BM_LayOutLatin);
BENCHMARK(BM_LayOutCjk);

}  // namespace

BENCHMARK_MAIN();
