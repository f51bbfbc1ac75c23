// Our declarations of the CLAP plug-in interface, as a whole.
#pragma once

#include "clap/base.h"
#include "clap/events.h"
#include "clap/ext.h"
#include "clap/gui.h"
#include "clap/host.h"
#include "clap/plugin.h"
#include "clap/presets.h"
#include "clap/process.h"
