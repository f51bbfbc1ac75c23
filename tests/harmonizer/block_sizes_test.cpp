// Every format renders the same samples in every block size: the built modules through the
// offline host, both classes, a factory program with its voices shifted further, in blocks of 1,
// 17, 512 and 4096 frames, over a silence long enough for the instance to rest, with the sound
// back while its voices settle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "harmonizer/bundles.h"
#include "harmonizer/hash_cases.h"
#include "offlinehost/plugin.h"

namespace {

using bundles::kFormats;

using bundles::Stereo;

TEST(BlockSizes, EveryFormatGivesTheSameSamplesInEveryBlockSize) {
  const hashcases::Signal music = hashcases::Music(88000, 48000);
  Stereo in{music.l, music.r};
  // 1.27 s of silence: the rest begins after 1.25 s.
  for (std::size_t j = 12000; j < 73000; ++j) in.l[j] = in.r[j] = 0;
  for (std::size_t cls = 0; cls < 2; ++cls) {
    std::uint64_t reference = 0;
    for (const auto& f : kFormats) {
      auto module = offlinehost::PluginModule::Load(f.format, f.path);
      for (std::int32_t block : {512, 1, 17, 4096}) {
        auto p = module->Create(cls);
        p->SelectProgram(3);
        p->Set(*p->Find("Semi Tones A"), 700);
        p->Set(*p->Find("Semi Tones B"), -25);
        const Stereo out = bundles::Render(*p, in, 48000, block);
        const std::uint64_t hash = hashcases::HashOf(out.l, out.r);
        if (reference == 0) reference = hash;
        EXPECT_EQ(hash, reference) << offlinehost::FormatName(f.format) << " " << module->Classes()[cls].name
                                   << ", blocks of " << block;
      }
    }
  }
}

}  // namespace
