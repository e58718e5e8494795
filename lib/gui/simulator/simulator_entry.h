#pragma once

// The simulator command's window, as the window module's table opens it (the simulator
// package sits above the module's own layer, so the table reaches it through this).

#include <string_view>

namespace korvanell {
struct WindowRequest;
inline constexpr std::string_view SIMULATOR_WINDOW = "simulator";
}  // namespace korvanell

namespace korvanell::gui {

// Shows the standalone simulator for a SimulatorRequest until the user closes it; false when
// the toolkit cannot start here. Throws std::invalid_argument for a request of another type.
bool open_simulator_window(WindowRequest& request);

}  // namespace korvanell::gui
