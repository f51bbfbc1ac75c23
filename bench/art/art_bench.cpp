// One full editor redraw (copy of the background, dial frames, captions and
// scaling) at the logical size and at twice that size, plus building the art
// when a window opens. Target: a redraw under 1 ms at 1× on one core.
#include <benchmark/benchmark.h>

#include "harmonizer/art/editor_art.h"

namespace {

brevik::art::editorValues programZero(const brevik::art::editorLayout& layout) {
  brevik::art::editorValues v{};
  const double modern[9] = {0, -20, 10, 20, 20, 10, 0.0010000000474974513, 20, 0};
  const double early[9] = {0, -20, 10, 0, 20, 10, 0, 0, 0};
  for (int i = 0; i < 9; ++i) v[static_cast<std::size_t>(i)] = layout.size.Width == 325 ? early[i] : modern[i];
  return v;
}

void renderAt(benchmark::State& state, bool early, int scale) {
  const brevik::art::editorLayout layout = brevik::art::editorLayoutFor(early);
  brevik::art::editorArt art = brevik::art::newEditorArt(layout, 1);
  const brevik::art::editorValues values = programZero(layout);
  const brevik::art::layoutSize size{layout.size.Width * scale, layout.size.Height * scale};
  brevik::art::render(art, size, layout, values);  // unpack the assets outside the loop
  for (auto _ : state) {
    auto px = brevik::art::render(art, size, layout, values);
    benchmark::DoNotOptimize(px.data());
    benchmark::ClobberMemory();
  }
}

void BM_RenderCurrentClass1x(benchmark::State& state) { renderAt(state, false, 1); }
void BM_RenderCurrentClass2x(benchmark::State& state) { renderAt(state, false, 2); }
void BM_Render2009Class1x(benchmark::State& state) { renderAt(state, true, 1); }

void BM_NewEditorArt(benchmark::State& state) {
  const brevik::art::editorLayout layout = brevik::art::modernEditorLayout();
  for (auto _ : state) {
    brevik::art::editorArt art = brevik::art::newEditorArt(layout, 1);
    benchmark::DoNotOptimize(art.background.pix.data());
  }
}

}  // namespace

BENCHMARK(BM_RenderCurrentClass1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderCurrentClass2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render2009Class1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewEditorArt)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
