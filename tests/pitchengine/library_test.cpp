// Tests of the shipped libnorvel-pitch.so: what it exports, what it links,
// and that no call after create allocates.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/alloc_counter.h"
#include "host/host.h"
#include "norvel_pitch.h"
#include "pitchengine/test_signals.h"

namespace {

// Loads the library at run time and keeps one pointer for each entry point these tests call. It
// owns the dlopen handle, and the pointers are valid only while the object lives, so streams must
// be destroyed before it goes out of scope.
struct Library {
    void* handle = nullptr;
    norvel_pitch_version_fn version = nullptr;
    norvel_pitch_realtime_settings_fn realtimeSettings = nullptr;
    norvel_pitch_create_fn create = nullptr;
    norvel_pitch_destroy_fn destroy = nullptr;
    norvel_pitch_pitch_fn pitch = nullptr;
    norvel_pitch_set_setting_fn setSetting = nullptr;
    norvel_pitch_get_setting_fn getSetting = nullptr;
    norvel_pitch_process_fn process = nullptr;
    norvel_pitch_reset_fn reset = nullptr;

    Library() {
        // RTLD_NOW resolves every symbol during the load, so a missing one fails here and no lazy
        // binding is left for the calls whose allocations are counted. RTLD_LOCAL keeps the
        // library's symbols from serving other libraries' lookups.
        handle = dlopen(NORVEL_PITCH_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        // The pointers stay null after a failed load, so complete() returns false.
        if (handle == nullptr) return;
        version = reinterpret_cast<norvel_pitch_version_fn>(dlsym(handle, "norvel_pitch_version"));
        realtimeSettings = reinterpret_cast<norvel_pitch_realtime_settings_fn>(
            dlsym(handle, "norvel_pitch_realtime_settings"));
        create = reinterpret_cast<norvel_pitch_create_fn>(dlsym(handle, "norvel_pitch_create"));
        destroy = reinterpret_cast<norvel_pitch_destroy_fn>(dlsym(handle, "norvel_pitch_destroy"));
        pitch = reinterpret_cast<norvel_pitch_pitch_fn>(dlsym(handle, "norvel_pitch_pitch"));
        setSetting = reinterpret_cast<norvel_pitch_set_setting_fn>(
            dlsym(handle, "norvel_pitch_set_setting"));
        getSetting = reinterpret_cast<norvel_pitch_get_setting_fn>(
            dlsym(handle, "norvel_pitch_get_setting"));
        process = reinterpret_cast<norvel_pitch_process_fn>(dlsym(handle, "norvel_pitch_process"));
        reset = reinterpret_cast<norvel_pitch_reset_fn>(dlsym(handle, "norvel_pitch_reset"));
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    // dlsym gives null for a name it cannot find, so one missing entry point is enough to make
    // this false.
    bool complete() const {
        return version && realtimeSettings && create && destroy && pitch && setSetting &&
               getSetting && process && reset;
    }
};

}  // namespace

TEST(PitchLibrary, ExportsExactlyTheTenEntryPoints) {
    const testhost::ElfInfo elf = testhost::ReadElf(NORVEL_PITCH_LIBRARY_FILE);
    ASSERT_TRUE(elf.error.empty()) << elf.error;
    const std::set<std::string> expected = {
        "norvel_pitch_version",     "norvel_pitch_realtime_settings",
        "norvel_pitch_create",      "norvel_pitch_create_with_options",
        "norvel_pitch_destroy",     "norvel_pitch_pitch",
        "norvel_pitch_set_setting", "norvel_pitch_get_setting",
        "norvel_pitch_process",     "norvel_pitch_reset"};
    // The sets must be equal, so an extra exported symbol fails as surely as a missing one. A new
    // entry point has to be added to the list above.
    EXPECT_EQ(elf.defined, expected);
}

TEST(PitchLibrary, LinksOnlyTheCAndMathsRunTimes) {
#ifdef NORVEL_PITCH_SANITIZED
    GTEST_SKIP() << "sanitizer builds link their run-times dynamically";
#else
    const testhost::ElfInfo elf = testhost::ReadElf(NORVEL_PITCH_LIBRARY_FILE);
    ASSERT_TRUE(elf.error.empty()) << elf.error;
    // ld-linux is the C library's own loader (thread-local storage lives there).
    const std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
    // The maths library and the loader may be absent; the C library is the one dependency that is
    // also required, by the next check.
    for (const std::string& lib : elf.needed) EXPECT_TRUE(allowed.count(lib)) << lib;
    EXPECT_TRUE(elf.needed.count("libc.so.6"));
#endif
}

TEST(PitchLibrary, LoadsAndAnswers) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.complete());
    EXPECT_EQ(lib.version(), 10401);
    EXPECT_EQ(lib.realtimeSettings(), 1);
    norvel_pitch_stream* s = lib.create(48000, 1, 512);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lib.getSetting(s, 5), 8);
    lib.destroy(s);
    lib.destroy(nullptr);
    EXPECT_EQ(lib.create(7999, 1, 512), nullptr);
}

// After create, nothing allocates: thousands of process, pitch and setting
// calls with the settings changing all the time, over the rates, channel
// counts and block sizes a host may use.
TEST(PitchLibrary, NoCallAfterCreateAllocates) {
    if (!testhost::AllocationCountingAvailable())
        GTEST_SKIP() << "the sanitizers own the allocator";
    Library lib;
    ASSERT_TRUE(lib.complete());
    const unsigned maxBlock = 2048;
    // Thirteen pitches run against fourteen settings. The lengths share no factor, so the pairs
    // shift: change 13 is back at the first pitch but has reached the last setting.
    const float pitches[] = {0.5f,    0.5946f, 0.7071f, 0.8409f, 0.9885f, 1.0f, 1.0116f,
                             1.1892f, 1.4983f, 1.6818f, 2.0f,    1.25f,   0.75f};
    struct Setting {
        int id, value;
    };
    const Setting settings[] = {{2, 1}, {3, 125}, {4, 125}, {5, 32}, {0, 0}, {3, 40}, {4, 5},
                                {5, 1}, {2, 0},   {0, 1},   {3, 0},  {4, 0}, {5, 8},  {1, 32}};
    for (unsigned rate : {8000u, 44100u, 48000u, 192000u}) {
        for (unsigned channels : {1u, 2u}) {
            for (unsigned block : {1u, 64u, 512u, maxBlock}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz ch" << channels << " block " << block);
                norvel_pitch_stream* s = lib.create(rate, channels, maxBlock);
                ASSERT_NE(s, nullptr);
                // Long enough for several processing cycles at every setting.
                const unsigned seconds = block == 1 ? 1 : 3;
                // At 44100 Hz with blocks of 512, three seconds are just 258 calls, so the minimum
                // of 3000 applies; at 192000 Hz with blocks of 64 it is 9000 calls.
                const unsigned calls = std::max(3000u, seconds * rate / block);
                const auto tone = testsignals::sine(330, rate, rate, channels);
                std::vector<float> buffer(std::size_t{maxBlock} * channels);
                // Gives about sixty changes per run whatever its length: every 50 calls out of
                // 3000, every 150 out of 9000.
                const unsigned change = std::max(1u, calls / 60);
                unsigned pos = 0, failures = 0;
                long outTotal = 0;

                // Opened after create, the tone and the buffer have made their own allocations.
                // Inside the loop, failures go into a plain counter, so gtest reports nothing
                // until the count has been read.
                testhost::AllocationScope scope;
                for (unsigned call = 0; call < calls; ++call) {
                    if (call % change == 0) {
                        const unsigned k = call / change;
                        if (lib.pitch(s, pitches[k % std::size(pitches)]) != 1) ++failures;
                        const Setting& st = settings[k % std::size(settings)];
                        if (lib.setSetting(s, st.id, st.value) != 1) ++failures;
                        (void)lib.getSetting(s, st.id);
                        // Resets at changes 6, 13, 20 and so on, just after a new pitch and
                        // setting, so the calls up to the next change run with the initial ones.
                        if (k % 7 == 6 && lib.reset(s) != 1) ++failures;
                    }
                    // The tone lasts rate frames. A block that would run past its end starts again
                    // at 0, where even 2048 frames fit into the shortest tone of 8000.
                    if (pos + block > rate) pos = 0;
                    // The buffer is refilled before every call because process writes its output
                    // over the input.
                    std::memcpy(buffer.data(), tone.data() + std::size_t{pos} * channels,
                                sizeof(float) * block * channels);
                    pos += block;
                    const int n = lib.process(s, buffer.data(), block);
                    if (n < 0)
                        ++failures;
                    else
                        outTotal += n;
                }
                EXPECT_EQ(scope.Count(), 0u);
                EXPECT_EQ(failures, 0u);
                // Shows that the streams really produced sound, since calls that did no work would
                // not allocate either.
                EXPECT_GT(outTotal, 0);
                lib.destroy(s);
            }
        }
    }
    // The counter itself works (through a pointer the optimiser cannot see
    // through, so the pair below is not elided).
    static void* (*volatile allocate)(size_t) = std::malloc;
    std::size_t seen;
    {
        testhost::AllocationScope scope;
        void* p = allocate(16);
        seen = scope.Count();
        std::free(p);
    }
    // One allocation must read as exactly one. Without this check, a counter that never counted
    // would pass all the zero counts above.
    EXPECT_EQ(seen, 1u);
}
