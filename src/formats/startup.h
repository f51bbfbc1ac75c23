// What loading any format's module does first, before any of its entry points answers: say where
// the module's resources lie (the format's bundle layout), let the adapter hand over what it must
// (`install`, may be null), and register the product. Called once, from the module's start-up
// object, which NORVEL_START_AT_LOAD makes (in each format's module_exports.h).
#pragma once

#include "instance/registry.h"
#include "ui/bundledata/bundledata.h"

namespace norvel {

inline void StartModule(bundledata::Layout layout, const Product& product, void (*install)() = nullptr) {
  BeginStartup();
  bundledata::SetLayout(layout);
  if (install != nullptr) install();
  MustRegister(product);
  EndStartup();
}

}  // namespace norvel

// The start-up object of a module: StartModule(arguments...) as the module is loaded.
#define NORVEL_START_AT_LOAD(...)                         \
  namespace {                                             \
  struct norvelStartup {                                  \
    norvelStartup() { norvel::StartModule(__VA_ARGS__); } \
  };                                                      \
  const norvelStartup norvelStartupAtLoad;                \
  }
