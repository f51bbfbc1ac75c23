// The LV2 module: loading it registers the Brevik product; nothing else happens at load time.
#include "formats/lv2/module_exports.h"
#include "harmonizer/registration.h"

NORVEL_LV2_MODULE(brevik::Product())
