// The whole plug-in through each of its formats (VST3, LV2 through lilv, CLAP), as the offline
// host drives them: 48 kHz stereo in 512-frame blocks, every factory program of both classes; the
// same through the format-free instance, as every format's adapter drives it; and, on the same input, the two mono
// pitch engines alone with the settings of "Default", which is what the plug-in cannot do without. Then "Default" of
// each class through the instance and each format, and the engines alone, in blocks of 16, 32, 64 and 512 frames, for
// what a block costs beyond its frames. The input is computed once, before any timing, and every buffer is reused.
// Counters: "realtime" = seconds of audio per second of one core; the time column is per block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/bus/bus.h"
#include "harmonizer/processor.h"
#include "instance/instance.h"
#include "norvel_pitch.h"
#include "offlinehost/plugin.h"

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 48000;

using offlinehost::Format;

// Each format's module, loaded once; BREVIK_BUNDLE, BREVIK_LV2_BUNDLE and BREVIK_CLAP measure
// other builds.
offlinehost::PluginModule& module(Format f) {
  static std::unique_ptr<offlinehost::PluginModule> loaded[3];
  auto& m = loaded[static_cast<int>(f)];
  if (!m) {
    const char* variable = f == Format::VST3 ? "BREVIK_BUNDLE" : f == Format::LV2 ? "BREVIK_LV2_BUNDLE" : "BREVIK_CLAP";
    const char* built = f == Format::VST3  ? BREVIK_BUNDLE_DIR
                        : f == Format::LV2 ? BREVIK_LV2_BUNDLE_DIR
                                           : BREVIK_CLAP_FILE;
    const char* env = std::getenv(variable);
    m = offlinehost::PluginModule::Load(f, env && *env ? env : built);
  }
  return *m;
}

// Ten seconds of a chord re-struck every half second over a little noise, looped: steady
// material like a held mix, with the onsets a pitch engine has to follow.
struct Music {
  std::vector<float> l, r;
};

// Stored non-const: the C ABI takes the input as non-const pointers (the plug-in never writes
// through them), and the plug-in benchmark passes views straight into it.
const Music& music() {
  static Music m = [] {
    const std::size_t n = 10 * static_cast<std::size_t>(kRate);
    Music s{std::vector<float>(n), std::vector<float>(n)};
    std::uint32_t x = 1;
    for (std::size_t j = 0; j < n; ++j) {
      const double t = static_cast<double>(j) / kRate;
      const double env = 0.4 + 0.6 * std::exp(-std::fmod(t, 0.5) * 6);
      x = x * 1664525u + 1013904223u;
      const double noise = 0.02 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0);
      s.l[j] =
          static_cast<float>(env * (0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 277.2 * t)) + noise);
      s.r[j] =
          static_cast<float>(env * (0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 164.8 * t)) - noise);
    }
    return s;
  }();
  return m;
}

// Steps through the loop a block at a time.
struct Cursor {
  int block = kBlock;
  std::size_t at = 0;
  void next() { at = (at + static_cast<std::size_t>(block)) % (music().l.size() - kBlock); }
};

// Blocks past the start-up of the engines: as many frames as 200 blocks of 512.
int warmUpBlocks(int block) { return 200 * kBlock / block; }

void finish(benchmark::State& state, int block) {
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
}

void plugin(benchmark::State& state, Format format) {
  const auto cls = static_cast<std::size_t>(state.range(0));
  const int program = static_cast<int>(state.range(1));
  const int block = static_cast<int>(state.range(2));
  const Music& in = music();
  offlinehost::PluginModule& m = module(format);
  auto p = m.Create(cls);
  p->SelectProgram(program);
  p->Start(kRate, block);
  state.SetLabel(m.Classes()[cls].name + " / " + p->Programs()[static_cast<std::size_t>(program)]);

  // The plug-in reads its input where the host keeps it and never writes there, so it is
  // handed views into the precomputed signal, as a host hands it the buffers it already has.
  std::vector<float> outL(kBlock), outR(kBlock);
  Cursor c{block};
  auto step = [&] {
    p->Process(const_cast<float*>(in.l.data() + c.at), const_cast<float*>(in.r.data() + c.at), outL.data(), outR.data(),
               block);
    c.next();
  };
  for (int i = 0; i < warmUpBlocks(block); ++i) step();
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  finish(state, block);
}

// The same through the instance, with no plug-in format in between.
void instance(benchmark::State& state) {
  const bool early = state.range(0) == 1;
  const int program = static_cast<int>(state.range(1));
  const int block = static_cast<int>(state.range(2));
  const Music& in = music();
  // Outside a bundle the processor finds the engine library by the variable.
  setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
  norvel::Instance inst(std::make_unique<brevik::processor>(early));
  if (inst.InitPrograms() || inst.Initialize() || inst.Setup(kRate, block) || inst.SetActive(true) ||
      inst.SetProcessing(true)) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::uint32_t programID = early ? 9 : 15;
  std::vector<float> outL(kBlock), outR(kBlock);
  Cursor c{block};
  bool first = true;
  auto step = [&] {
    norvel::process::Context* ctx = inst.BeginBlock(block);
    float* inputs[2] = {const_cast<float*>(in.l.data() + c.at), const_cast<float*>(in.r.data() + c.at)};
    float* outputs[2] = {outL.data(), outR.data()};
    inst.MapBus(*ctx, norvel::bus::kInput, 0, inputs, 2, block);
    inst.MapBus(*ctx, norvel::bus::kOutput, 0, outputs, 2, block);
    if (first) ctx->AddParameterChange(programID, program / 3.0, 0);
    first = false;
    inst.RunBlock(*ctx, nullptr);
    c.next();
  };
  state.SetLabel(std::string(early ? "Quellon (2009)" : "Quellon") + " / program " + std::to_string(program));
  for (int i = 0; i < warmUpBlocks(block); ++i) step();
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  finish(state, block);
}

// Two mono streams as the plug-in opens them for "Default": voice A 20 cents down, voice B
// 10 cents up, anti-alias filter on, automatic windows; quick seek in the current class only.
void engines(benchmark::State& state) {
  const bool quick = state.range(0) == 0;
  const int block = static_cast<int>(state.range(1));
  const Music& in = music();
  norvel_pitch_stream* s[2];
  const float ratio[2] = {static_cast<float>(std::exp2(-20.0 / 1200)), static_cast<float>(std::exp2(10.0 / 1200))};
  for (int i = 0; i < 2; ++i) {
    s[i] = norvel_pitch_create(static_cast<unsigned>(kRate), 1, static_cast<unsigned>(block));
    if (s[i] == nullptr) {
      state.SkipWithError("create failed");
      return;
    }
    norvel_pitch_pitch(s[i], ratio[i]);
    norvel_pitch_set_setting(s[i], 0, 1);
    norvel_pitch_set_setting(s[i], 2, quick ? 1 : 0);
  }
  state.SetLabel(quick ? "quick seek (as \"Quellon\")" : "full seek (as \"Quellon (2009)\")");
  std::vector<float> a(kBlock), b(kBlock);
  Cursor c{block};
  const auto frames = static_cast<std::size_t>(block);
  auto step = [&] {
    std::memcpy(a.data(), in.l.data() + c.at, sizeof(float) * frames);
    std::memcpy(b.data(), in.r.data() + c.at, sizeof(float) * frames);
    benchmark::DoNotOptimize(norvel_pitch_process(s[0], a.data(), static_cast<unsigned>(block)));
    benchmark::DoNotOptimize(norvel_pitch_process(s[1], b.data(), static_cast<unsigned>(block)));
    c.next();
  };
  for (int i = 0; i < warmUpBlocks(block); ++i) step();
  for (auto _ : state) {
    step();
    benchmark::ClobberMemory();
  }
  for (auto* stream : s) norvel_pitch_destroy(stream);
  finish(state, block);
}

// Every program of both classes in 512-frame blocks.
void programs(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {kBlock}})->ArgNames({"class", "program", "block"});
}
// "Default" of both classes in blocks of 16 to 512 frames.
void blocks(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {0}, {16, 32, 64, kBlock}})->ArgNames({"class", "program", "block"});
}

BENCHMARK_CAPTURE(plugin, vst3, Format::VST3)->Apply(programs)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(plugin, lv2, Format::LV2)->Apply(programs)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(plugin, clap, Format::CLAP)->Apply(programs)->Unit(benchmark::kNanosecond);
BENCHMARK(instance)->Apply(programs)->Unit(benchmark::kNanosecond);
BENCHMARK(engines)->ArgsProduct({{0, 1}, {kBlock}})->ArgNames({"full", "block"})->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(plugin, vst3_blocks, Format::VST3)->Apply(blocks)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(plugin, lv2_blocks, Format::LV2)->Apply(blocks)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(plugin, clap_blocks, Format::CLAP)->Apply(blocks)->Unit(benchmark::kNanosecond);
BENCHMARK(instance)->Name("instance/blocks")->Apply(blocks)->Unit(benchmark::kNanosecond);
BENCHMARK(engines)
    ->Name("engines/blocks")
    ->ArgsProduct({{0, 1}, {16, 32, 64, kBlock}})
    ->ArgNames({"full", "block"})
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
