// Throughput of norvel_pitch_process on 48 kHz streams in 512-frame blocks.
// The "realtime" counter is seconds of audio per second of CPU (one core).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "norvel_pitch.h"

namespace {

constexpr unsigned rate = 48000;
constexpr unsigned block = 512;

// Four seconds of a voice-like signal: a few harmonics with a little noise.
std::vector<float> makeInput(unsigned channels) {
    // 192000 frames hold whole cycles of all three tones (880, 1760 and 5320), so looping the
    // signal causes no phase jump in them.
    const unsigned frames = rate * 4;
    std::vector<float> v(std::size_t{frames} * channels);
    std::uint32_t x = 12345;
    for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            // Unsigned wrap-around makes the noise the same on every run. The top 24 bits of x,
            // divided by 2^23 and less 1, give a value from -1 up to just under 1.
            x = x * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / rate;
            // Adding c radians shifts this tone between channels, so a stereo stream does not
            // carry two identical signals.
            const double s = 0.3 * std::sin(2 * M_PI * 220 * t + c) +
                             0.15 * std::sin(2 * M_PI * 440 * t) +
                             0.05 * std::sin(2 * M_PI * 1330 * t) +
                             0.02 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0);
            v[std::size_t{i} * channels + c] = static_cast<float>(s);
        }
    }
    return v;
}

void process(benchmark::State& state, unsigned channels, double cents, bool quick) {
    norvel_pitch_stream* s = norvel_pitch_create(rate, channels, block);
    if (s == nullptr) {
        state.SkipWithError("create failed");
        return;
    }
    // Cents become a frequency ratio: -20 gives about 0.9885, 700 about 1.498.
    norvel_pitch_pitch(s, static_cast<float>(std::pow(2.0, cents / 1200.0)));
    norvel_pitch_set_setting(s, 2, quick ? 1 : 0);
    const std::vector<float> input = makeInput(channels);
    // 192000 / 512 = 375 blocks exactly, so no tail of the input is left out.
    const unsigned blocks = static_cast<unsigned>(input.size() / channels / block);
    std::vector<float> buffer(std::size_t{block} * channels);
    unsigned next = 0;
    auto step = [&] {
        // The engine gets a writable buffer, so each step refills it from the untouched input; the
        // copy is part of the measured time.
        std::memcpy(buffer.data(), input.data() + std::size_t{next} * block * channels,
                    sizeof(float) * buffer.size());
        next = (next + 1) % blocks;
        return norvel_pitch_process(s, buffer.data(), block);
    };
    // One full pass brings next back to 0, so timing starts at the first block.
    for (unsigned i = 0; i < blocks; ++i) step();  // past start-up
    std::int64_t frames = 0;
    for (auto _ : state) {
        const int n = step();
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        // Frames, not samples, are counted, so mono and stereo rates compare directly.
        frames += block;
    }
    norvel_pitch_destroy(s);
    state.SetItemsProcessed(frames);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}

}  // namespace

// The arguments are channels, cents and quick seek.
BENCHMARK_CAPTURE(process, mono_down20_full, 1u, -20.0, false);
BENCHMARK_CAPTURE(process, mono_down20_quick, 1u, -20.0, true);
BENCHMARK_CAPTURE(process, stereo_down20_full, 2u, -20.0, false);
BENCHMARK_CAPTURE(process, stereo_down20_quick, 2u, -20.0, true);
BENCHMARK_CAPTURE(process, mono_up700_full, 1u, 700.0, false);
BENCHMARK_CAPTURE(process, mono_up700_quick, 1u, 700.0, true);
BENCHMARK_CAPTURE(process, stereo_up700_full, 2u, 700.0, false);
BENCHMARK_CAPTURE(process, stereo_up700_quick, 2u, 700.0, true);
