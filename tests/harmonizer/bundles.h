// The built plug-in in each of its formats, for the tests that render through the offline host,
// and a whole signal through one of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "offlinehost/plugin.h"

namespace bundles {

struct Bundle {
  offlinehost::Format format;
  const char* path;
};

inline constexpr Bundle kFormats[] = {{offlinehost::Format::VST3, BREVIK_BUNDLE_DIR},
                                      {offlinehost::Format::LV2, BREVIK_LV2_BUNDLE_DIR},
                                      {offlinehost::Format::CLAP, BREVIK_CLAP_FILE}};

struct Stereo {
  std::vector<float> l, r;
};

// Starts `p` at `rate` for blocks of `block`, runs `in` through it in such blocks and stops it.
inline Stereo Render(offlinehost::Plugin& p, const Stereo& in, double rate, std::int32_t block) {
  p.Start(rate, block);
  Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
  std::vector<float> l(in.l), r(in.r);  // the plug-in may work in place
  for (std::size_t at = 0; at < in.l.size(); at += static_cast<std::size_t>(block)) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), in.l.size() - at));
    p.Process(&l[at], &r[at], &out.l[at], &out.r[at], n);
  }
  p.Stop();
  return out;
}

}  // namespace bundles
