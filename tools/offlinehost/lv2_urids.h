// The URID map (and unmap) an LV2 host hands its plug-ins and lilv's state code: URIs numbered
// from 1 in the order first asked for. Used by the offline host's LV2 back end and the LV2 tests.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

namespace offlinehost {

class URIDMap {
 public:
  URIDMap() {
    map_ = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<URIDMap*>(h)->map(uri); }};
    unmap_ = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<URIDMap*>(h)->unmap(id); }};
  }
  // The features point back here.
  URIDMap(const URIDMap&) = delete;
  URIDMap& operator=(const URIDMap&) = delete;

  LV2_URID map(const char* uri) {
    auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
    if (added) uris_.push_back(uri);
    return it->second;
  }
  const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr; }
  LV2_URID_Map* mapFeature() { return &map_; }
  LV2_URID_Unmap* unmapFeature() { return &unmap_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
};

}  // namespace offlinehost
