// The LV2 UI adapter: each class's editor as an X11 UI (ui:X11UI), in a module of its own that may
// run in another process than the plug-in. A UI holds a parameter model of its class (an instance
// from the class registry that is never initialized, so no engine loads) and its editor. The
// editor's edits go to the host as port writes of the ports' plain values inside ui:touch gestures;
// the host's port values come back through port_event into the model, which the dials show.
//
// The widget handed to the host is a plain window made at instantiate inside ui:parent; the
// editor opens in it at the first idle call, once the host has sent the ports' values, so that
// what the editor does on opening (the current class's clamps to the dials' travel) applies to the
// host's values. The editor then runs on idle: every call runs its timers once.
#pragma once

#include <cstdint>

#include <lv2/ui/ui.h>

namespace norvel {

// The UI descriptor of class `index` of the registered product, in registration order, or null
// past the last. The descriptors live as long as the module.
const LV2UI_Descriptor* LV2UIDescriptor(std::uint32_t index) noexcept;

}  // namespace norvel
