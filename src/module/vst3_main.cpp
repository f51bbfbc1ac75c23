// The VST3 module: loading it registers the Brevik product; nothing else happens at load time.
#include "formats/vst3/bridge/module_exports.h"
#include "harmonizer/registration.h"

NORVEL_VST3_MODULE(brevik::Product())
