#include "registration.h"

#include "brevik_version.h"
#include "processor.h"

namespace brevik {

norvel::plugin::Info brevik::GetInfo() const {
  return norvel::plugin::Info{
      early_ ? kEarlyClassID : kClassID,
      early_ ? "Quellon (2009)" : "Quellon",
      BREVIK_VERSION,
      "KOV Project",
      "Fx|Pitch Shift",
  };
}

std::unique_ptr<norvel::Processor> brevik::CreateProcessor() const {
  return std::make_unique<processor>(early_);
}

norvel::Product Product() {
  return norvel::Product{
      "Brevik",
      norvel::FactoryInfo{"KOV Project", "", ""},
      {std::make_shared<brevik>(false), std::make_shared<brevik>(true)},
  };
}

}  // namespace brevik
