// The LV2 adapter's state restore with any bytes, as a host's retrieve hands them over, in an
// instance of each class made through the adapter's descriptor: a refused state changes nothing;
// an accepted one runs a block and saves a state that restores and saves again unchanged.
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "formats/lv2/plugin.h"
#include "fuzz/check.h"
#include "harmonizer/registration.h"
#include "instance/registry.h"
#include "offlinehost/lv2_urids.h"

namespace {

struct bytes {
  std::vector<std::uint8_t> data;
  std::uint32_t type = 0;
};

// One instance of a class, its ports connected, active.
struct plugin {
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  const LV2_State_Interface* state = nullptr;
  std::vector<float> controls;
  std::vector<float> audio[4];

  bytes save() const {
    bytes out;
    auto store = [](LV2_State_Handle h, std::uint32_t, const void* value, std::size_t size, std::uint32_t type,
                    std::uint32_t) -> LV2_State_Status {
      auto* b = static_cast<bytes*>(h);
      b->data.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
      b->type = type;
      return LV2_STATE_SUCCESS;
    };
    FUZZ_CHECK_MSG(state->save(handle, store, &out, 0, nullptr) == LV2_STATE_SUCCESS, "the state does not save");
    return out;
  }

  LV2_State_Status restore(const bytes* in) const {
    auto retrieve = [](LV2_State_Handle h, std::uint32_t, std::size_t* size, std::uint32_t* type,
                       std::uint32_t* flags) -> const void* {
      const auto* b = static_cast<const bytes*>(h);
      if (b == nullptr) return nullptr;
      *size = b->data.size();
      *type = b->type;
      *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
      return b->data.data();
    };
    return state->restore(handle, retrieve, const_cast<bytes*>(in), 0, nullptr);
  }

  void run() {
    for (std::uint32_t p = 0; p < 4; ++p) descriptor->connect_port(handle, p, audio[p].data());
    descriptor->run(handle, 64);
  }
};

// The instances live as long as the process and are cleaned up as it ends.
struct instances {
  std::vector<plugin> list;
  ~instances() {
    for (const plugin& p : list) p.descriptor->cleanup(p.handle);
  }
};

plugin* instanceOf(std::uint32_t index) {
  static offlinehost::URIDMap ids;
  static instances plugins{[] {
    setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
    FUZZ_CHECK(!norvel::Register(brevik::Product()));
    std::vector<plugin> out;
    const LV2_Feature map{LV2_URID__map, ids.mapFeature()};
    const LV2_Feature* features[] = {&map, nullptr};
    for (std::uint32_t i = 0; const LV2_Descriptor* d = norvel::LV2Descriptor(i); ++i) {
      plugin p;
      p.descriptor = d;
      p.handle = d->instantiate(d, 48000, "", features);
      FUZZ_CHECK_MSG(p.handle != nullptr, "a class does not instantiate");
      p.state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
      FUZZ_CHECK(p.state != nullptr);
      for (auto& a : p.audio) a.assign(64, 0.25f);
      out.push_back(std::move(p));
    }
    FUZZ_CHECK(out.size() == 2);
    return out;
  }()};
  return index < plugins.list.size() ? &plugins.list[index] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::uint32_t i = 0; plugin* p = instanceOf(i); ++i) {
    // Each input starts from a new instance's state: the host's reset with no value.
    FUZZ_CHECK(p->restore(nullptr) == LV2_STATE_SUCCESS);
    const bytes before = p->save();
    bytes in{std::vector<std::uint8_t>(data, data + size), before.type};
    if (p->restore(&in) != LV2_STATE_SUCCESS) {
      FUZZ_CHECK_MSG(p->save().data == before.data, "a refused state changed the instance");
      continue;
    }
    p->descriptor->activate(p->handle);
    p->run();
    p->descriptor->deactivate(p->handle);
    const bytes after = p->save();
    FUZZ_CHECK_MSG(p->restore(&after) == LV2_STATE_SUCCESS, "a saved state does not restore");
    FUZZ_CHECK_MSG(p->save().data == after.data, "a saved state does not restore unchanged");
  }
  return 0;
}
