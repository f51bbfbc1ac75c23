// The LV2 UI module: loading it registers the Brevik product; nothing else happens at load time.
#include "formats/lv2/ui_module_exports.h"
#include "harmonizer/registration.h"

NORVEL_LV2_UI_MODULE(brevik::Product())
