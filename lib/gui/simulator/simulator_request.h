#pragma once

// What the simulator command hands the window module: the plan to animate, the page to show
// behind it and the background colour. No window toolkit here, so that the command and its
// tests stay headless.

#include <memory>
#include <string>
#include <string_view>

#include "lib/gui/simulator/drawing_model.h"
#include "lib/gui/simulator/simulator_entry.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/window_module.h"

namespace korvanell {

struct SimulatorRequest : WindowRequest {
    std::shared_ptr<const StitchPlan> stitch_plan;
    gui::PageSpecs page_specs;
    std::string background_color = "white";
};

}  // namespace korvanell
