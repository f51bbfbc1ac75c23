// Our declarations of the VST3 binary interface on Linux x86-64, one header per interface family;
// include this one where several are needed.
#pragma once

#include "vst3/base.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/stream.h"
#include "vst3/view.h"
