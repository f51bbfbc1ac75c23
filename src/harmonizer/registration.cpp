#include "harmonizer/registration.h"

#include "brevik_version.h"
#include "harmonizer/processor.h"

namespace brevik {

norvel::plugin::Info brevik::GetInfo() const {
  const classTraits& traits = classFor(early_);
  return norvel::plugin::Info{
      traits.classID, traits.name, BREVIK_VERSION, "KOV Project", "Fx|Pitch Shift",
  };
}

std::unique_ptr<norvel::Processor> brevik::CreateProcessor() const { return std::make_unique<processor>(early_); }

norvel::Product Product() {
  return norvel::Product{
      "Brevik",
      norvel::FactoryInfo{"KOV Project", "", ""},
      {std::make_shared<brevik>(false), std::make_shared<brevik>(true)},
  };
}

}  // namespace brevik
