// The product and its two plug-in classes: the current "Quellon" and "Quellon (2009)", which
// keeps an earlier edition's layout so that old projects load unchanged.
#pragma once

#include "instance/registry.h"

namespace brevik {

class brevik : public norvel::plugin::Plugin {
 public:
  explicit brevik(bool early) : early_(early) {}
  norvel::plugin::Info GetInfo() const override;
  std::unique_ptr<norvel::Processor> CreateProcessor() const override;
  bool early() const { return early_; }

 private:
  bool early_;
};

// The product registered by the module's start-up code.
norvel::Product Product();

}  // namespace brevik
