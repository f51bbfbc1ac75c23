// The built plug-in in each of its formats, for the tests that render through the offline host.
#pragma once

#include "offlinehost/plugin.h"

namespace bundles {

struct Bundle {
  offlinehost::Format format;
  const char* path;
};

inline constexpr Bundle kFormats[] = {{offlinehost::Format::VST3, BREVIK_BUNDLE_DIR},
                                      {offlinehost::Format::LV2, BREVIK_LV2_BUNDLE_DIR},
                                      {offlinehost::Format::CLAP, BREVIK_CLAP_FILE}};

}  // namespace bundles
