// The VST3 back end: Module and Instance (offline_host.h) behind the format-free face. Plain values
// become normalized through the controller's own conversion; the program is the program-change
// parameter.
#include "offlinehost/offline_host.h"
#include "offlinehost/plugin.h"

namespace offlinehost {

namespace {

// Keeps a list of plain-valued parameters beside the instance's own list and hands the work on to
// the instance. Both lists run in the same order, and that shared position is how a PluginParam is
// traced back to its ParamInfo.
class vst3Plugin final : public Plugin {
 public:
  explicit vst3Plugin(std::unique_ptr<Instance> in) : in_(std::move(in)) {
    for (const ParamInfo& p : in_->Params()) {
      // One entry per ParamInfo, none skipped or reordered, because of() relies on equal
      // positions. The default arrives normalized and is stored as a plain value.
      params_.push_back({p.title, p.units, p.steps, p.min, p.max, in_->ToPlain(p, p.defaultNormalized), p.id});
    }
    programs_ = in_->Programs();
  }

  std::string Display(const PluginParam& p, double plain) const override {
    const ParamInfo& info = of(p);
    return in_->Display(info, in_->ToNormalized(info, plain));
  }
  void SelectProgram(int index) override { in_->SelectProgram(index); }
  void Set(const PluginParam& p, double plain) override {
    const ParamInfo& info = of(p);
    in_->SetNormalized(info, in_->ToNormalized(info, plain));
  }
  void Start(double sampleRate, std::int32_t maxBlock) override { in_->Start(sampleRate, maxBlock); }
  void Stop() override { in_->Stop(); }
  std::uint32_t Latency() const override { return in_->Latency(); }
  std::uint32_t Tail() const override { return in_->Tail(); }
  void Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n) override {
    in_->Process(inL, inR, outL, outR, n);
  }

 private:
  // The index comes from the address of p, so p must refer to an element of params_ itself; a copy
  // has no meaningful offset. For params_[2] the difference is 2, which picks in_->Params()[2].
  const ParamInfo& of(const PluginParam& p) const {
    return in_->Params()[static_cast<std::size_t>(&p - params_.data())];
  }
  std::unique_ptr<Instance> in_;
};

class vst3Module final : public PluginModule {
 public:
  explicit vst3Module(std::unique_ptr<Module> m) : module_(std::move(m)) {
    // Keeps the module's order, so an index into Classes() can go to Create unchanged.
    for (const ClassInfo& c : module_->Classes()) classes_.push_back({c.name, c.category});
    vendor_ = module_->Vendor();
  }
  std::unique_ptr<Plugin> Create(std::size_t classIndex) override {
    return std::make_unique<vst3Plugin>(module_->Create(classIndex));
  }

 private:
  std::unique_ptr<Module> module_;
};

}  // namespace

std::unique_ptr<PluginModule> LoadVST3(const std::string& bundle) {
  return std::make_unique<vst3Module>(Module::Load(bundle));
}

}  // namespace offlinehost
