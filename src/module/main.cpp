// The plug-in module: loading it registers the Brevik product; nothing else happens at load time.
#include "bridge/module_exports.h"
#include "harmonizer/registration.h"

NORVEL_MODULE(brevik::Product())
