// The plug-in module: loading it registers the Brevik product; nothing else happens at load time.
#include "module_exports.h"
#include "registration.h"

NORVEL_MODULE(brevik::Product())
