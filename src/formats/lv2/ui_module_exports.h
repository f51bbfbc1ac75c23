// The start-up code and the one exported function of every LV2 UI module built on this adapter.
// Use once, in the UI module's own source file:
//
//     NORVEL_LV2_UI_MODULE(brevik::Product())
//
// Loading the module says where its resources lie (the bundle itself) and registers the product
// before any entry point answers. The module links with ui_exports.map, so that lv2ui_descriptor
// is all it exports.
#pragma once

#include <lv2/ui/ui.h>

#include "formats/lv2/ui.h"
#include "formats/startup.h"

#define NORVEL_LV2_UI_MODULE(product)                                          \
  NORVEL_START_AT_LOAD(norvel::bundledata::Layout::LV2, product)               \
  extern "C" {                                                                 \
  LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { \
    return norvel::LV2UIDescriptor(index);                                     \
  }                                                                            \
  }
