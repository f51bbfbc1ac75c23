// An instance driven directly, as a format adapter drives it, without any plug-in format: plain
// stereo blocks in and out, parameter changes at sample offsets, and a host that records what it
// is told.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/bus/bus.h"
#include "instance/instance.h"

namespace instancetest {

struct Stereo {
  std::vector<float> l, r;
};

struct Change {
  std::uint32_t id;
  std::int32_t offset;
  double value;  // normalized
};

// The calls an instance makes to its host.
class RecordingHost final : public norvel::InstanceHost {
 public:
  void BeginEdit(std::uint32_t id) override { calls.push_back("begin " + std::to_string(id)); }
  void PerformEdit(std::uint32_t id, double) override { calls.push_back("perform " + std::to_string(id)); }
  void EndEdit(std::uint32_t id) override { calls.push_back("end " + std::to_string(id)); }
  void LatencyChanged() override { calls.push_back("latency"); }
  void ValuesChanged() override { calls.push_back("values"); }
  norvel::Error MarkDirty() override {
    calls.push_back("dirty");
    return {};
  }
  std::vector<std::string> calls;
};

class Rig {
 public:
  explicit Rig(std::unique_ptr<norvel::Processor> processor) : instance(std::move(processor)) {
    EXPECT_FALSE(instance.InitPrograms());
    instance.SetHost(&host);
  }

  // Initialize, set up, activate, start processing.
  void start(double rate, std::int32_t maxBlock) {
    ASSERT_FALSE(instance.Initialize());
    ASSERT_FALSE(instance.Setup(rate, maxBlock));
    ASSERT_FALSE(instance.SetActive(true));
    ASSERT_FALSE(instance.SetProcessing(true));
  }

  // One block of `n` frames over the caller's channels, as an adapter on the audio thread runs it:
  // nothing here allocates.
  void process(float* const* inputs, float* const* outputs, std::int32_t n, std::span<const Change> changes) {
    norvel::process::Context* ctx = instance.BeginBlock(n);
    if (ctx == nullptr) return;
    instance.MapBus(*ctx, norvel::bus::kInput, 0, inputs, 2, n);
    instance.MapBus(*ctx, norvel::bus::kOutput, 0, outputs, 2, n);
    for (const Change& c : changes) ctx->AddParameterChange(c.id, c.value, c.offset);
    instance.RunBlock(*ctx, nullptr);
  }

  // One block: `in` through the instance with `changes`, the output as long as the input.
  Stereo block(Stereo in, std::span<const Change> changes = {}) {
    EXPECT_TRUE(instance.IsProcessing());
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
    float* inputs[2] = {in.l.data(), in.r.data()};
    float* outputs[2] = {out.l.data(), out.r.data()};
    process(inputs, outputs, static_cast<std::int32_t>(in.l.size()), changes);
    return out;
  }

  // A whole signal in blocks of `size`, changes (offsets from the start of the signal) in the
  // blocks they fall in.
  Stereo run(const Stereo& in, std::size_t size, std::vector<Change> changes = {}) {
    Stereo out;
    for (std::size_t at = 0; at < in.l.size(); at += size) {
      const std::size_t n = std::min(size, in.l.size() - at);
      std::vector<Change> here;
      for (const Change& c : changes) {
        const auto offset = static_cast<std::size_t>(c.offset);
        if (offset >= at && offset < at + n) here.push_back({c.id, static_cast<std::int32_t>(offset - at), c.value});
      }
      const auto from = static_cast<std::ptrdiff_t>(at), to = static_cast<std::ptrdiff_t>(at + n);
      const Stereo part =
          block({{in.l.begin() + from, in.l.begin() + to}, {in.r.begin() + from, in.r.begin() + to}}, here);
      out.l.insert(out.l.end(), part.l.begin(), part.l.end());
      out.r.insert(out.r.end(), part.r.begin(), part.r.end());
    }
    return out;
  }

  // The ID of the parameter titled `title`, if the instance has one.
  std::optional<std::uint32_t> find(const std::string& title) const {
    for (std::int32_t i = 0; i < instance.ParameterCount(); ++i) {
      const auto p = instance.Parameter(i);
      if (p.ok() && p->Title == title) return p->ID;
    }
    return std::nullopt;
  }
  bool has(const std::string& title) const { return find(title).has_value(); }
  std::uint32_t id(const std::string& title) const {
    const auto found = find(title);
    if (!found) ADD_FAILURE() << "no parameter " << title;
    return found.value_or(0);
  }

  norvel::Instance instance;
  RecordingHost host;
};

}  // namespace instancetest
