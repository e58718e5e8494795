#pragma once

// The simulator package: everything other windows use to show a stitch plan being sewn.

#include "lib/gui/simulator/control_panel.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "lib/gui/simulator/simulator_window.h"
#include "lib/gui/simulator/view_panel.h"
