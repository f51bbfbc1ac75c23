// The LV2 entry points and the instance behind each LV2 handle. Every entry point runs inside the
// fault guard; run allocates, locks and logs nothing: its lists are sized in instantiate.
#include "formats/lv2/plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/lv2/features.h"
#include "formats/lv2/ports.h"
#include "instance/fault.h"
#include "instance/instance.h"
#include "instance/registry.h"

namespace norvel {

namespace {

// One class as the host sees it.
struct lv2Class {
  // classOf tells classes apart by the address of this member, and its URI points into `uri`
  // below, so an entry must stay where it is once it has been filled in.
  LV2_Descriptor descriptor{};
  std::string uri;
  const factoryClass* cls = nullptr;
};

// A control or enabled port and the parameter behind it.
struct controlPort {
  std::uint32_t port = 0;
  LV2PortRole role = LV2PortRole::Control;
  // Borrowed from the instance's registry, so it is good only as long as that instance.
  param::Parameter* parameter = nullptr;
  // The port value the parameter holds now: a port value that differs is a change.
  float applied = 0;
};

// The audio ports of one bus, in channel order.
struct audioBus {
  std::int32_t direction = bus::kInput;
  std::int32_t index = 0;
  std::vector<std::uint32_t> ports;
};

// The block length the host names in its options: the maximum, else the nominal length.
std::int32_t blockLengthFrom(const LV2_Options_Option* options, const LV2_URID_Map& map) {
  // Without options there is nothing to look up, and the default stands.
  if (options == nullptr) return kLV2DefaultBlockLength;
  const LV2_URID maxKey = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID nominalKey = map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
  const LV2_URID longType = map.map(map.handle, LV2_ATOM__Long);
  std::int64_t maximum = 0, nominal = 0;
  // The list ends at the entry whose key and value are both zero; an entry with a key but no value
  // is only skipped.
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->value == nullptr) continue;
    std::int64_t v = 0;
    // Type and size must both match before the bytes are copied, so a value of another kind never
    // reaches the comparison below.
    if (o->type == intType && o->size == sizeof(std::int32_t)) {
      std::int32_t i = 0;
      std::memcpy(&i, o->value, sizeof i);
      v = i;
    } else if (o->type == longType && o->size == sizeof(std::int64_t)) {
      std::memcpy(&v, o->value, sizeof v);
    } else {
      continue;
    }
    if (o->key == maxKey) maximum = v;
    if (o->key == nominalKey) nominal = v;
  }
  // Zero or negative lengths count as not named. A nominal length of 512 alone gives 512, a
  // maximum of 65536 is held to 16384, and with neither the result is 4096.
  const std::int64_t named = maximum > 0 ? maximum : nominal > 0 ? nominal : kLV2DefaultBlockLength;
  return static_cast<std::int32_t>(std::min<std::int64_t>(named, kLV2MaxBlockLength));
}

// The object behind an LV2 handle. init must succeed before anything else is called, because it
// fills the lists that connect, run and restore index into. The host's buffers are only borrowed:
// connect stores the pointers and run reads and writes through them.
class lv2Instance {
 public:
  lv2Instance(std::unique_ptr<Processor> processor, std::string stateKey)
      : instance_(std::move(processor)), stateKey_(std::move(stateKey)) {}

  // Everything that allocates: the instance set up, the port lists sized.
  Error init(double rate, std::int32_t maxBlock, const LV2_URID_Map& map) {
    if (Error err = instance_.InitPrograms()) return err;
    if (Error err = instance_.Setup(rate, maxBlock)) return err;
    // run cuts its blocks by the length the instance reports, which need not be the one asked for.
    maxBlock_ = instance_.maxBlockSize();
    chunkType_ = map.map(map.handle, LV2_ATOM__Chunk);
    stateURID_ = map.map(map.handle, stateKey_.c_str());
    // Taken before the host has set a port or restored anything, so that restore can go back to it
    // when the host has no state to give.
    Result<std::vector<std::uint8_t>> fresh = instance_.GetState();
    if (!fresh) return fresh.error();
    freshState_ = std::move(*fresh);

    const std::vector<LV2Port> ports = LV2Ports(instance_);
    // One slot per port, null until the host connects it; connect then needs nothing but a bounds
    // check.
    buffers_.assign(ports.size(), nullptr);
    std::size_t widest = 0;
    for (const LV2Port& p : ports) {
      switch (p.Role) {
        case LV2PortRole::AudioInput:
        case LV2PortRole::AudioOutput: {
          const std::int32_t direction = p.Role == LV2PortRole::AudioInput ? bus::kInput : bus::kOutput;
          // A change of direction or bus number starts a new bus, which relies on LV2Ports listing
          // a bus's channels one after another. For a stereo input and a stereo output, ports 0
          // and 1 form the first entry, 2 and 3 the second, and `widest` ends at 2.
          if (buses_.empty() || buses_.back().direction != direction || buses_.back().index != p.Bus) {
            buses_.push_back({direction, p.Bus, {}});
          }
          buses_.back().ports.push_back(p.Index);
          widest = std::max(widest, buses_.back().ports.size());
          break;
        }
        case LV2PortRole::Control:
        case LV2PortRole::Enabled: {
          param::Parameter* parameter = instance_.registry()->Get(p.ParameterID);
          if (parameter == nullptr) return Error::New("LV2 port " + p.Symbol + " has no parameter");
          // The 0 is a placeholder; syncPorts puts in the real value once every port is listed.
          controls_.push_back({p.Index, p.Role, parameter, 0});
          break;
        }
        case LV2PortRole::Latency:
          latencyPort_ = p.Index;
          break;
      }
    }
    // One array, wide enough for the widest bus, serves each bus in turn, so run never has to grow
    // it.
    channels_.assign(widest, nullptr);
    syncPorts();
    return {};
  }

  // An index beyond the ports is ignored. The host may connect a port again between runs, since
  // run looks the pointer up each time.
  void connect(std::uint32_t port, void* data) {
    if (port < buffers_.size()) buffers_[port] = data;
  }

  Error activate() {
    // Active comes before processing here, and deactivate undoes the two in the opposite order.
    if (Error err = instance_.SetActive(true)) return err;
    return instance_.SetProcessing(true);
  }

  Error deactivate() {
    if (Error err = instance_.SetProcessing(false)) return err;
    return instance_.SetActive(false);
  }

  // Cuts the host's block into pieces of at most maxBlock_ frames: with 4096, a run of 10000
  // becomes 4096, 4096 and 1808. The body is entered once even for zero frames, so changed control
  // ports and the latency port are still dealt with then.
  void run(std::uint32_t frames) {
    bool first = true;
    bool changed = false;
    std::uint32_t done = 0;
    do {
      const auto n =
          static_cast<std::int32_t>(std::min<std::uint32_t>(frames - done, static_cast<std::uint32_t>(maxBlock_)));
      process::Context* ctx = instance_.BeginBlock(n);
      // With no context the rest of the run cannot be rendered; the outputs are cleared from here
      // to the end so that the host does not play what its buffers held before.
      if (ctx == nullptr) {
        silenceOutputs(done, frames - done);
        break;
      }
      // A control port has one value for the whole run, so the ports are read for the first piece
      // only.
      if (first) changed = addPortChanges(*ctx);
      first = false;
      for (const audioBus& b : buses_) {
        for (std::size_t c = 0; c < b.ports.size(); ++c) {
          auto* buffer = static_cast<float*>(buffers_[b.ports[c]]);
          // Each piece starts `done` frames into the host's buffer. An unconnected port stays
          // null, since adding the offset would make it look connected.
          channels_[c] = buffer != nullptr ? buffer + done : nullptr;
        }
        instance_.MapBus(*ctx, b.direction, static_cast<std::size_t>(b.index), channels_.data(),
                         static_cast<std::int32_t>(b.ports.size()), n);
      }
      instance_.RunBlock(*ctx, nullptr);
      done += static_cast<std::uint32_t>(n);
    } while (done < frames);
    // The figure follows from the values and the rate alone: worked out again only when a port
    // changed or a state was restored.
    if (changed || latencyDue_.exchange(false, std::memory_order_acq_rel)) latency_ = instance_.Latency();
    // The port is written on every run, not only when the figure is new, because the host may have
    // connected another buffer.
    if (latencyPort_ < buffers_.size() && buffers_[latencyPort_] != nullptr) {
      *static_cast<float*>(buffers_[latencyPort_]) = static_cast<float>(latency_);
    }
  }

  // The whole state goes out as a single chunk under one key. The flags tell the host that the
  // bytes hold no pointers and may be moved to another machine. The host's own status is handed
  // back.
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    Result<std::vector<std::uint8_t>> bytes = instance_.GetState();
    if (!bytes) return LV2_STATE_ERR_UNKNOWN;
    return store(handle, stateURID_, bytes->data(), bytes->size(), chunkType_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  }

  // The state saved under our key; without one, the state of a new instance (the host resets
  // the plug-in with an empty state). A state of another type or one that does not load is
  // refused and changes nothing.
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* data = retrieve(handle, stateURID_, &size, &type, &flags);
    std::span<const std::uint8_t> bytes(freshState_);
    if (data != nullptr) {
      if (type != chunkType_) return LV2_STATE_ERR_BAD_TYPE;
      bytes = {static_cast<const std::uint8_t*>(data), size};
    }
    // An Error tests true when something failed, so a refused state returns before the port values
    // and the latency flag are touched.
    if (instance_.SetState(bytes)) return LV2_STATE_ERR_UNKNOWN;
    syncPorts();
    // The latency is left for run to work out, which keeps latency_ written from one place only.
    latencyDue_.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
  }

  Instance& instance() { return instance_; }

 private:
  // Every control port's value as the parameters now hold them: a port the host leaves at that
  // value changes nothing, one it sets otherwise wins.
  void syncPorts() {
    // If a restore leaves a parameter at 0.5, `applied` becomes 0.5: a port still holding 0.5 is
    // quiet, while one holding 0.2 is sent as a change at the next run.
    for (controlPort& c : controls_) c.applied = LV2PortValue(*c.parameter, c.role, c.parameter->GetNormalized());
  }

  // Whether any port changed.
  bool addPortChanges(process::Context& ctx) {
    bool changed = false;
    for (controlPort& c : controls_) {
      const auto* buffer = static_cast<const float*>(buffers_[c.port]);
      // A port that is not connected leaves its parameter as it is.
      if (buffer == nullptr) continue;
      const float v = *buffer;
      // NaN differs from everything, itself included, so without the finite check it would count
      // as a change on every run.
      if (!std::isfinite(v) || v == c.applied) continue;
      // The port's raw value is remembered, not the one the parameter makes of it, so a value out
      // of range is sent once and not again on each run.
      c.applied = v;
      ctx.AddParameterChange(c.parameter->ID, LV2NormalizedValue(*c.parameter, c.role, v), 0);
      changed = true;
    }
    return changed;
  }

  // Unconnected outputs are passed over; `from` and `count` are in frames and must lie within the
  // host's block.
  void silenceOutputs(std::uint32_t from, std::uint32_t count) {
    for (const audioBus& b : buses_) {
      if (b.direction != bus::kOutput) continue;
      for (std::uint32_t port : b.ports) {
        if (auto* buffer = static_cast<float*>(buffers_[port])) std::fill_n(buffer + from, count, 0.0f);
      }
    }
  }

  Instance instance_;
  std::string stateKey_;
  std::vector<std::uint8_t> freshState_;
  std::int32_t maxBlock_ = kLV2DefaultBlockLength;
  LV2_URID chunkType_ = 0;
  LV2_URID stateURID_ = 0;
  // Indexed by port number; the memory belongs to the host.
  std::vector<void*> buffers_;
  std::vector<controlPort> controls_;
  std::vector<audioBus> buses_;
  std::vector<float*> channels_;
  // Starts beyond any port number, so the bounds check in run also covers a missing latency port.
  std::uint32_t latencyPort_ = ~0u;
  // What the latency port holds, and whether it must be worked out again at the next run.
  std::uint32_t latency_ = 0;
  // True at first so that the first run works the figure out. When a port has changed, run does
  // not reach the exchange, and a pending flag stays set for the following run, at the cost of one
  // repeated calculation.
  std::atomic<bool> latencyDue_{true};
};

lv2Instance* of(LV2_Handle handle) { return static_cast<lv2Instance*>(handle); }

// Declared ahead because classOf needs the list, while the list's descriptors need the entry
// points defined in between.
const std::vector<lv2Class>& classes();

const lv2Class* classOf(const LV2_Descriptor* descriptor) {
  for (const lv2Class& c : classes()) {
    if (&c.descriptor == descriptor) return &c;
  }
  return nullptr;
}

// The host must offer urid:map, since the state key and its type are numbers it hands out; without
// it the result is null. Until the release at the end a unique_ptr owns the instance, so a failure
// on the way destroys it.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features) {
  return ContainFault("LV2 instantiate", LV2_Handle{nullptr}, [&]() -> LV2_Handle {
    WaitForStartup();
    const lv2Class* cls = classOf(descriptor);
    const auto* map = static_cast<const LV2_URID_Map*>(LV2FeatureData(features, LV2_URID__map));
    if (cls == nullptr || cls->cls == nullptr || map == nullptr) return nullptr;
    std::unique_ptr<Processor> processor = cls->cls->plugin->CreateProcessor();
    if (!processor) return nullptr;
    auto plugin = std::make_unique<lv2Instance>(std::move(processor), LV2StateKey(cls->uri));
    const auto* options = static_cast<const LV2_Options_Option*>(LV2FeatureData(features, LV2_OPTIONS__options));
    if (Error err = plugin->init(rate, blockLengthFrom(options, *map), *map)) {
      std::fprintf(stderr, "norvel: LV2 instantiate %s: %s\n", cls->uri.c_str(), err.Message().c_str());
      return nullptr;
    }
    // From here the host owns the instance, until it hands it back to cleanup.
    return plugin.release();
  });
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
  ContainFault("LV2 connect_port", [&] { of(handle)->connect(port, data); });
}

void activate(LV2_Handle handle) {
  ContainFault("LV2 activate", [&] {
    // LV2's activate returns nothing, so an error can only be logged.
    if (Error err = of(handle)->activate()) std::fprintf(stderr, "norvel: LV2 activate: %s\n", err.Message().c_str());
  });
}

void run(LV2_Handle handle, std::uint32_t frames) {
  ContainFault("LV2 run", [&] { of(handle)->run(frames); });
}

void deactivate(LV2_Handle handle) {
  ContainFault("LV2 deactivate", [&] {
    if (Error err = of(handle)->deactivate()) {
      std::fprintf(stderr, "norvel: LV2 deactivate: %s\n", err.Message().c_str());
    }
  });
}

// Takes the instance back and destroys it on leaving. If it is still processing it is switched off
// first, and Terminate runs before the destructor.
void cleanup(LV2_Handle handle) {
  ContainFault("LV2 cleanup", [&] {
    std::unique_ptr<lv2Instance> plugin(of(handle));
    if (plugin->instance().IsProcessing()) (void)plugin->deactivate();
    if (Error err = plugin->instance().Terminate()) {
      std::fprintf(stderr, "norvel: LV2 cleanup: %s\n", err.Message().c_str());
    }
  });
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                           const LV2_Feature* const*) {
  return ContainFault("LV2 state save", LV2_STATE_ERR_UNKNOWN,
                      [&] { return store != nullptr ? of(handle)->save(store, state) : LV2_STATE_ERR_UNKNOWN; });
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              std::uint32_t, const LV2_Feature* const*) {
  return ContainFault("LV2 state restore", LV2_STATE_ERR_UNKNOWN, [&] {
    return retrieve != nullptr ? of(handle)->restore(retrieve, state) : LV2_STATE_ERR_UNKNOWN;
  });
}

// Static, like the descriptors, because the host keeps the pointer after extensionData returns.
const LV2_State_Interface stateInterface{saveState, restoreState};

const void* extensionData(const char* uri) {
  return ContainFault("LV2 extension_data", static_cast<const void*>(nullptr), [&]() -> const void* {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
    return nullptr;
  });
}

// The registered classes as descriptors, made at the first question.
const std::vector<lv2Class>& classes() {
  // Built once and kept, so it must not be asked for before the product is registered: an empty
  // list would stay empty. LV2Descriptor and instantiate therefore wait for start-up first.
  static const std::vector<lv2Class> list = [] {
    std::vector<lv2Class> out;
    if (const factoryClassList* registered = RegisteredClasses()) {
      out.resize(registered->size());
      for (std::size_t i = 0; i < registered->size(); ++i) {
        out[i].cls = &(*registered)[i];
        out[i].uri = out[i].cls->plugin->GetInfo().URI();
      }
    }
    // A second pass, once the vector has its final size: a short string keeps its text inside the
    // object, so c_str() would dangle if the entry moved afterwards.
    for (lv2Class& c : out) {
      c.descriptor =
          LV2_Descriptor{c.uri.c_str(), instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};
    }
    // Returning hands over the vector's storage without moving its elements, so the pointers taken
    // above still hold.
    return out;
  }();
  return list;
}

}  // namespace

const LV2_Descriptor* LV2Descriptor(std::uint32_t index) noexcept {
  return ContainFault("lv2_descriptor", static_cast<const LV2_Descriptor*>(nullptr), [&]() -> const LV2_Descriptor* {
    WaitForStartup();
    const std::vector<lv2Class>& list = classes();
    // A class without a URI is answered like an index past the end, as a host could not name it.
    if (index >= list.size() || list[index].uri.empty()) return nullptr;
    return &list[index].descriptor;
  });
}

}  // namespace norvel
