// The CLAP module: loading it registers the Brevik product; nothing else happens at load time.
#include "formats/clap/module_exports.h"
#include "harmonizer/registration.h"

NORVEL_CLAP_MODULE(brevik::Product())
