// A harmonizer instance inside the built module, driven through the C ABI by the test host:
// parameters by title, host automation at block starts, whole signals in fixed-size blocks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/objects.h"

namespace rig {

inline constexpr const char* kCurrent = "Quellon";
inline constexpr const char* kEarly = "Quellon (2009)";

inline testhost::FactoryRef& Factory() {
  static testhost::FactoryRef factory(testhost::SharedModule().getPluginFactory());
  return factory;
}

struct Stereo {
  std::vector<float> l, r;
};

#ifdef BREVIK_STATES_DIR
// A project's state as the module wrote it before (tests/harmonizer/states): its bank holds the
// programs as they were then, factory values below a minimum among them.
inline std::vector<std::uint8_t> SavedState(const std::string& file) {
  std::ifstream in(std::string(BREVIK_STATES_DIR) + "/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
#endif

class Plugin {
 public:
  explicit Plugin(const std::string& className) {
    instance = std::make_unique<testhost::Instance>(Factory().get(), Factory().ClassID(className));
    if (!*instance) return;
    auto* c = instance->controller;
    for (std::int32_t i = 0; i < c->lpVtbl->getParameterCount(c); ++i) {
      vst3::ParameterInfo info{};
      c->lpVtbl->getParameterInfo(c, i, &info);
      ids[testhost::FromU16(info.title)] = info.id;
      infos.push_back(info);
    }
  }

  // initialize, setupProcessing, setActive, setProcessing.
  void start(double rate = 48000, std::int32_t block = 512) {
    block_ = block;
    instance->start(rate, block);
    data = std::make_unique<testhost::ProcessBlock>(block);
  }

  vst3::ParamID id(const std::string& title) const {
    auto it = ids.find(title);
    EXPECT_NE(it, ids.end()) << title;
    return it == ids.end() ? vst3::kNoParamId : it->second;
  }
  vst3::IEditController* controller() const { return instance->controller; }
  double normalized(const std::string& title) const {
    return controller()->lpVtbl->getParamNormalized(controller(), id(title));
  }
  double plainToNormalized(const std::string& title, double plain) const {
    return controller()->lpVtbl->plainParamToNormalized(controller(), id(title), plain);
  }
  double plain(const std::string& title) const {
    return controller()->lpVtbl->normalizedParamToPlain(controller(), id(title), normalized(title));
  }
  std::string display(const std::string& title) const {
    vst3::String128 s{};
    EXPECT_EQ(controller()->lpVtbl->getParamStringByValue(controller(), id(title), normalized(title), s),
              vst3::kResultOk);
    return testhost::FromU16(s);
  }
  // From the controller face (the editor's or the host's generic UI).
  void edit(const std::string& title, double plain) {
    EXPECT_EQ(controller()->lpVtbl->setParamNormalized(controller(), id(title), plainToNormalized(title, plain)),
              vst3::kResultOk);
  }
  // Host automation at offset 0 of the next block.
  void automate(const std::string& title, double plain) { send(id(title), plainToNormalized(title, plain)); }
  // The same with a normalized value as the host has it.
  void send(vst3::ParamID pid, double normalized) { pending_.push_back({pid, normalized}); }

  // Runs a whole signal through in blocks; the output is as long as the input.
  Stereo run(const Stereo& in) {
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
    std::size_t at = 0;
    while (at < in.l.size()) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block_), in.l.size() - at);
      std::copy_n(in.l.begin() + static_cast<std::ptrdiff_t>(at), n, data->in[0].begin());
      std::copy_n(in.r.begin() + static_cast<std::ptrdiff_t>(at), n, data->in[1].begin());
      data->setSamples(static_cast<std::int32_t>(n));
      testhost::ParameterChanges changes;
      for (const auto& [pid, value] : pending_) changes.queue(pid).point(0, value);
      pending_.clear();
      data->data.inputParameterChanges = changes.queues.empty() ? nullptr : changes.get();
      EXPECT_EQ(instance->processor->lpVtbl->process(instance->processor, data->get()), vst3::kResultOk);
      data->data.inputParameterChanges = nullptr;
      std::copy_n(data->out[0].begin(), n, out.l.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy_n(data->out[1].begin(), n, out.r.begin() + static_cast<std::ptrdiff_t>(at));
      at += n;
    }
    return out;
  }

  std::uint32_t latency() const { return instance->processor->lpVtbl->getLatencySamples(instance->processor); }

  std::unique_ptr<testhost::Instance> instance;
  std::map<std::string, vst3::ParamID> ids;
  std::vector<vst3::ParameterInfo> infos;
  std::unique_ptr<testhost::ProcessBlock> data;

 private:
  std::int32_t block_ = 512;
  std::vector<std::pair<vst3::ParamID, double>> pending_;
};

inline std::vector<float> Sine(std::size_t n, double freq, double rate, double amplitude = 0.5) {
  std::vector<float> v(n);
  for (std::size_t j = 0; j < n; ++j) v[j] = static_cast<float>(amplitude * std::sin(2 * M_PI * freq * j / rate));
  return v;
}

// Bursts of 440 Hz at half scale, 200 ms with 20 ms raised-cosine edges, once a second from 1 s
// on, over `seconds`.
inline std::vector<float> Bursts(double rate, double seconds) {
  const auto n = static_cast<std::size_t>(rate * seconds);
  std::vector<float> x(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / rate, at = std::fmod(t, 1.0);
    double e = 0;
    if (t >= 1 && at < 0.2) {
      e = 1;
      if (at < 0.02) e = 0.5 - 0.5 * std::cos(M_PI * at / 0.02);
      if (at > 0.18) e = 0.5 - 0.5 * std::cos(M_PI * (0.2 - at) / 0.02);
    }
    x[j] = static_cast<float>(0.5 * e * std::sin(2 * M_PI * 440 * t));
  }
  return x;
}

// How much later the wet render of Bursts comes than the dry one, in ms: the energy centroids of
// the bursts at 2 and 3 s, averaged.
inline double WetAfterDry(const std::vector<float>& dry, const std::vector<float>& wet, double rate) {
  double offset = 0;
  for (int burst : {2, 3}) {
    double wd = 0, td = 0, ww = 0, tw = 0;
    for (auto j = static_cast<std::size_t>((burst - 0.1) * rate); j < static_cast<std::size_t>((burst + 0.6) * rate);
         ++j) {
      wd += dry[j] * dry[j], td += dry[j] * dry[j] * j;
      ww += wet[j] * wet[j], tw += wet[j] * wet[j] * j;
    }
    offset += (tw / ww - td / wd) / rate * 1000 / 2;
  }
  return offset;
}

}  // namespace rig
