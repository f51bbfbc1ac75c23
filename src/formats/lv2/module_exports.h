// The start-up code and the one exported function of every LV2 module built on this adapter. Use
// once, in the module's own source file:
//
//     NORVEL_LV2_MODULE(brevik::Product())
//
// Loading the module says where its resources lie (the bundle itself) and registers the product
// before any entry point answers. The module links with exports.map, so that lv2_descriptor is
// all it exports.
#pragma once

#include <lv2/core/lv2.h>

#include "formats/lv2/plugin.h"
#include "formats/startup.h"

#define NORVEL_LV2_MODULE(product)                                                                                \
  NORVEL_START_AT_LOAD(norvel::bundledata::Layout::LV2, product)                                                  \
  extern "C" {                                                                                                    \
  LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return norvel::LV2Descriptor(index); } \
  }
