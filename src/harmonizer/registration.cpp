#include "harmonizer/registration.h"

#include "brevik_version.h"
#include "harmonizer/processor.h"

namespace brevik {

namespace plugin = norvel::plugin;

namespace {
constexpr const char* kVendor = "KOV Project";
}  // namespace

plugin::Info brevik::GetInfo() const {
  const classTraits& traits = classFor(early_);
  // What both classes are; each format's adapter says it in its own terms.
  std::vector<plugin::Feature> features = {plugin::Feature::AudioEffect, plugin::Feature::PitchShifter,
                                           plugin::Feature::Stereo};
  // The members are initialised in order, so the sub-categories are made before the list moves.
  return plugin::Info{
      .ID = traits.classID,
      .Name = traits.name,
      .Version = BREVIK_VERSION,
      .Vendor = kVendor,
      .Category = plugin::VST3SubCategories(features),
      .Description = traits.description,
      .Features = std::move(features),
      .Programs = {programNames.begin(), programNames.end()},
  };
}

std::unique_ptr<norvel::Processor> brevik::CreateProcessor() const { return std::make_unique<processor>(early_); }

norvel::Product Product() {
  return norvel::Product{
      "Brevik",
      norvel::FactoryInfo{kVendor, "", ""},
      {std::make_shared<brevik>(false), std::make_shared<brevik>(true)},
  };
}

}  // namespace brevik
