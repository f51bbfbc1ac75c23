// The whole plug-in through the C ABI: 48 kHz stereo in 512-frame blocks, every factory program
// of both classes. The "realtime" counter is seconds of audio processed per second of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "offline_host.h"

namespace {

offlinehost::Module& module() {
  static std::unique_ptr<offlinehost::Module> m = [] {
    const char* env = std::getenv("BREVIK_BUNDLE");
    return offlinehost::Module::Load(env && *env ? env : BREVIK_BUNDLE_DIR);
  }();
  return *m;
}

void processProgram(benchmark::State& state) {
  const auto cls = static_cast<std::size_t>(state.range(0));
  const int program = static_cast<int>(state.range(1));
  constexpr int kBlock = 512;
  constexpr double kRate = 48000;
  auto plugin = module().Create(cls);
  plugin->SelectProgram(program);
  plugin->Start(kRate, kBlock);
  state.SetLabel(module().Classes()[cls].name + " / " + plugin->Programs()[static_cast<std::size_t>(program)]);

  // Ten seconds of a chord with a little noise, looped: steady material like a held mix.
  const std::size_t loop = 10 * 48000;
  std::vector<float> l(loop), r(loop);
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  for (std::size_t j = 0; j < loop; ++j) {
    const double t = static_cast<double>(j) / kRate;
    l[j] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 277.2 * t)) + noise(gen);
    r[j] = static_cast<float>(0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 164.8 * t)) + noise(gen);
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  std::size_t at = 0;
  for (int i = 0; i < 200; ++i) {  // past the start-up of the engines
    plugin->Process(l.data() + at, r.data() + at, outL.data(), outR.data(), kBlock);
    at = (at + kBlock) % (loop - kBlock);
  }
  for (auto _ : state) {
    plugin->Process(l.data() + at, r.data() + at, outL.data(), outR.data(), kBlock);
    benchmark::DoNotOptimize(outL.data());
    at = (at + kBlock) % (loop - kBlock);
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

BENCHMARK(processProgram)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"class", "program"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
