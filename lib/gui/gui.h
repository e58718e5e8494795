#pragma once

// What the live-preview dialogs take from the window package: the message boxes, the presets
// bar, the background renderer and the warning panel.

#include "lib/gui/dialogs.h"
#include "lib/gui/presets.h"
#include "lib/gui/simulator/simulator_renderer.h"
#include "lib/gui/warnings.h"
