// The host's features as the LV2 entry points receive them: a null-terminated list, itself
// possibly null.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace norvel {

// The data of the feature `uri`, or null when the host does not offer it (or offers it without
// data).
inline const void* LV2FeatureData(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  }
  return nullptr;
}

}  // namespace norvel
